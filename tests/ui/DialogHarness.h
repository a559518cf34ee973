#pragma once
// What the dialog tests share: showing a window as the active one so that
// keys and focus behave as for a user, answering the next modal dialog from
// inside its own event loop, and where the focus sits.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

inline void ShowActive(QWidget& Window) {
    Window.show();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
}

// Runs Answer on the modal dialog that the next exec() opens, once its loop
// runs. Answer must close it, or the test would wait forever.
template <typename TDialog> void AnswerNextModal(std::function<void(TDialog&)> Answer) {
    QTimer::singleShot(0, [Answer] {
        auto* Dialog = qobject_cast<TDialog*>(QApplication::activeModalWidget());
        if (!Dialog) {
            ADD_FAILURE() << "no modal dialog of the expected kind";
            if (auto* Other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                Other->reject();
            return;
        }
        Answer(*Dialog);
    });
}

// True when the focus is on Control or inside it (an address edit's fields).
inline bool HasFocusIn(const QWidget* Control) {
    const QWidget* Focus = QApplication::focusWidget();
    return Control && Focus && (Focus == Control || Control->isAncestorOf(Focus));
}

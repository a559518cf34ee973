#pragma once
// Acting on a modal dialog from inside its own event loop, as a user in front
// of it would: while a TWhenModal lives, the first dialog of type T that
// becomes the modal window is handed to Act. A dialog that Act leaves open is
// a failure and is cancelled, so a broken test ends instead of waiting.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

template <typename T> class TWhenModal {
public:
    explicit TWhenModal(std::function<void(T&)> Act) : FAct(std::move(Act)) {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { Poll(); });
        FTimer.start();
    }
    TWhenModal(const TWhenModal&) = delete;
    TWhenModal& operator=(const TWhenModal&) = delete;

    bool Opened() const { return FOpened; }

private:
    void Poll() {
        auto* Dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!Dialog)
            return;
        FTimer.stop();
        FOpened = true;
        FAct(*Dialog);
        if (Dialog->isVisible()) {
            ADD_FAILURE() << "the dialog was left open";
            Dialog->reject();
        }
    }

    std::function<void(T&)> FAct;
    QTimer FTimer;
    bool FOpened = false;
};

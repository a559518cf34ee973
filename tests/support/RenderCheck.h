#pragma once
// What a window's picture must show besides looking right to a person: every
// control it shows lies inside it, none squeezed below the size its content
// needs (a layout that does not fit cuts captions off), and a painted part
// shows its colours.
#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QLayout>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>

// Controls inside a list's or an editor's viewport scroll with its content and
// may lie beyond the window; the viewport itself is checked.
inline bool InsideScrolledContent(const QWidget* Control, const QWidget* Window) {
    for (const QWidget* Parent = Control->parentWidget(); Parent && Parent != Window;
         Parent = Parent->parentWidget())
        if (const auto* Area = qobject_cast<const QAbstractScrollArea*>(Parent->parentWidget()))
            if (Area->viewport() == Parent)
                return true;
    return false;
}

// Calls Check with each control the window shows, its place in the window and
// a name for messages; true when there was one.
inline bool ForEachShownControl(
    const QWidget& Window, const char* Picture,
    const std::function<void(const QWidget&, const QRect&, const std::string&)>& Check) {
    bool Any = false;
    for (const QWidget* Control : Window.findChildren<QWidget*>()) {
        if (Control->isWindow() || !Control->isVisibleTo(&Window) ||
            InsideScrolledContent(Control, &Window))
            continue;
        const QRect Where(Control->mapTo(&Window, QPoint(0, 0)), Control->size());
        Check(*Control, Where,
              std::string(Picture) + ": " + Control->metaObject()->className() + " " +
                  Control->objectName().toStdString() + " at " + std::to_string(Where.x()) + "," +
                  std::to_string(Where.y()) + " " + std::to_string(Where.width()) + "x" +
                  std::to_string(Where.height()));
        Any = true;
    }
    return Any;
}

inline void ExpectControlsInside(const QWidget& Window, const char* Picture) {
    const QRect Area = Window.rect();
    const bool Any = ForEachShownControl(
        Window, Picture, [&](const QWidget&, const QRect& Where, const std::string& Which) {
            EXPECT_TRUE(Area.contains(Where))
                << Which << " outside " << Area.width() << "x" << Area.height();
        });
    EXPECT_TRUE(Any) << Picture << " shows no controls";
}

inline bool InLayout(QLayout& Layout, const QWidget* Control) {
    for (int I = 0; I < Layout.count(); ++I) {
        QLayoutItem* Item = Layout.itemAt(I);
        if (Item->widget() == Control || (Item->layout() && InLayout(*Item->layout(), Control)))
            return true;
    }
    return false;
}

// Each control a layout places (not the parts a widget places itself, such as
// a spin box's editor) is at least its own minimum size where one is set, else
// the size its content needs.
inline void ExpectControlsWhole(const QWidget& Window, const char* Picture) {
    ForEachShownControl(
        Window, Picture, [](const QWidget& Control, const QRect& Where, const std::string& Which) {
            const QWidget* Parent = Control.parentWidget();
            if (!Parent || !Parent->layout() || !InLayout(*Parent->layout(), &Control))
                return;
            const QSize Set = Control.minimumSize(), Hint = Control.minimumSizeHint();
            const QSize Least(Set.width() > 0 ? Set.width() : std::max(Hint.width(), 0),
                              Set.height() > 0 ? Set.height() : std::max(Hint.height(), 0));
            EXPECT_TRUE(Where.width() >= Least.width() && Where.height() >= Least.height())
                << Which << " needs " << Least.width() << "x" << Least.height();
        });
}

// Pixels of exactly Colour within Where of Picture.
inline int CountColour(const QImage& Picture, const QColor& Colour, const QRect& Where) {
    const QRect Clipped = Where.intersected(Picture.rect());
    int Count = 0;
    for (int Y = Clipped.top(); Y <= Clipped.bottom(); ++Y)
        for (int X = Clipped.left(); X <= Clipped.right(); ++X)
            Count += Picture.pixel(X, Y) == Colour.rgb();
    return Count;
}

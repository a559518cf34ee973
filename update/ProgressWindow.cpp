/*
 * Builds a frameless, fixed-size form with an icon and one text label, and keeps it up for the
 * lifetime of a TProgressWindow. The constructor places the form, disables the other visible
 * windows and shows it; SetLabelText changes the text while the caller is busy, and the destructor
 * undoes the disabling through the list in FPointer.
 */
#include "update/ProgressWindow.h"

#include "gui/Common.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

namespace {

QRect CentredOn(const QRect& Area, const QSize& Size) {
    // QRect::center rounds down, so a 1000x600 area at 0,0 has its centre at 499,299 and a 200x60
    // form starts at 399,269.
    return QRect(Area.center() - QPoint(Size.width() / 2, Size.height() / 2), Size);
}

} // namespace

TfmWaitForm::TfmWaitForm(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::FramelessWindowHint), FInfo(new QLabel) {
    const int Border = ScaleForDpi(10);
    setFixedSize(ScaleForDpi(200), ScaleForDpi(60));
    auto* Frame = new QFrame;
    Frame->setFrameShape(QFrame::StyledPanel);
    auto* Icon = new QLabel;
    const int IconSize = ScaleForDpi(32);
    Icon->setPixmap(QApplication::windowIcon().pixmap(IconSize, IconSize));
    Icon->setAlignment(Qt::AlignCenter);
    FInfo->setAlignment(Qt::AlignCenter);
    FInfo->setTextFormat(Qt::PlainText);
    auto* Inner = new QHBoxLayout(Frame);
    Inner->setContentsMargins(Border, 0, Border, 0);
    Inner->addWidget(Icon, 0, Qt::AlignLeft | Qt::AlignVCenter);
    Inner->addWidget(FInfo, 1);
    auto* Outer = new QHBoxLayout(this);
    Outer->setContentsMargins(0, 0, 0, 0);
    Outer->addWidget(Frame);
}

TProgressWindow::TProgressWindow(QWidget* Owner) : FWaitForm(std::make_unique<TfmWaitForm>(Owner)) {
    const bool OwnerVisible = Owner && Owner->isVisible();
    const QScreen* Screen = QGuiApplication::primaryScreen();
    const QRect Area =
        OwnerVisible ? Owner->frameGeometry() : (Screen ? Screen->availableGeometry() : QRect());
    FWaitForm->setGeometry(CentredOn(Area, FWaitForm->size()));
    if (!OwnerVisible)
        return;
    // Windows that are already disabled are left out of FPointer, otherwise the destructor would
    // enable them too.
    for (QWidget* Window : QApplication::topLevelWidgets())
        if (Window != FWaitForm.get() && Window->isVisible() && Window->isEnabled()) {
            Window->setEnabled(false);
            FPointer.append(Window);
        }
    FWaitForm->show();
}

TProgressWindow::~TProgressWindow() {
    FWaitForm->hide();
    // Events run while the form is up can destroy a listed window; its QPointer then reads null
    // and is skipped.
    for (const QPointer<QWidget>& Window : FPointer)
        if (Window)
            Window->setEnabled(true);
}

void TProgressWindow::SetLabelText(const QString& Text) {
    FWaitForm->FInfo->setText(Text);
    // Paints at once, because a caller that blocks next would not return to the event loop to draw
    // the new text.
    FWaitForm->repaint();
    Update();
}

void TProgressWindow::Update() {
    QApplication::processEvents();
}

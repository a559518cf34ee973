#pragma once
// The OK/Cancel pair at the foot of a modal dialog. OK is the dialog's default
// button and leaves closing to the dialog, which may refuse its input first;
// Cancel, like Escape, closes the dialog with Cancel.
#include <QWidget>

class QDialog;
class QPushButton;

class TModalCtrlFrame final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TModalCtrlFrame)
public:
    // Name is the frame's object name; the buttons are btOK and btCancel.
    TModalCtrlFrame(const char* Name, QDialog* Dialog);

    QPushButton* btOK;
    QPushButton* btCancel;
};

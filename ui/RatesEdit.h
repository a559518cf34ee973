#pragma once
// Edits one named transfer rate. OK closes the dialog only when the name is
// not blank and the rate text parses; the first failing check is shown and
// its edit takes the focus. The accepted rate keeps the name as typed.
#include "rules/ShapingRate.h"

#include <QDialog>

class QLineEdit;
class TModalCtrlFrame;

class TfmRatesEdit final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfmRatesEdit)
public:
    // Verb completes the caption: "New" or "Edit".
    TfmRatesEdit(const QString& Verb, const QString& Name, const QString& RateText,
                 QWidget* Parent = nullptr);

    // The rate made from both edits; valid once the dialog closed with OK.
    const TShapingRate& Rate() const { return FRate; }

private:
    void mcOKCancelbtOKClick();
    void Refuse(QLineEdit* Edit, const QString& Message);

    TShapingRate FRate;
    QLineEdit* leAlias;
    QLineEdit* leSpeed;
    TModalCtrlFrame* mcOKCancel;
};

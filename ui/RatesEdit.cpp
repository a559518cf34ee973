/*
 * Builds the two captioned edits and checks them when OK is clicked. The click tests the name,
 * then the rate text, then parses the rate. The first check that fails goes through Refuse and
 * leaves the dialog open. When all pass, FRate is set before accept closes the dialog, so the
 * owner can read Rate() as soon as the dialog returns.
 */
#include "ui/RatesEdit.h"

#include "gui/Common.h"
#include "ui/MainViewWidgets.h"
#include "ui/ModalCtrlFrame.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int MaxNameLength = 64;

QLineEdit* AddLabelledEdit(QVBoxLayout* Layout, const char* Name, const char* LabelName,
                           const QString& Caption, const QString& Text) {
    auto* Label = Named<QLabel>(LabelName, Caption);
    auto* Edit = Named<QLineEdit>(Name, Text);
    Label->setBuddy(Edit);
    Layout->addWidget(Label);
    Layout->addWidget(Edit);
    return Edit;
}

} // namespace

TfmRatesEdit::TfmRatesEdit(const QString& Verb, const QString& Name, const QString& RateText,
                           QWidget* Parent)
    : QDialog(Parent) {
    setObjectName(QStringLiteral("fmRatesEdit"));
    setWindowTitle(tr("%1 Transfer Rate").arg(Verb));
    auto* Layout = new QVBoxLayout(this);
    const int Border = ScaleForDpi(10);
    Layout->setContentsMargins(Border, Border, Border, Border);
    leAlias = AddLabelledEdit(Layout, "leAlias", "lbAlias", tr("Name"), Name);
    // The edit already holds Name, so a longer name is cut to the limit here.
    leAlias->setMaxLength(MaxNameLength);
    Layout->addSpacing(ScaleForDpi(6));
    leSpeed = AddLabelledEdit(Layout, "leSpeed", "lbSpeed",
                              tr("Bit/s (e.g. 7000 or 30000:60000 for dual rate)"), RateText);
    Layout->addStretch();
    mcOKCancel = new TModalCtrlFrame("mcOKCancel", this);
    Layout->addWidget(mcOKCancel);
    connect(mcOKCancel->btOK, &QPushButton::clicked, this, &TfmRatesEdit::mcOKCancelbtOKClick);
    setFixedSize(ScaleForDpi(316), ScaleForDpi(203));
}

void TfmRatesEdit::mcOKCancelbtOKClick() {
    // Trimming serves the test only: "  " is refused, while " LAN " passes and keeps its spaces.
    if (leAlias->text().trimmed().isEmpty())
        return Refuse(leAlias, tr("Please enter a name for transfer rate"));
    if (leSpeed->text().trimmed().isEmpty())
        return Refuse(leSpeed, tr("Please enter a name transfer rate in bps"));
    try {
        // The text is parsed in the constructor, before the assignment, so a rate that raises
        // leaves FRate as it was.
        FRate = TShapingRate(leAlias->text().toStdString(), leSpeed->text().toStdString());
    } catch (const EShapingRateFormat& Error) {
        return Refuse(leSpeed, QString::fromStdString(Error.what()));
    }
    accept();
}

void TfmRatesEdit::Refuse(QLineEdit* Edit, const QString& Message) {
    Edit->setFocus();
    ShowError(Message);
}

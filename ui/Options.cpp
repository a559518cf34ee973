/*
 * Turns an options record into widgets and the widgets back into a record. The constructor builds
 * the groups, sets their widgets from the given values and connects the signals only afterwards,
 * so one closing call to UpdateWidgets settles the label and edit that depend on the other
 * choices. Values reads the widgets into a fresh record and brings odd input into range on the
 * way, which leaves the record passed in untouched.
 */
#include "ui/Options.h"

#include "gui/Common.h"
#include "ui/MainViewWidgets.h"
#include "ui/ModalCtrlFrame.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Ten digits reach every 32-bit maximum; larger numbers are cut to it.
constexpr int MaxScaleDigits = 10;
// In unscaled pixels; ScaleForDpi is applied where it is used.
constexpr int CostTextWidth = 270;

// An id without a button falls back to the first one: a graph type of 7 among three items checks
// item 0. The group must therefore have a button with id 0.
void Choose(QButtonGroup* Group, int Id) {
    QAbstractButton* Button = Group->button(Id);
    (Button ? Button : Group->button(0))->setChecked(true);
}

// Parsing in 64 bits lets a ten-digit number arrive whole before it is cut: "9999999999" becomes
// 2147483647. Empty text does not parse and gives 0.
int32_t ScaleValue(const QString& Text) {
    bool Ok = false;
    const qint64 Value = Text.toLongLong(&Ok);
    return Ok ? static_cast<int32_t>(std::clamp<qint64>(Value, 0, INT32_MAX)) : 0;
}

} // namespace

TfmOptions::TfmOptions(const TOptionsValues& Values, QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmOptions"));
    setWindowTitle(tr("Options"));
    QGroupBox* UnitBox = nullptr;
    QGroupBox* TypeBox = nullptr;
    rgGraphUnit =
        CreateRadioGroup("rgGraphUnit", tr("Graph unit"), {tr("Bit/s"), tr("Byte/s")}, 2, UnitBox);
    rgGraphType = CreateRadioGroup("rgGraphType", tr("Graph type"),
                                   {tr("Histogram"), tr("Polyline"), tr("Columns")}, 3, TypeBox);
    Choose(rgGraphUnit, Values.GraphUnit);
    Choose(rgGraphType, Values.GraphType);

    auto* Layout = new QVBoxLayout(this);
    // The layout keeps the dialog at the size its contents ask for, so the user cannot resize it.
    Layout->setSizeConstraint(QLayout::SetFixedSize);
    const int Border = ScaleForDpi(10);
    Layout->setContentsMargins(Border, Border, Border, Border);
    Layout->addWidget(UnitBox);
    Layout->addWidget(TypeBox);
    Layout->addWidget(CreateScaleGroup(Values));
    Layout->addWidget(CreateQueueGroup(Values));
    Layout->addWidget(CreateTimingGroup(Values));
    mcOKCancel = new TModalCtrlFrame("mcOKCancel", this);
    Layout->addWidget(mcOKCancel);
    setMinimumWidth(ScaleForDpi(320));

    connect(mcOKCancel->btOK, &QPushButton::clicked, this, &QDialog::accept);
    // idClicked answers only to the user's clicks; checking a button from code, as Choose does,
    // does not raise it.
    for (QButtonGroup* Group : {rgGraphUnit, rgGraphType})
        connect(Group, &QButtonGroup::idClicked, this, &TfmOptions::UpdateWidgets);
    // One switch toggles both buttons, so UpdateWidgets runs twice; it only derives state from the
    // widgets, so the repeat changes nothing.
    for (QRadioButton* Button : {rbScaleAuto, rbScaleFixed})
        connect(Button, &QRadioButton::toggled, this, &TfmOptions::UpdateWidgets);
    // The initial choices were made before the signals were connected, so the first update has to
    // be asked for.
    UpdateWidgets();
}

QWidget* TfmOptions::CreateScaleGroup(const TOptionsValues& Values) {
    auto* Box = Named<QGroupBox>("gbScaleGroup", tr("Graph scale"));
    // Sharing Box as parent is what makes the two buttons exclude each other; no button group is
    // involved.
    rbScaleAuto = Named<QRadioButton>("rbScaleAuto", tr("Automatic"), Box);
    rbScaleFixed = Named<QRadioButton>("rbScaleFixed", tr("Fixed"), Box);
    (Values.GraphAutoScale ? rbScaleAuto : rbScaleFixed)->setChecked(true);
    lbScale = Named<QLabel>("lbScale", Box);
    leScale = Named<QLineEdit>("leScale", QString::number(Values.AutoScaleValue), Box);
    leScale->setMaxLength(MaxScaleDigits);
    // Only digits can be typed, so no sign or separator reaches ScaleValue. The pattern also
    // accepts an empty field, which is read back as 0.
    leScale->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), leScale));
    lbScale->setBuddy(leScale);
    auto* Layout = new QGridLayout(Box);
    Layout->addWidget(rbScaleAuto, 0, 0);
    Layout->addWidget(rbScaleFixed, 1, 0);
    Layout->addWidget(lbScale, 0, 1);
    Layout->addWidget(leScale, 1, 1);
    Layout->setColumnStretch(1, 1);
    return Box;
}

QWidget* TfmOptions::CreateQueueGroup(const TOptionsValues& Values) {
    auto* Box = Named<QGroupBox>("gbQueueLimit", tr("Queue size"));
    // A stored size outside the limits opens at the nearer one: 3 shows as 10 and 50000 as 10000.
    const int32_t Capacity = std::clamp(Values.MaxQueueSize, MinQueueSize, MaxQueueSizeLimit);
    udMaxQueueSize = CreateUpDown("udMaxQueueSize", MinQueueSize, MaxQueueSizeLimit, 100, Capacity);
    udMaxQueueSize->setParent(Box);
    udMaxQueueSize->setGroupSeparatorShown(false);
    // A number left too small goes to the nearest limit instead of back to the previous value:
    // typing 5 ends as 10.
    udMaxQueueSize->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    leMaxQueueSize = Named<QLabel>("leMaxQueueSize", tr("Maximum queue size"), Box);
    leMaxQueueSize->setBuddy(udMaxQueueSize);
    auto* Layout = new QFormLayout(Box);
    Layout->addRow(leMaxQueueSize, udMaxQueueSize);
    return Box;
}

// The cost stands beside the switch: polling trades a processor core for the
// wake-ups a sleeping thread waits for.
QWidget* TfmOptions::CreateTimingGroup(const TOptionsValues& Values) {
    auto* Box = Named<QGroupBox>("gbTiming", tr("Timing"));
    cbPreciseTiming = Named<QCheckBox>("cbPreciseTiming", tr("Precise timing"), Box);
    cbPreciseTiming->setChecked(Values.PreciseTiming);
    lbPreciseTimingCost = Named<QLabel>(
        "lbPreciseTimingCost",
        tr("Packets leave within microseconds of their time: the threads that wait for "
           "packets poll instead of sleeping. This keeps one processor core busy while a "
           "simulation runs (two with a bridge, one per direction) and none while stopped. "
           "It needs a free core: on a busy machine the default keeps better time."),
        Box);
    lbPreciseTimingCost->setWordWrap(true);
    // Wrapped to the width of the groups above, not the groups to its length.
    lbPreciseTimingCost->setFixedWidth(ScaleForDpi(CostTextWidth));
    lbPreciseTimingCost->setBuddy(cbPreciseTiming);
    auto* Layout = new QVBoxLayout(Box);
    Layout->addWidget(cbPreciseTiming);
    Layout->addWidget(lbPreciseTimingCost);
    return Box;
}

// Names the chosen unit in the caption, for example "Max Rate (Byte/s)", and opens the edit only
// for a fixed scale. A change of unit relabels the number without converting it: 1000 stays 1000.
void TfmOptions::UpdateWidgets() {
    const QAbstractButton* Unit = rgGraphUnit->checkedButton();
    lbScale->setText(tr("Max Rate (%1)").arg(Unit ? Unit->text() : QString()));
    leScale->setEnabled(rbScaleFixed->isChecked());
}

TOptionsValues TfmOptions::Values() const {
    TOptionsValues Result;
    // checkedId is -1 while no button is checked; the record then gets 0, the first item.
    Result.GraphUnit = std::max(rgGraphUnit->checkedId(), 0);
    Result.GraphType = std::max(rgGraphType->checkedId(), 0);
    Result.GraphAutoScale = rbScaleAuto->isChecked();
    // Read even when the scale is automatic, so the fixed maximum is still there when the user
    // switches back to it.
    Result.AutoScaleValue = ScaleValue(leScale->text());
    Result.MaxQueueSize = udMaxQueueSize->value();
    Result.PreciseTiming = cbPreciseTiming->isChecked();
    return Result;
}

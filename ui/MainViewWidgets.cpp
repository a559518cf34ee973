/*
 * Builds the controls that the main window's sheets are put together from. The small builders each
 * make a named widget with its range and starting value, and the two larger ones combine them into
 * the delay rows and the corruption grid, returning the pointers in a struct for the window to
 * keep. Most widgets are made without a parent and get one when they join a layout installed on a
 * widget. Objects that no layout can adopt, such as button groups and validators, need an owner
 * from the caller instead.
 */
#include "ui/MainViewWidgets.h"

#include "engine/TuningValues.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>

// A button's id is its position in Items, and callers compare checkedId with these numbers. The
// grid fills row by row, so with two columns item 2 would start the second row. Columns is a
// divisor and must not be zero. No button is checked here.
QButtonGroup* CreateRadioGroup(const char* Name, const QString& Title, const QStringList& Items,
                               int Columns, QGroupBox*& Box) {
    Box = Named<QGroupBox>(Name, Title);
    auto* Layout = new QGridLayout(Box);
    auto* Group = Named<QButtonGroup>(Name, Box);
    for (int I = 0; I < Items.size(); ++I) {
        auto* Button = new QRadioButton(Items[I], Box);
        Group->addButton(Button, I);
        Layout->addWidget(Button, I / Columns, I % Columns);
    }
    return Group;
}

// The lowest position is 1, so a track bar made here cannot stand at zero. What one step is worth
// is up to the caller.
QSlider* CreateTrackBar(const char* Name, int Max, int TickInterval) {
    auto* TrackBar = Named<QSlider>(Name, Qt::Horizontal);
    TrackBar->setRange(1, Max);
    TrackBar->setValue(1);
    TrackBar->setTickPosition(QSlider::TicksBelow);
    TrackBar->setTickInterval(TickInterval);
    return TrackBar;
}

QSpinBox* CreateUpDown(const char* Name, int Min, int Max, int Step, int Value) {
    auto* UpDown = Named<QSpinBox>(Name);
    // The range must come before the value: a new spin box ends at 99 and would cut a starting
    // delay of 500 down to that.
    UpDown->setRange(Min, Max);
    UpDown->setSingleStep(Step);
    UpDown->setValue(Value);
    return UpDown;
}

QLabel* AddLabelled(QFormLayout* Form, const char* Name, const QString& Caption, QWidget* Edit) {
    auto* Label = Named<QLabel>(Name, Caption);
    Label->setBuddy(Edit);
    Form->addRow(Label, Edit);
    return Label;
}

QLabel* CenteredLabel(const char* Name) {
    auto* Label = Named<QLabel>(Name);
    Label->setAlignment(Qt::AlignCenter);
    return Label;
}

TDelayRows CreateDelayRows(QObject* Owner) {
    TDelayRows Rows{};
    Rows.Form = new QFormLayout;
    auto* DigitsOnly =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), Owner);
    Rows.From = CreateUpDown("udDelayFrom", 0, 60000, 10, 100);
    Rows.To = CreateUpDown("udDelayTo", 0, 60000, 10, 500);
    for (QSpinBox* Delay : {Rows.From, Rows.To})
        Delay->findChild<QLineEdit*>()->setValidator(DigitsOnly);
    Rows.Correlation = CreateUpDown("udLatencyCorrelation", 0, 95, 5, 0);
    Rows.FromCaption =
        AddLabelled(Rows.Form, "leDelayFrom",
                    QCoreApplication::translate("TDelayRows", "Delay from (ms)"), Rows.From);
    Rows.ToCaption =
        AddLabelled(Rows.Form, "leDelayTo",
                    QCoreApplication::translate("TDelayRows", "Delay to (ms)"), Rows.To);
    Rows.CorrelationCaption =
        AddLabelled(Rows.Form, "leLatencyCorrelation",
                    QCoreApplication::translate("TDelayRows", "Correlation, %"), Rows.Correlation);
    return Rows;
}

TCorruptionGrid CreateCorruptionGrid(QGridLayout* Grid, QObject* GroupOwner) {
    const auto Tr = [](const char* Text) {
        return QCoreApplication::translate("TCorruptionGrid", Text);
    };
    TCorruptionGrid Controls{};
    Controls.Method = Named<QButtonGroup>("rgCorruption", GroupOwner);
    const char* const Names[] = {"rbCorruptPercent", "rbCorruptBitRate", "rbCorruptBitRatio"};
    const QString Captions[] = {Tr("Percentage of packets"), Tr("Bit error rate (BER)"),
                                Tr("Bit error ratio (BER)")};
    // The ids 0 to 2 are positions in both Names and Captions, so the two arrays must stay in
    // step.
    for (int I = 0; I < 3; ++I)
        Controls.Method->addButton(Named<QRadioButton>(Names[I], Captions[I]), I);
    Controls.PercentCaption = Named<QLabel>("lbCorruption");
    Controls.PercentCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The marks are a tenth of the range apart: a resolution of 1000 would put one at every 100.
    Controls.Percent = CreateTrackBar("tbCorruption", CorruptionPercentageResolution,
                                      CorruptionPercentageResolution / 10);
    Controls.BerCaption = Named<QLabel>("lbCorruptBerValue");
    Controls.BerValue = Named<QLineEdit>("leCorruptBerValue");
    Controls.BerCaption->setBuddy(Controls.BerValue);
    Controls.BerUnit = Named<QComboBox>("cmbCorruptBerUnit");
    Controls.BerUnit->addItems({Tr("per second"), Tr("per minute"), Tr("per hour")});
    Controls.BerUnit->setMaxVisibleItems(20);
    Grid->addWidget(Controls.Method->button(0), 0, 0);
    Grid->addWidget(Controls.PercentCaption, 0, 1, 1, 2);
    Grid->addWidget(Controls.Percent, 1, 0, 1, 3);
    Grid->addWidget(Controls.Method->button(1), 2, 0);
    Grid->addWidget(Controls.Method->button(2), 3, 0);
    // One value and unit row serves both bit-error choices above it, while the percentage has its
    // track bar directly beneath its own button.
    Grid->addWidget(Controls.BerCaption, 4, 0, Qt::AlignRight);
    Grid->addWidget(Controls.BerValue, 4, 1);
    Grid->addWidget(Controls.BerUnit, 4, 2);
    return Controls;
}

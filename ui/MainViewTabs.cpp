// The tab sheets of the impairment settings, each with its Enable check box
// first and its controls in tab order.
#include "gui/Common.h"
#include "ui/MainView.h"
#include "ui/MainViewWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>
#include <vector>

namespace {

// The sheets keep the classic height, in which Qt's spin boxes and edits (a
// few pixels taller than the classic ones) fit only with the rows of a box
// closer together than the style's default. Every sheet's boxes use the same
// spacing so that switching tabs does not make the rows jump.
template <typename TLayout> void TightenRows(TLayout* Layout) {
    // Form and grid layouts have a vertical spacing of their own, while a box layout has only
    // setSpacing. The choice is made at compile time, so the branch that would not compile for a
    // layout type is dropped.
    if constexpr (requires { Layout->setVerticalSpacing(0); })
        Layout->setVerticalSpacing(ScaleForDpi(3));
    else
        Layout->setSpacing(ScaleForDpi(3));
}

// Passing the sheet to the constructor installs the layout on it, so the sheet owns the layout and
// becomes the parent of the widgets added later.
template <typename TLayout> TLayout* SheetLayout(QWidget* Sheet) {
    auto* Layout = new TLayout(Sheet);
    const int Border = ScaleForDpi(15);
    Layout->setContentsMargins(Border, Border, Border, Border);
    return Layout;
}

// A box's layout with the sheets' row spacing and thin top and bottom margins.
template <typename TLayout> TLayout* BoxLayout(QGroupBox* Box) {
    auto* Layout = new TLayout(Box);
    const QMargins Margins = Layout->contentsMargins();
    // Only top and bottom are replaced; left and right keep the margins the style gave the new
    // layout.
    Layout->setContentsMargins(Margins.left(), ScaleForDpi(6), Margins.right(), ScaleForDpi(6));
    TightenRows(Layout);
    return Layout;
}

// Hands the sheet's layout back through the reference, so the caller can fill it without asking
// the sheet for it. The caller's pointer may be uninitialized before the call.
QWidget* CreateSheet(const char* Name, QVBoxLayout*& Layout) {
    auto* Sheet = Named<QWidget>(Name);
    Layout = SheetLayout<QVBoxLayout>(Sheet);
    return Sheet;
}

// Items keep the order given, and callers may rely on the index, as the capture mode does. An
// empty list is allowed.
QComboBox* CreateDropDownList(const char* Name, const QStringList& Items) {
    auto* Combo = Named<QComboBox>(Name);
    Combo->addItems(Items);
    Combo->setMaxVisibleItems(20);
    return Combo;
}

// Where a widget made by a builder goes: its object name, and the field of
// the window that keeps it.
template <typename T> struct TNamedSlot {
    const char* Name;
    T** Field;

    // Stores the widget in the window's field and returns it, so that making, keeping and placing
    // a widget can be one nested expression. Field must point to a living member when this is
    // called.
    T* Fill(T* Widget) const { return *Field = Widget; }
};

// A count of packets, from 1 to 1000, beside its caption.
struct TCountRow {
    TNamedSlot<QSpinBox> Count;
    TNamedSlot<QLabel> Caption;
    QString Text;
};

// The shape the loss, duplication and reordering sheets share: the Enable
// check box over an optional choice of type beside a box with the share as a
// text, its track bar and rows of packet counts under it.
struct TShareSheetLayout {
    TNamedSlot<QWidget> Sheet;
    TNamedSlot<QCheckBox> Enable;
    QString EnableCaption;
    // Left empty, the sheet gets no type box and the share box takes the full width. Callers use
    // designated initializers, which must follow the order of these fields, so moving a field here
    // means moving it in each caller as well.
    std::optional<TNamedSlot<QButtonGroup>> Type = {};
    QString TypeTitle = {};
    const char* Box;
    QString BoxTitle;
    TNamedSlot<QLabel> Value;
    TNamedSlot<QSlider> TrackBar;
    std::vector<TCountRow> Counts = {};
    // The boxes take the sheet's whole height rather than their own.
    bool FillSheet = false;
};

// Widgets are made in tab order: the order in which they join the sheet is
// their focus order.
QWidget* CreateShareSheet(const TShareSheetLayout& Shape) {
    QVBoxLayout* Layout;
    // CreateSheet also sets Layout, which has no value until this call has returned.
    QWidget* Sheet = Shape.Sheet.Fill(CreateSheet(Shape.Sheet.Name, Layout));
    auto* Enable = Shape.Enable.Fill(Named<QCheckBox>(Shape.Enable.Name, Shape.EnableCaption));
    QGroupBox* TypeBox = nullptr;
    // The buttons get the ids 0 for Percentage and 1 for Fixed number. LossRangeValid tests for id
    // 0, so the order of the two texts matters. TypeBox stays null without a type, which decides
    // the arrangement further down.
    if (Shape.Type)
        Shape.Type->Fill(CreateRadioGroup(
            Shape.Type->Name, Shape.TypeTitle,
            {TSimulatorForm::tr("Percentage"), TSimulatorForm::tr("Fixed number")}, 1, TypeBox));
    auto* Box = Named<QGroupBox>(Shape.Box, Shape.BoxTitle);
    auto* Inner = BoxLayout<QVBoxLayout>(Box);
    Inner->addWidget(Shape.Value.Fill(CenteredLabel(Shape.Value.Name)));
    // The track bar runs from 1 to 1000 with a mark at every 100. It is only made here; the label
    // above it starts without text.
    Inner->addWidget(Shape.TrackBar.Fill(CreateTrackBar(Shape.TrackBar.Name, 1000, 100)));
    if (Shape.Counts.empty()) {
        // The type box is taller: the share stays at the top.
        Inner->addStretch();
    } else {
        auto* Form = new QFormLayout;
        // The tightening done by BoxLayout reaches only the box's own layout, so the nested form
        // needs it too.
        TightenRows(Form);
        // The inner call runs first: the spin box is made and stored, AddLabelled puts it in a row
        // beside its caption, and the label that returns is stored last.
        for (const TCountRow& Row : Shape.Counts)
            Row.Caption.Fill(
                AddLabelled(Form, Row.Caption.Name, Row.Text,
                            Row.Count.Fill(CreateUpDown(Row.Count.Name, 1, 1000, 1, 1))));
        Inner->addLayout(Form);
    }
    Layout->addWidget(Enable);
    if (TypeBox) {
        auto* Row = new QHBoxLayout;
        Row->addWidget(TypeBox);
        // The stretch factor gives the share box all the spare width, while the type box keeps the
        // width it needs.
        Row->addWidget(Box, 1);
        Layout->addLayout(Row);
    } else {
        Layout->addWidget(Box);
    }
    // The stretch soaks up the height left below the boxes. Without it they would grow to fill the
    // sheet, which is what FillSheet asks for.
    if (!Shape.FillSheet)
        Layout->addStretch();
    return Sheet;
}

} // namespace

// Each sheet's method fills the window's fields for its controls, so code that reads those fields
// must run after this. The capture sheet also takes an icon from FImages, which therefore has to
// be ready before.
QTabWidget* TSimulatorForm::CreatePageControl() {
    PageControl = Named<QTabWidget>("PageControl");
    PageControl->addTab(CreateTransferSheet(), tr("Transfer"));
    PageControl->addTab(CreateLatencySheet(), tr("Latency"));
    PageControl->addTab(CreateLossSheet(), tr("Packet Loss"));
    PageControl->addTab(CreateDuplicationSheet(), tr("Duplication"));
    PageControl->addTab(CreateReorderingSheet(), tr("Reordering"));
    PageControl->addTab(CreateCorruptionSheet(), tr("Corruption"));
    PageControl->addTab(CreateBlockingSheet(), tr("Port Blocking"));
    PageControl->addTab(CreateCaptureSheet(), tr("Capture"));
    PageControl->setCurrentIndex(0);
    // The tallest sheet (latency) sets the height; the monitoring views below
    // take the rest.
    PageControl->setFixedHeight(ScaleForDpi(235));
    return PageControl;
}

// Two columns of equal width: the speed limit and direction on the left, the list of figures on
// the right. This sheet has no Enable check box.
QWidget* TSimulatorForm::CreateTransferSheet() {
    tsTransferRate = Named<QWidget>("tsTransferRate");
    auto* Layout = SheetLayout<QHBoxLayout>(tsTransferRate);
    auto* Left = new QVBoxLayout;
    auto* SpeedLimit = Named<QGroupBox>("gbSpeedLimit", tr("Speed Limit"));
    auto* SpeedLayout = new QHBoxLayout(SpeedLimit);
    // Made empty; this method adds no rates to it.
    cmbRates = CreateDropDownList("cmbRates", {});
    auto* EditRates = Named<QPushButton>("btEditRates", QStringLiteral("..."));
    EditRates->setFixedWidth(ScaleForDpi(30));
    connect(EditRates, &QPushButton::clicked, this, &TSimulatorForm::EditRatesClick);
    SpeedLayout->addWidget(cmbRates, 1);
    SpeedLayout->addWidget(EditRates);
    QGroupBox* DirectionBox;
    // The ids follow the texts: 0 Incoming, 1 Outgoing, 2 Both. Three columns put them all in one
    // row.
    rgDirection = CreateRadioGroup("rgDirection", tr("Traffic Direction"),
                                   {tr("Incoming"), tr("Outgoing"), tr("Both")}, 3, DirectionBox);
    Left->addWidget(SpeedLimit);
    Left->addWidget(DirectionBox);
    Left->addStretch();
    auto* Info = Named<QGroupBox>("gbInfo", tr("Information"));
    ListViewStats = Named<QTreeWidget>("ListViewStats");
    // The tree serves as a flat list of two columns, so the header and the expansion marks are
    // hidden. The first column starts at a set width and the second takes the rest.
    ListViewStats->setColumnCount(2);
    ListViewStats->setHeaderHidden(true);
    ListViewStats->setRootIsDecorated(false);
    ListViewStats->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewStats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewStats->setColumnWidth(0, ScaleForDpi(170));
    ListViewStats->header()->setStretchLastSection(true);
    (new QVBoxLayout(Info))->addWidget(ListViewStats);
    Layout->addLayout(Left, 1);
    Layout->addWidget(Info, 1);
    return tsTransferRate;
}

// Differs from the sheets made by CreateShareSheet in its rows of delays, which come ready-made
// from CreateDelayRows and are then copied into the window's fields.
QWidget* TSimulatorForm::CreateLatencySheet() {
    QVBoxLayout* Layout;
    tsLatency = CreateSheet("tsLatency", Layout);
    cbEnableLatency = Named<QCheckBox>("cbEnableLatency", tr("Enable Latency"));
    QGroupBox* KindBox;
    // Random has id 1, which DelayRangeValid tests: only then must the first delay not exceed the
    // second. Swapping the texts would check the wrong choice.
    rgDelaySettings = CreateRadioGroup("rgDelaySettings", tr("Delay Type"),
                                       {tr("Fixed"), tr("Random")}, 1, KindBox);
    auto* Settings = Named<QGroupBox>("gbDelaySettings", tr("Delay Settings"));
    auto* Grid = BoxLayout<QVBoxLayout>(Settings);
    lbApplyDelayOn = CenteredLabel("lbApplyDelayOn");
    tbLatency = CreateTrackBar("tbLatency", 100, 10);
    // An arrow key moves by 10 from a start of 1, giving 11, 21 and so on to 91; the next step is
    // cut to the maximum of 100.
    tbLatency->setSingleStep(10);
    // The window is passed as owner of the validator made there. The form itself has no parent
    // until it is added to the box's layout below.
    const TDelayRows Delay = CreateDelayRows(this);
    TightenRows(Delay.Form);
    leDelayFrom = Delay.FromCaption;
    udDelayFrom = Delay.From;
    leDelayTo = Delay.ToCaption;
    udDelayTo = Delay.To;
    leLatencyCorrelation = Delay.CorrelationCaption;
    udLatencyCorrelation = Delay.Correlation;
    Grid->addWidget(lbApplyDelayOn);
    Grid->addWidget(tbLatency);
    Grid->addLayout(Delay.Form);
    // Filled before the check box is added, but its widgets join the sheet only with addLayout.
    // The check box therefore still comes first in the focus order.
    auto* Row = new QHBoxLayout;
    Row->addWidget(KindBox);
    Row->addWidget(Settings, 1);
    Layout->addWidget(cbEnableLatency);
    Layout->addLayout(Row);
    return tsLatency;
}

// The two counts are the ends of a range that LossRangeValid compares while Percentage is chosen.
// With 5 and 3 and the loss enabled, InvalidField reports the range and the start is refused.
QWidget* TSimulatorForm::CreateLossSheet() {
    return CreateShareSheet({
        .Sheet = {"tsPacketLoss", &tsPacketLoss},
        .Enable = {"cbEnableLoss", &cbEnableLoss},
        .EnableCaption = tr("Enable Packet Loss"),
        .Type = TNamedSlot<QButtonGroup>{"rgLossType", &rgLossType},
        .TypeTitle = tr("Loss Type"),
        .Box = "gbPacketLoss",
        .BoxTitle = tr("Loss"),
        .Value = {"lbLossPercent", &lbLossPercent},
        .TrackBar = {"tbPacketLoss", &tbPacketLoss},
        .Counts = {{{"udLossLo", &udLossLo}, {"leLossLo", &leLossLo}, tr("Sequential loss, from")},
                   {{"udLossHi", &udLossHi}, {"leLossHi", &leLossHi}, tr("Sequential loss, to")}},
        .FillSheet = true,
    });
}

// Has no rows of counts, so the share box ends in a stretch and its label and track bar stay at
// the top, level with the start of the taller type box.
QWidget* TSimulatorForm::CreateDuplicationSheet() {
    return CreateShareSheet({
        .Sheet = {"tsDuplication", &tsDuplication},
        .Enable = {"cbEnableDuplication", &cbEnableDuplication},
        .EnableCaption = tr("Enable Duplication"),
        .Type = TNamedSlot<QButtonGroup>{"rgDuplicationType", &rgDuplicationType},
        .TypeTitle = tr("Duplication Type"),
        .Box = "gbDuplication",
        .BoxTitle = tr("Duplication"),
        .Value = {"lbDuplication", &lbDuplication},
        .TrackBar = {"tbDuplication", &tbDuplication},
    });
}

// Leaves out the type, so no radio group is made and the share box stands alone under the check
// box.
QWidget* TSimulatorForm::CreateReorderingSheet() {
    return CreateShareSheet({
        .Sheet = {"tsReordering", &tsReordering},
        .Enable = {"cbEnableReordering", &cbEnableReordering},
        .EnableCaption = tr("Enable Packet Reordering"),
        .Box = "gbReordering",
        .BoxTitle = tr("Packet Reordering"),
        .Value = {"lbReordering", &lbReordering},
        .TrackBar = {"tbReordering", &tbReordering},
        .Counts = {{{"udReorderingGap", &udReorderingGap},
                    {"leReorderingGap", &leReorderingGap},
                    tr("Gap (packets)")}},
    });
}

QWidget* TSimulatorForm::CreateCorruptionSheet() {
    QVBoxLayout* Layout;
    tsCorruption = CreateSheet("tsCorruption", Layout);
    cbCorruption = Named<QCheckBox>("cbCorruption", tr("Enable Packet Corruption"));
    auto* Corruption = Named<QGroupBox>("gbCorruption", tr("Corruption"));
    auto* Grid = BoxLayout<QGridLayout>(Corruption);
    // The box is passed as owner of the radio group, which is not a widget and so gets no parent
    // from the grid.
    const TCorruptionGrid Controls = CreateCorruptionGrid(Grid, Corruption);
    rgCorruption = Controls.Method;
    // The group starts with nothing checked. InvalidField takes the text of checkedButton without
    // testing for null, so one method has to be chosen from the beginning.
    rgCorruption->button(0)->setChecked(true);
    lbCorruption = Controls.PercentCaption;
    tbCorruption = Controls.Percent;
    lbCorruptBerValue = Controls.BerCaption;
    leCorruptBerValue = Controls.BerValue;
    cmbCorruptBerUnit = Controls.BerUnit;
    Layout->addWidget(cbCorruption);
    Layout->addWidget(Corruption);
    Layout->addStretch();
    // Each choice is followed by the controls it enables. Set once all of
    // them are in the sheet: a tab order only links widgets of one window.
    QWidget* const TabOrder[] = {cbCorruption,
                                 rgCorruption->button(0),
                                 tbCorruption,
                                 rgCorruption->button(1),
                                 rgCorruption->button(2),
                                 leCorruptBerValue,
                                 cmbCorruptBerUnit};
    // Links neighbours in pairs: seven entries make six links, and the I + 1 in the condition
    // keeps the last pair inside the array.
    for (size_t I = 0; I + 1 < std::size(TabOrder); ++I)
        QWidget::setTabOrder(TabOrder[I], TabOrder[I + 1]);
    return tsCorruption;
}

// The sheet itself does not check the list. StartRefusal does so at Start, and only while the
// check box is on.
QWidget* TSimulatorForm::CreateBlockingSheet() {
    QVBoxLayout* Layout;
    tsBlocking = CreateSheet("tsBlocking", Layout);
    cbBlocking = Named<QCheckBox>("cbBlocking", tr("Enable Port Blocking"));
    leBlocking = Named<QLineEdit>("leBlocking");
    leBlocking->setPlaceholderText(tr("e.g. 135-139, u161, t445 (press Enter to apply)"));
    auto* Caption = Named<QLabel>("lbBlocking", tr("List of Ports"));
    Caption->setBuddy(leBlocking);
    Layout->addWidget(cbBlocking);
    Layout->addWidget(Caption);
    Layout->addWidget(leBlocking);
    Layout->addStretch();
    return tsBlocking;
}

// LaunchSimulation reads these controls when it builds the capture writers at the start of a run.
// Either file name may stay empty, and then that side gets no writer.
QWidget* TSimulatorForm::CreateCaptureSheet() {
    QVBoxLayout* Layout;
    tsCaptureFile = CreateSheet("tsCaptureFile", Layout);
    cbEnableCapture = Named<QCheckBox>("cbEnableCapture", tr("Enable Packet Capture"));
    auto* Capture = Named<QGroupBox>("gbCaptureFile", tr("Write to Capture File"));
    auto* Form = BoxLayout<QFormLayout>(Capture);
    beCaptureBefore = Named<QLineEdit>("beCaptureBefore");
    beCaptureAfter = Named<QLineEdit>("beCaptureAfter");
    for (QLineEdit* Edit : {beCaptureBefore, beCaptureAfter}) {
        QAction* Browse = Edit->addAction(FImages.Image(iiSave), QLineEdit::TrailingPosition);
        // Edit is captured by value, so each action keeps its own field after the loop variable is
        // gone.
        connect(Browse, &QAction::triggered, this, [this, Edit] { CaptureBrowseClick(Edit); });
    }
    // CreateCaptureWriter casts the index straight to TCaptureWriteMode, so these texts must stay
    // in the order of that enumeration.
    cmbCaptureMode =
        CreateDropDownList("cmbCaptureMode", {tr("Overwrite"), tr("Append"), tr("Rename")});
    AddLabelled(Form, "lbCaptureBefore", tr("Before processing"), beCaptureBefore);
    AddLabelled(Form, "lbCaptureAfter", tr("After processing"), beCaptureAfter);
    AddLabelled(Form, "lbCaptureMode", tr("Session write mode"), cmbCaptureMode);
    Layout->addWidget(cbEnableCapture);
    Layout->addWidget(Capture);
    Layout->addStretch();
    return tsCaptureFile;
}

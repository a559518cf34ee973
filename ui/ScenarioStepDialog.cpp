// The step editor's pages. Each page is the Keep box over a body that it
// switches off; inside the body the Enable box switches off the controls it
// governs, as the Enable boxes of the main window's tabs do.
#include "ui/ScenarioStepDialog.h"

#include "engine/TuningValues.h"
#include "gui/Common.h"
#include "ui/MainViewWidgets.h"
#include "ui/ModalCtrlFrame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Page is the widget that goes into the tab; Body is the layout inside it that takes the page's
// controls.
struct TPage {
    QWidget* Page;
    QVBoxLayout* Body;
};

// Makes a widget with a layout and hands the layout back through the reference. A widget is used,
// not a bare layout, because disabling it disables everything inside at once. With no margins its
// contents line up with the check box above.
QWidget* Container(const char* Name, QVBoxLayout*& Layout) {
    auto* Widget = Named<QWidget>(Name);
    Layout = new QVBoxLayout(Widget);
    Layout->setContentsMargins(0, 0, 0, 0);
    return Widget;
}

// The Keep box over the page's body.
TPage CreatePage(const char* Name, const char* KeepName, QCheckBox*& Keep) {
    auto* Page = Named<QWidget>(Name);
    auto* Layout = new QVBoxLayout(Page);
    Keep = Named<QCheckBox>(KeepName, TfmScenarioStep::tr("Keep what is in force"));
    QVBoxLayout* Body;
    // The Keep box stands beside the body, not inside it; inside, it would be switched off with
    // the body and could not be used to switch it on again.
    Layout->addWidget(Keep);
    // The body's name is derived from the page's: "tsStepRate" gives "tsStepRateBody". The
    // temporary byte array lives to the end of the statement, so the pointer holds during the
    // call.
    Layout->addWidget(Container((QByteArray(Name) + "Body").constData(), Body));
    Layout->addStretch();
    return {Page, Body};
}

// The Enable box over the controls it governs, inside a page's body.
QVBoxLayout* AddEnabled(QVBoxLayout* Body, const char* Name, QCheckBox* Enable) {
    // Set by Container. The Enable box is added to Body and not to this layout, so it stays usable
    // while the controls are off.
    QVBoxLayout* Controls;
    Body->addWidget(Enable);
    Body->addWidget(Container(Name, Controls));
    return Controls;
}

// Shared by the loss and duplication pages, so both offer the choices in the same order. A free
// function has no tr of its own and borrows the dialog's context.
QStringList TypeItems() {
    return {TfmScenarioStep::tr("Percentage"), TfmScenarioStep::tr("Fixed number")};
}

} // namespace

TfmScenarioStep::TfmScenarioStep(const TScenarioStep& Step, QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmScenarioStep"));
    setWindowTitle(tr("Scenario Step"));
    auto* Layout = new QVBoxLayout(this);
    auto* Duration = new QFormLayout;
    leStepDuration = Named<QLineEdit>("leStepDuration");
    AddLabelled(Duration, "lbStepDuration", tr("Duration (ms)"), leStepDuration);
    Layout->addLayout(Duration);
    pcStep = Named<QTabWidget>("pcStep");
    pcStep->addTab(CreateRatePage(), tr("Transfer"));
    pcStep->addTab(CreateLatencyPage(), tr("Latency"));
    pcStep->addTab(CreateLossPage(), tr("Packet Loss"));
    pcStep->addTab(CreateDuplicationPage(), tr("Duplication"));
    pcStep->addTab(CreateReorderingPage(), tr("Reordering"));
    pcStep->addTab(CreateCorruptionPage(), tr("Corruption"));
    pcStep->addTab(CreateBlockingPage(), tr("Port Blocking"));
    // The stretch factor gives the tabs the extra height when the dialog grows.
    Layout->addWidget(pcStep, 1);
    mcOKCancel = new TModalCtrlFrame("mcOKCancel", this);
    Layout->addWidget(mcOKCancel);
    // The order matters. The pages above must exist before LoadStep can fill their controls, and
    // the signals are connected only afterwards, so filling them does not run UpdateControls on a
    // half-loaded dialog. The one call that follows then brings the controls in line with the
    // loaded step.
    LoadStep(Step);
    ConnectControls();
    UpdateControls();
    resize(ScaleForDpi(640), ScaleForDpi(380));
}

// The only page without an Enable box: its controls go straight into the body, so the Keep box
// alone governs them.
QWidget* TfmScenarioStep::CreateRatePage() {
    const TPage Page = CreatePage("tsStepRate", "cbKeepRate", cbKeepRate);
    leRate = Named<QLineEdit>("leRate");
    auto* Caption = Named<QLabel>("lbRate", tr("Bit/s (e.g. 7000 or 30000:60000 for dual rate)"));
    Caption->setBuddy(leRate);
    Page.Body->addWidget(Caption);
    Page.Body->addWidget(leRate);
    return Page.Page;
}

QWidget* TfmScenarioStep::CreateLatencyPage() {
    const TPage Page = CreatePage("tsStepLatency", "cbKeepLatency", cbKeepLatency);
    cbEnableLatency = Named<QCheckBox>("cbEnableLatency", tr("Enable Latency"));
    QVBoxLayout* Controls = AddEnabled(Page.Body, "pnLatency", cbEnableLatency);
    // CreateRadioGroup returns the button group, which is not a widget and cannot be laid out. The
    // box to place on the page comes back through this pointer.
    QGroupBox* KindBox;
    rgDelaySettings = CreateRadioGroup("rgDelaySettings", tr("Delay Type"),
                                       {tr("Fixed"), tr("Random")}, 2, KindBox);
    lbApplyDelayOn = CenteredLabel("lbApplyDelayOn");
    tbLatency = CreateTrackBar("tbLatency", 100, 10);
    // An arrow key moves the bar by 10.
    tbLatency->setSingleStep(10);
    // Delay is a local bundle of pointers. The members take them over for use after the page is
    // built, and its form still has to be added to the page below.
    const TDelayRows Delay = CreateDelayRows(this);
    // The le members here hold captions, not edits; the numbers are in the ud members.
    leDelayFrom = Delay.FromCaption;
    udDelayFrom = Delay.From;
    leDelayTo = Delay.ToCaption;
    udDelayTo = Delay.To;
    leLatencyCorrelation = Delay.CorrelationCaption;
    udLatencyCorrelation = Delay.Correlation;
    Controls->addWidget(KindBox);
    Controls->addWidget(lbApplyDelayOn);
    Controls->addWidget(tbLatency);
    Controls->addLayout(Delay.Form);
    return Page.Page;
}

QWidget* TfmScenarioStep::CreateLossPage() {
    const TPage Page = CreatePage("tsStepLoss", "cbKeepLoss", cbKeepLoss);
    cbEnableLoss = Named<QCheckBox>("cbEnableLoss", tr("Enable Packet Loss"));
    QVBoxLayout* Controls = AddEnabled(Page.Body, "pnLoss", cbEnableLoss);
    QGroupBox* TypeBox;
    rgLossType = CreateRadioGroup("rgLossType", tr("Loss Type"), TypeItems(), 2, TypeBox);
    lbLossPercent = CenteredLabel("lbLossPercent");
    // The last argument is worked out as a tenth of the resolution, so it follows when the
    // resolution changes. The duplication and reordering bars do the same.
    tbPacketLoss =
        CreateTrackBar("tbPacketLoss", LossPercentageResolution, LossPercentageResolution / 10);
    auto* Form = new QFormLayout;
    udLossLo = CreateUpDown("udLossLo", 1, 1000, 1, 1);
    udLossHi = CreateUpDown("udLossHi", 1, 1000, 1, 1);
    // The captions of both ends of the range are kept in members beside their number boxes, as on
    // the latency page.
    leLossLo = AddLabelled(Form, "leLossLo", tr("Sequential loss, from"), udLossLo);
    leLossHi = AddLabelled(Form, "leLossHi", tr("Sequential loss, to"), udLossHi);
    Controls->addWidget(TypeBox);
    Controls->addWidget(lbLossPercent);
    Controls->addWidget(tbPacketLoss);
    Controls->addLayout(Form);
    return Page.Page;
}

QWidget* TfmScenarioStep::CreateDuplicationPage() {
    const TPage Page = CreatePage("tsStepDuplication", "cbKeepDuplication", cbKeepDuplication);
    cbEnableDuplication = Named<QCheckBox>("cbEnableDuplication", tr("Enable Duplication"));
    QVBoxLayout* Controls = AddEnabled(Page.Body, "pnDuplication", cbEnableDuplication);
    QGroupBox* TypeBox;
    rgDuplicationType =
        CreateRadioGroup("rgDuplicationType", tr("Duplication Type"), TypeItems(), 2, TypeBox);
    lbDuplication = CenteredLabel("lbDuplication");
    tbDuplication = CreateTrackBar("tbDuplication", DuplicationPercentageResolution,
                                   DuplicationPercentageResolution / 10);
    // The order of these calls is the order on the page from top to bottom: the type, the caption,
    // then the bar it belongs to.
    Controls->addWidget(TypeBox);
    Controls->addWidget(lbDuplication);
    Controls->addWidget(tbDuplication);
    return Page.Page;
}

QWidget* TfmScenarioStep::CreateReorderingPage() {
    const TPage Page = CreatePage("tsStepReordering", "cbKeepReordering", cbKeepReordering);
    cbEnableReordering = Named<QCheckBox>("cbEnableReordering", tr("Enable Packet Reordering"));
    QVBoxLayout* Controls = AddEnabled(Page.Body, "pnReordering", cbEnableReordering);
    lbReordering = CenteredLabel("lbReordering");
    tbReordering = CreateTrackBar("tbReordering", ReorderingPercentageResolution,
                                  ReorderingPercentageResolution / 10);
    auto* Form = new QFormLayout;
    udReorderingGap = CreateUpDown("udReorderingGap", 1, 1000, 1, 1);
    // The returned caption is not kept in a member, unlike those of the loss range.
    AddLabelled(Form, "leReorderingGap", tr("Gap (packets)"), udReorderingGap);
    Controls->addWidget(lbReordering);
    Controls->addWidget(tbReordering);
    Controls->addLayout(Form);
    return Page.Page;
}

QWidget* TfmScenarioStep::CreateCorruptionPage() {
    const TPage Page = CreatePage("tsStepCorruption", "cbKeepCorruption", cbKeepCorruption);
    cbCorruption = Named<QCheckBox>("cbCorruption", tr("Enable Packet Corruption"));
    QVBoxLayout* Controls = AddEnabled(Page.Body, "pnCorruption", cbCorruption);
    auto* Grid = new QGridLayout;
    // The grid is filled by the shared helper, and the members take over the controls it returns,
    // as with the delay rows.
    const TCorruptionGrid Corruption = CreateCorruptionGrid(Grid, this);
    rgCorruption = Corruption.Method;
    lbCorruption = Corruption.PercentCaption;
    tbCorruption = Corruption.Percent;
    lbCorruptBerValue = Corruption.BerCaption;
    leCorruptBerValue = Corruption.BerValue;
    cmbCorruptBerUnit = Corruption.BerUnit;
    // Joining the grid to Controls makes pnCorruption the parent of the widgets placed in it, so
    // they are switched off together with that panel.
    Controls->addLayout(Grid);
    return Page.Page;
}

QWidget* TfmScenarioStep::CreateBlockingPage() {
    const TPage Page = CreatePage("tsStepBlocking", "cbKeepBlocking", cbKeepBlocking);
    cbBlocking = Named<QCheckBox>("cbBlocking", tr("Enable Port Blocking"));
    QVBoxLayout* Controls = AddEnabled(Page.Body, "pnBlocking", cbBlocking);
    leBlocking = Named<QLineEdit>("leBlocking");
    // The hint shows only while the edit is empty and is never part of its text.
    leBlocking->setPlaceholderText(tr("e.g. 135-139, u161, t445"));
    auto* Caption = Named<QLabel>("lbBlocking", tr("List of Ports"));
    Caption->setBuddy(leBlocking);
    Controls->addWidget(Caption);
    Controls->addWidget(leBlocking);
    return Page.Page;
}

// Sends each change that can affect other controls to the one slot UpdateControls, which takes
// none of the signals' arguments. A new check box, radio group or bar that affects others must be
// added to these lists, or its changes go unnoticed.
void TfmScenarioStep::ConnectControls() {
    for (QCheckBox* Box :
         {cbKeepRate, cbKeepLatency, cbEnableLatency, cbKeepLoss, cbEnableLoss, cbKeepDuplication,
          cbEnableDuplication, cbKeepReordering, cbEnableReordering, cbKeepCorruption, cbCorruption,
          cbKeepBlocking, cbBlocking})
        connect(Box, &QCheckBox::toggled, this, &TfmScenarioStep::UpdateControls);
    // Choosing another button emits idToggled twice, once for the button switched off and once for
    // the one switched on, so UpdateControls must bear being run again.
    for (QButtonGroup* Group : {rgDelaySettings, rgLossType, rgDuplicationType, rgCorruption})
        connect(Group, &QButtonGroup::idToggled, this, &TfmScenarioStep::UpdateControls);
    // By default a slider reports each value passed during a drag, so UpdateControls may run many
    // times in one move and should stay cheap.
    for (QSlider* Bar : {tbLatency, tbPacketLoss, tbDuplication, tbReordering, tbCorruption})
        connect(Bar, &QSlider::valueChanged, this, &TfmScenarioStep::UpdateControls);
    connect(mcOKCancel->btOK, &QPushButton::clicked, this, &TfmScenarioStep::OKClick);
}

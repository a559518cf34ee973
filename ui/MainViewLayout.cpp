// The window's frame: actions, menus, tool bar, the adapter panel and the
// monitoring area under the tab sheets.
#include "gui/Common.h"
#include "monitor/ConnectionRows.h"
#include "monitor/EffectChart.h"
#include "monitor/Histogram.h"
#include "ui/MainView.h"
#include "ui/MainViewWidgets.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Builds the fixed parts of the main window and stores their pointers in the form; the slots are
// connected elsewhere, in ConnectControls. CreateActions has to come first, since the menus, the
// tool bar and the start button all take the actions it makes. The adapter panel and the splitter
// are returned for the caller to place, and CreateMonitorSplitter calls CreateGraph once the box
// that holds the graph exists.
QAction* CreateAction(QObject* Owner, const char* Name, const QString& Caption,
                      const QString& Hint = {}) {
    auto* Action = Named<QAction>(Name, Caption, Owner);
    // Without a hint the tool tip repeats the caption and the status tip stays empty: acOptions
    // shows "Options" as its tool tip and nothing in a status bar.
    Action->setToolTip(Hint.isEmpty() ? Caption : Hint);
    Action->setStatusTip(Hint);
    return Action;
}

// Heights at 96 DPI that keep the graph readable (its plot, time labels and
// averages) and the connection list useful at the window's default size.
constexpr int MinGraphHeight = 64;
constexpr int MinConnectionsHeight = 48;

} // namespace

// One action serves several places. acOptions, for example, sits in the View menu, on the tool bar
// and in the graph's popup menu, so a change to its text, icon or enabled state shows in all of
// them at once.
void TSimulatorForm::CreateActions() {
    acStartStop = CreateAction(this, "acStartStop", tr("&Start"), tr("Start Operation"));
    acLoadProfile =
        CreateAction(this, "acLoadProfile", tr("Load Profile"), tr("Load Profile from File"));
    acSaveProfile =
        CreateAction(this, "acSaveProfile", tr("Save Profile"), tr("Save Profile to File"));
    acFilter = CreateAction(this, "acFilter", tr("Setup Filter"), tr("Apply Filter"));
    acOptions = CreateAction(this, "acOptions", tr("Options"));
    acPresetParams = CreateAction(this, "acPresetParams", tr("Preset Parameters..."),
                                  tr("Choose a preset combination of parameters"));
    acBridging = CreateAction(this, "acBridging", tr("Bridging..."));
    acGroups = CreateAction(this, "acGroups", tr("Groups..."));
    acScenario = CreateAction(this, "acScenario", tr("Scenario..."),
                              tr("Conditions that change while the simulation runs"));
    acShowConnections = CreateAction(this, "acShowConnections", tr("Display Connections"));
    acEffectView =
        CreateAction(this, "acEffectView", tr("Display Effect Chart"), tr("Show effect chart"));
    acGraphGoBack =
        CreateAction(this, "acGraphGoBack", tr("Step Backward"), tr("Go 1 min backward"));
    acGraphGoForward =
        CreateAction(this, "acGraphGoForward", tr("Step Forward"), tr("Go 1 min forward"));
    acGraphSave = CreateAction(this, "acGraphSave", tr("Save..."), tr("Save the graph"));
    acTerminateConnection = CreateAction(this, "acTerminateConnection", tr("Terminate Selected"));
    acTerminateAll = CreateAction(this, "acTerminateAll", tr("Terminate All"));
    acCheckForUpdates = CreateAction(this, "acCheckForUpdates", tr("Check for Updates"));
    acHelp = CreateAction(this, "acHelp", tr("Contents"), tr("Display help"));
    acWebSite = CreateAction(this, "acWebSite", tr("Web-site"), tr("Visit web-site"));
    acAbout = CreateAction(this, "acAbout", tr("About"), tr("Display about"));

    acStartStop->setIcon(FImages.Image(iiStart));
    acLoadProfile->setIcon(FImages.Image(iiLoadProfile));
    acSaveProfile->setIcon(FImages.Image(iiSave));
    acFilter->setIcon(FImages.Image(iiFilter));
    acOptions->setIcon(FImages.Image(iiOptions));
    // The check mark is the state itself: RefreshConnections reads it and does no work while it is
    // off. Actions start unchecked, so the list is not refreshed until the user or other code
    // checks this one.
    acShowConnections->setCheckable(true);
    acEffectView->setCheckable(true);
    acGraphGoBack->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    acGraphGoForward->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    acHelp->setShortcut(QKeySequence(Qt::Key_F1));
    // A shortcut only works while its action sits in a visible widget; the
    // graph's steps live in its context menu, so the window holds them too.
    addActions({acGraphGoBack, acGraphGoForward});
}

// Expects CreateActions to have run, because the menus store the action pointers as they are at
// this moment.
void TSimulatorForm::CreateMenus() {
    setObjectName(QStringLiteral("fmSimulator"));
    QMenuBar* MainMenu = menuBar();
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    QMenu* File = MainMenu->addMenu(tr("&File"));
    File->addAction(acPresetParams);
    File->addSeparator();
    File->addActions({acLoadProfile, acSaveProfile});
    MainMenu->addMenu(tr("&View"))->addActions({acOptions, acShowConnections, acEffectView});
    MainMenu->addMenu(tr("&Tools"))->addActions({acBridging, acFilter, acGroups, acScenario});
    QMenu* Help = MainMenu->addMenu(tr("&Help"));
    Help->addActions({acHelp, acWebSite, acCheckForUpdates});
    Help->addSeparator();
    Help->addAction(acAbout);

    // The two popup menus hang on no menu bar entry. They belong to the window and open only
    // through the context menu handlers in ConnectControls, which use these pointers.
    GraphPopupMenu = Named<QMenu>("GraphPopupMenu", this);
    GraphPopupMenu->addAction(acOptions);
    GraphPopupMenu->addSeparator();
    GraphPopupMenu->addActions({acGraphGoBack, acGraphGoForward});
    GraphPopupMenu->addSeparator();
    GraphPopupMenu->addAction(acGraphSave);
    pmConnections = Named<QMenu>("pmConnections", this);
    pmConnections->addActions({acTerminateConnection, acTerminateAll});
}

void TSimulatorForm::CreateToolBar() {
    ToolBar = Named<QToolBar>("ToolBar", this);
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar->setIconSize(FImages.LargeSize());
    // With this policy the tool bar swallows the right click. Otherwise it would reach the main
    // window, whose standard menu lets the user hide tool bars, and nothing in the View menu
    // brings this one back.
    ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar->addActions({acLoadProfile, acSaveProfile, acFilter, acOptions});
    addToolBar(Qt::TopToolBarArea, ToolBar);
}

// The panel is created without a parent, so the caller must put it into the window, which then
// owns it. The layout makes the three widgets children of the panel.
QWidget* TSimulatorForm::CreateAdapterPanel() {
    auto* Panel = Named<QWidget>("pnAdapter");
    auto* Layout = new QHBoxLayout(Panel);
    Layout->setContentsMargins(0, ScaleForDpi(4), 0, ScaleForDpi(4));
    cmbInterface = Named<QComboBox>("cmbInterface");
    cmbInterface->setMaxVisibleItems(20);
    btStart = Named<QToolButton>("btStart");
    // The button takes its text, icon, tool tip and enabled state from acStartStop and follows
    // later changes, so code that switches between starting and stopping has to update the action
    // and not the button.
    btStart->setDefaultAction(acStartStop);
    btStart->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btStart->setIconSize(FImages.SmallSize());
    btStart->setMinimumWidth(ScaleForDpi(100));
    // The selector shows one adapter; while two are bridged this names both.
    lbBridging = Named<QLabel>("lbBridging");
    lbBridging->hide();
    // Only the selector has a stretch factor, so it takes all spare width, while the label and the
    // button keep the width they ask for.
    Layout->addWidget(cmbInterface, 1);
    Layout->addWidget(lbBridging);
    Layout->addWidget(btStart);
    return Panel;
}

QSplitter* TSimulatorForm::CreateMonitorSplitter() {
    auto* Splitter = Named<QSplitter>("spTop", Qt::Vertical);
    // Dragging a handle stops at a panel's minimum height instead of folding the panel away, which
    // is what gives the minimum heights set below their effect.
    Splitter->setChildrenCollapsible(false);
    pnEffectView = Named<QWidget>("pnEffectView");
    pnEffectView->setMinimumHeight(ScaleForDpi(120));
    // Starts hidden to agree with acEffectView, which starts unchecked. A hidden panel takes no
    // room in the splitter.
    pnEffectView->hide();
    FEffectChart = Named<TEffectChart>("EffectChart");
    auto* EffectLayout = new QVBoxLayout(pnEffectView);
    EffectLayout->setContentsMargins(0, 0, 0, 0);
    EffectLayout->addWidget(FEffectChart);
    gbChart = Named<QGroupBox>("gbChart", tr("Network Flow"));
    // Has to follow the creation of gbChart, because CreateGraph installs its layout in that box.
    CreateGraph();
    gbConnections = Named<QGroupBox>("gbConnections", tr("Established Connections"));
    lvConnections = Named<QTreeWidget>("lvConnections");
    lvConnections->setRootIsDecorated(false);
    // Several rows can be selected at once, and TerminateConnections(true) goes through all the
    // selected ones.
    lvConnections->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Qt emits customContextMenuRequested only under this policy; without it the popup menu of the
    // list would never open.
    lvConnections->setContextMenuPolicy(Qt::CustomContextMenu);
    SetUpConnectionColumns(*lvConnections);
    // The header and two rows at the least, so that the list stays a list
    // when all three panels share the window's default height.
    lvConnections->setMinimumHeight(ScaleForDpi(MinConnectionsHeight));
    auto* ConnectionsLayout = new QVBoxLayout(gbConnections);
    ConnectionsLayout->setContentsMargins(ScaleForDpi(7), ScaleForDpi(4), ScaleForDpi(7),
                                          ScaleForDpi(4));
    ConnectionsLayout->addWidget(lvConnections);
    // The order of these three calls fixes the indexes used below: 0 is the effect chart, 1 the
    // graph and 2 the connections. A panel inserted before the graph would move the stretch factor
    // to the wrong one.
    Splitter->addWidget(pnEffectView);
    Splitter->addWidget(gbChart);
    Splitter->addWidget(gbConnections);
    // Only the graph has a stretch factor above zero, so it takes up the change when the window is
    // resized, and the other two tend to keep their heights.
    Splitter->setStretchFactor(1, 1);
    // Starting heights in the same order, top to bottom. If their sum differs from the height
    // available, the splitter shares out the difference in proportion.
    Splitter->setSizes({ScaleForDpi(120), ScaleForDpi(300), ScaleForDpi(150)});
    return Splitter;
}

// Fills gbChart, which must exist and have no layout yet. The graph is made without a parent and
// becomes a child of the box when the layout takes it.
void TSimulatorForm::CreateGraph() {
    FGraph = Named<THistogram>("Graph");
    FGraph->SetFramedGraph(true);
    FGraph->SetFrameColor(QColor(192, 192, 192));
    FGraph->SetBackColor(Qt::black);
    FGraph->SetColorIn(QColor(255, 10, 10));
    FGraph->SetColorOut(QColor(128, 255, 0));
    FGraph->SetColorBoth(QColor(255, 151, 40));
    FGraph->SetTextColor(QColor(192, 192, 192));
    FGraph->SetVertTickPeriod(60);
    FGraph->SetOuterFrame(true);
    FGraph->SetMaxMeanSamples(5);
    FGraph->SetAxisAtStart(true);
    FGraph->SetTimeStamp(true);
    // As with the connection list, this policy is what makes the right click arrive as a signal,
    // to which ConnectControls answers with GraphPopupMenu.
    FGraph->setContextMenuPolicy(Qt::CustomContextMenu);
    // The splitter gives no panel less than its minimum, so showing the
    // connections or the effect chart never squeezes the graph away.
    FGraph->setMinimumHeight(ScaleForDpi(MinGraphHeight));
    auto* Layout = new QVBoxLayout(gbChart);
    Layout->setContentsMargins(ScaleForDpi(7), ScaleForDpi(7), ScaleForDpi(7), ScaleForDpi(7));
    Layout->addWidget(FGraph);
}

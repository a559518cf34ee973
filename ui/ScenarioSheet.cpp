/*
 * Keeps the steps in FScenario and treats the table as a picture of them. Each change to the steps
 * is made in FScenario first, then Refill rebuilds the rows, so row n shows step n. Refill ends in
 * ShowStatus, which marks the step in force on the new cells and in turn calls UpdateButtons. The
 * play buttons only send signals; their outcome comes back through ShowStatus and is kept in
 * FStatus for the next rebuild.
 */
#include "ui/ScenarioSheet.h"

#include "gui/Common.h"
#include "ui/MainViewWidgets.h"
#include "ui/ScenarioStepDialog.h"
#include "ui/ScenarioText.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

namespace {

// A new step changes nothing until edited, for a second.
constexpr uint32_t NewStepMs = 1000;

} // namespace

TScenarioSheet::TScenarioSheet(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("tsScenario"));
    auto* Layout = new QGridLayout(this);
    const int Border = ScaleForDpi(15);
    Layout->setContentsMargins(Border, Border, Border, Border);
    Layout->setVerticalSpacing(ScaleForDpi(6));
    tblSteps = Named<QTableWidget>("tblSteps", 0, static_cast<int>(ScenarioColumns().size()));
    tblSteps->setHorizontalHeaderLabels(ScenarioColumns());
    tblSteps->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblSteps->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells are text made from the steps, so typing into one would not reach FScenario; steps
    // are changed through the step dialog.
    tblSteps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblSteps->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + ScaleForDpi(4));
    tblSteps->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tblSteps->horizontalHeader()->setStretchLastSection(true);
    auto* Buttons = new QVBoxLayout;
    Buttons->setSpacing(ScaleForDpi(3));
    btAddStep = Named<QPushButton>("btAddStep", tr("Add..."));
    btEditStep = Named<QPushButton>("btEditStep", tr("Edit..."));
    btRemoveStep = Named<QPushButton>("btRemoveStep", tr("Remove"));
    btStepUp = Named<QPushButton>("btStepUp", tr("Move Up"));
    btStepDown = Named<QPushButton>("btStepDown", tr("Move Down"));
    for (QPushButton* Button : {btAddStep, btEditStep, btRemoveStep, btStepUp, btStepDown})
        Buttons->addWidget(Button);
    Buttons->addStretch();
    auto* Play = new QHBoxLayout;
    cbLoop = Named<QCheckBox>("cbLoop", tr("Loop"));
    btImportTrace = Named<QPushButton>("btImportTrace", tr("Import Trace..."));
    btImportTrace->hide();
    btPlay = Named<QPushButton>("btPlay", tr("Play"));
    btPlay->setToolTip(tr("Plays the steps on the running simulation"));
    btPause = Named<QPushButton>("btPause", tr("Pause"));
    btStop = Named<QPushButton>("btStop", tr("Stop"));
    Play->addWidget(cbLoop);
    Play->addWidget(btImportTrace);
    Play->addStretch();
    for (QPushButton* Button : {btPlay, btPause, btStop})
        Play->addWidget(Button);
    Layout->addWidget(tblSteps, 0, 0);
    Layout->addLayout(Buttons, 0, 1);
    Layout->addLayout(Play, 1, 0, 1, 2);

    connect(btAddStep, &QPushButton::clicked, this, &TScenarioSheet::AddStep);
    connect(btEditStep, &QPushButton::clicked, this, &TScenarioSheet::EditStep);
    // The slot ignores the row and column of the signal. The double click has already selected its
    // row, and EditStep finds it through SelectedRow.
    connect(tblSteps, &QTableWidget::cellDoubleClicked, this, &TScenarioSheet::EditStep);
    connect(btRemoveStep, &QPushButton::clicked, this, &TScenarioSheet::RemoveStep);
    connect(btStepUp, &QPushButton::clicked, this, [this] { MoveStep(-1); });
    connect(btStepDown, &QPushButton::clicked, this, [this] { MoveStep(1); });
    // Loop has no cell in the table, so it is written to FScenario directly and needs no Refill.
    connect(cbLoop, &QCheckBox::toggled, this, [this](bool Loop) { FScenario.Loop = Loop; });
    connect(btImportTrace, &QPushButton::clicked, this, &TScenarioSheet::ImportTraceClick);
    connect(btPlay, &QPushButton::clicked, this, &TScenarioSheet::PlayClicked);
    connect(btPause, &QPushButton::clicked, this, &TScenarioSheet::PauseClicked);
    connect(btStop, &QPushButton::clicked, this, &TScenarioSheet::StopClicked);
    connect(tblSteps, &QTableWidget::itemSelectionChanged, this, &TScenarioSheet::UpdateButtons);
    UpdateButtons();
}

void TScenarioSheet::SetScenario(const TScenario& Scenario) {
    FScenario = Scenario;
    // If this changes the box, its toggled handler writes the same value back into FScenario,
    // which does no harm.
    cbLoop->setChecked(Scenario.Loop);
    Refill(Scenario.Empty() ? -1 : 0);
}

void TScenarioSheet::SetImportTrace(TImportTrace Import) {
    FImportTrace = std::move(Import);
    btImportTrace->setVisible(static_cast<bool>(FImportTrace));
}

void TScenarioSheet::SetCanPlay(bool CanPlay) {
    FCanPlay = CanPlay;
    UpdateButtons();
}

void TScenarioSheet::ShowStatus(const TScenarioPlayerStatus& Status) {
    FStatus = Status;
    const bool InForce = Status.State == psPlaying || Status.State == psPaused;
    for (int Row = 0; Row < tblSteps->rowCount(); ++Row) {
        // Before the first step is applied StepIndex is negative, so no row matches and none is
        // marked.
        const bool Current = InForce && Row == Status.StepIndex;
        for (int Column = 0; Column < tblSteps->columnCount(); ++Column) {
            // item() is null for a cell that was never set. Refill must therefore have filled the
            // rows first, and ScenarioCells must give a cell for each column of ScenarioColumns.
            QFont Font = tblSteps->item(Row, Column)->font();
            Font.setBold(Current);
            tblSteps->item(Row, Column)->setFont(Font);
        }
    }
    UpdateButtons();
}

int TScenarioSheet::SelectedRow() const {
    // A selected row yields one item for each of its cells. Only one row can be selected, so the
    // first item's row is the answer.
    const QList<QTableWidgetItem*> Selected = tblSteps->selectedItems();
    return Selected.isEmpty() ? -1 : Selected.first()->row();
}

// Rebuilds all rows from FScenario and selects SelectRow; -1 or a row out of range leaves nothing
// selected. Call it after each change to the steps.
void TScenarioSheet::Refill(int SelectRow) {
    // This drops surplus rows or adds empty ones. The loop then sets each cell anew, and the table
    // deletes the item that is replaced.
    tblSteps->setRowCount(static_cast<int>(FScenario.Steps.size()));
    for (int Row = 0; Row < tblSteps->rowCount(); ++Row) {
        const QStringList Cells = ScenarioCells(FScenario.Steps[static_cast<size_t>(Row)]);
        for (int Column = 0; Column < Cells.size(); ++Column)
            tblSteps->setItem(Row, Column, new QTableWidgetItem(Cells[Column]));
    }
    if (SelectRow >= 0 && SelectRow < tblSteps->rowCount())
        tblSteps->selectRow(SelectRow);
    else
        tblSteps->clearSelection();
    // The new items have a plain font, so the last known status is applied again to bring back the
    // bold row.
    ShowStatus(FStatus);
}

bool TScenarioSheet::EditStep() {
    const int Row = SelectedRow();
    if (Row < 0)
        return false;
    TfmScenarioStep Dialog(FScenario.Steps[static_cast<size_t>(Row)], this);
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    FScenario.Steps[static_cast<size_t>(Row)] = Dialog.Step();
    Refill(Row);
    return true;
}

// After the selected row, or at the end.
bool TScenarioSheet::AddStep() {
    TScenarioStep Step;
    Step.DurationMs = NewStepMs;
    TfmScenarioStep Dialog(Step, this);
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    const int Selected = SelectedRow();
    // The selection is read after the dialog closes. With three steps and row 1 selected, the new
    // step goes to index 2; with no selection it goes to index 3, the end.
    const int Row = Selected < 0 ? static_cast<int>(FScenario.Steps.size()) : Selected + 1;
    FScenario.Steps.insert(FScenario.Steps.begin() + Row, Dialog.Step());
    Refill(Row);
    return true;
}

void TScenarioSheet::RemoveStep() {
    const int Row = SelectedRow();
    if (Row < 0)
        return;
    FScenario.Steps.erase(FScenario.Steps.begin() + Row);
    // Selects the step that moved into the gap, or the new last one. Removing row 2 of three gives
    // min(2, 1) = 1; removing the only step gives min(0, -1) = -1, which clears the selection.
    Refill(std::min(Row, static_cast<int>(FScenario.Steps.size()) - 1));
}

void TScenarioSheet::MoveStep(int Offset) {
    const int Row = SelectedRow();
    const int Target = Row + Offset;
    // Row needs its own test: with no selection it is -1, and moving down would make Target 0,
    // which looks valid. The tests on Target stop the first step from moving up and the last from
    // moving down.
    if (Row < 0 || Target < 0 || Target >= static_cast<int>(FScenario.Steps.size()))
        return;
    std::swap(FScenario.Steps[static_cast<size_t>(Row)],
              FScenario.Steps[static_cast<size_t>(Target)]);
    // Selecting Target keeps the selection on the moved step, so repeated clicks carry the same
    // step further.
    Refill(Target);
}

void TScenarioSheet::ImportTraceClick() {
    const QString Path =
        QFileDialog::getOpenFileName(this, tr("Import Trace"), {},
                                     tr("Traces (*.csv *.up *.down *.txt *.trace);;All files (*)"));
    // The path is empty when the file dialog was cancelled.
    if (!Path.isEmpty())
        ImportTraceFile(Path);
}

bool TScenarioSheet::ImportTraceFile(const QString& Path) {
    if (!FImportTrace)
        return false;
    try {
        // The reader returns a whole scenario before SetScenario is entered, so a reader that
        // raises has not touched the steps.
        SetScenario(FImportTrace(Path));
    } catch (const std::exception& Error) {
        ShowError(QFileInfo(Path).fileName() + QStringLiteral(": ") +
                  QString::fromStdString(Error.what()));
        return false;
    }
    return true;
}

void TScenarioSheet::UpdateButtons() {
    const int Row = SelectedRow();
    // With no steps Last is -1, and so is Row, which leaves the four step buttons below disabled.
    const int Last = static_cast<int>(FScenario.Steps.size()) - 1;
    btEditStep->setEnabled(Row >= 0);
    btRemoveStep->setEnabled(Row >= 0);
    btStepUp->setEnabled(Row > 0);
    btStepDown->setEnabled(Row >= 0 && Row < Last);
    const bool Playing = FStatus.State == psPlaying;
    const bool Paused = FStatus.State == psPaused;
    // Play also resumes a paused play, so while paused it stays enabled even if the table has been
    // emptied since.
    btPlay->setEnabled(FCanPlay && !Playing && (Paused || !FScenario.Empty()));
    btPause->setEnabled(Playing);
    btStop->setEnabled(Playing || Paused);
}

#pragma once
// The scenario editor: a table of steps with the buttons that add, edit, remove
// and move them, the Loop box, the import of a trace file, and Play, Pause
// and Stop. The sheet holds the scenario being edited and shows the play's
// state that it is told; playing is its owner's, who hears the buttons
// through the signals.
#include "scenario/Scenario.h"
#include "scenario/ScenarioPlayer.h"

#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QPushButton;
class QTableWidget;

class TScenarioSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TScenarioSheet)
public:
    // Reads a trace file into a scenario; raises std::exception with the
    // text to show.
    using TImportTrace = std::function<TScenario(const QString& Path)>;

    explicit TScenarioSheet(QWidget* Parent = nullptr);

    TScenario Scenario() const { return FScenario; }
    void SetScenario(const TScenario& Scenario);
    // Without a reader the import button stays hidden.
    void SetImportTrace(TImportTrace Import);
    // The steps read from Path replace the table's; a failure is shown and
    // the table stays as it was. True when the steps were replaced.
    bool ImportTraceFile(const QString& Path);
    // Play is offered only while CanPlay (a simulation runs).
    void SetCanPlay(bool CanPlay);
    // Marks the step in force and sets what the buttons offer.
    void ShowStatus(const TScenarioPlayerStatus& Status);

    // The step editor on the selected row; false when cancelled or no row.
    bool EditStep();
    bool AddStep();
    void RemoveStep();
    void MoveStep(int Offset);

signals:
    void PlayClicked();
    void PauseClicked();
    void StopClicked();

private:
    void Refill(int SelectRow);
    int SelectedRow() const;
    void UpdateButtons();
    void ImportTraceClick();

    TScenario FScenario;
    TImportTrace FImportTrace;
    TScenarioPlayerStatus FStatus;
    bool FCanPlay = false;

    QTableWidget* tblSteps;
    QPushButton* btAddStep;
    QPushButton* btEditStep;
    QPushButton* btRemoveStep;
    QPushButton* btStepUp;
    QPushButton* btStepDown;
    QCheckBox* cbLoop;
    QPushButton* btImportTrace;
    QPushButton* btPlay;
    QPushButton* btPause;
    QPushButton* btStop;
};

#pragma once
// Maintains the table of named transfer rates in place: every change reaches
// the caller's table at once and stays when the dialog closes. The
// "Unlimited" row can be neither edited nor removed, so the table always
// keeps one. After each change the table is sorted again and the changed row
// stays selected wherever it moved.
#include "rules/ShapingRate.h"

#include <QDialog>

class QAction;
class QMenu;
class QPushButton;
class QTreeView;
class TRatesModel;

class TfmRates final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfmRates)
public:
    TfmRates(TShapingRateTable& Table, QWidget* Parent = nullptr);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void CreateActions();
    QWidget* CreateButtons();
    void acNewExecute();
    void acEditExecute();
    void acRemoveExecute();
    // Sorts the table, shows it again and selects the row equal to Selected.
    void Refresh(const TShapingRate* Selected = nullptr);
    // The first row with the same name and limits, or -1.
    int FindRow(const TShapingRate& Rate) const;
    // -1 when no row of the table is selected.
    int SelectedRow() const;
    void UpdateWidgets();

    TShapingRateTable& FTable;
    TRatesModel* FModel;
    QTreeView* lvRates;
    QPushButton* btNew;
    QPushButton* btEdit;
    QPushButton* btRemove;
    QMenu* pmRates;
    QAction* acNew;
    QAction* acEdit;
    QAction* acRemove;
};

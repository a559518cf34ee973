/*
 * Edits a table of transfer rates through a sorted list. There is no OK or Cancel: each accepted
 * change goes into FTable at once. Buttons, context menu and double click all trigger the same
 * three actions, which hold the actual work. After a change Refresh sorts the table, resets the
 * model and finds the affected rate again by its contents, because row numbers do not survive
 * sorting. UpdateWidgets then allows Edit and Remove only for a selected rate that is not
 * unlimited.
 */
#include "ui/Rates.h"

#include "gui/Common.h"
#include "ui/MainViewWidgets.h"
#include "ui/RatesEdit.h"
#include "ui/RatesModel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A name in single quotes, its own single quotes doubled, as the question
// about removing it quotes it.
QString Quoted(const QString& Name) {
    // Works on a copy, since replace changes the string it is called on. The name Bob's comes out
    // as 'Bob''s'.
    return QLatin1Char('\'') + QString(Name).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// The caption is taken once and only the click is forwarded. The action's enabled state does not
// reach the button, which is why UpdateWidgets sets both.
QPushButton* ActionButton(const char* Name, QAction* Action) {
    auto* Button = Named<QPushButton>(Name, Action->text());
    QObject::connect(Button, &QPushButton::clicked, Action, &QAction::trigger);
    return Button;
}

} // namespace

TfmRates::TfmRates(TShapingRateTable& Table, QWidget* Parent) : QDialog(Parent), FTable(Table) {
    setObjectName(QStringLiteral("fmRates"));
    setWindowTitle(tr("Customise Transfer Rates"));
    // Comes first: the context menu and CreateButtons both need the actions to exist.
    CreateActions();
    FModel = new TRatesModel(FTable, this);
    lvRates = Named<QTreeView>("lvRates");
    lvRates->setModel(FModel);
    lvRates->setRootIsDecorated(false);
    lvRates->setItemsExpandable(false);
    lvRates->setUniformRowHeights(true);
    lvRates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvRates->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvRates->setSelectionMode(QAbstractItemView::SingleSelection);
    lvRates->setContextMenuPolicy(Qt::CustomContextMenu);
    lvRates->header()->setStretchLastSection(false);
    lvRates->header()->setSectionsMovable(false);
    lvRates->setColumnWidth(0, ScaleForDpi(222));
    lvRates->setColumnWidth(1, ScaleForDpi(154));
    pmRates = Named<QMenu>("pmRates", this);
    pmRates->addActions({acNew, acEdit, acRemove});

    auto* Layout = new QHBoxLayout(this);
    const int Border = ScaleForDpi(10);
    Layout->setContentsMargins(Border, Border, Border, Border);
    Layout->addWidget(lvRates, 1);
    Layout->addWidget(CreateButtons());
    setFixedSize(ScaleForDpi(524), ScaleForDpi(441));

    // A double click on the unlimited rate does nothing, because its Edit action is disabled.
    connect(lvRates, &QTreeView::doubleClicked, this, [this] {
        if (acEdit->isEnabled())
            acEdit->trigger();
    });
    // A scroll area reports this position relative to its viewport, so the viewport has to do the
    // mapping; the view itself would be off by the header's height.
    connect(lvRates, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { pmRates->popup(lvRates->viewport()->mapToGlobal(At)); });
    // Possible only after setModel, which gives the view the selection model that is connected
    // here.
    connect(lvRates->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfmRates::UpdateWidgets);
    UpdateWidgets();
}

void TfmRates::CreateActions() {
    acNew = Named<QAction>("acNew", tr("New..."), this);
    acEdit = Named<QAction>("acEdit", tr("Edit..."), this);
    acRemove = Named<QAction>("acRemove", tr("Remove"), this);
    connect(acNew, &QAction::triggered, this, &TfmRates::acNewExecute);
    connect(acEdit, &QAction::triggered, this, &TfmRates::acEditExecute);
    connect(acRemove, &QAction::triggered, this, &TfmRates::acRemoveExecute);
}

QWidget* TfmRates::CreateButtons() {
    auto* Buttons = new QWidget;
    auto* Layout = new QVBoxLayout(Buttons);
    Layout->setContentsMargins(ScaleForDpi(4), 0, 0, 0);
    btNew = ActionButton("btNew", acNew);
    btEdit = ActionButton("btEdit", acEdit);
    btRemove = ActionButton("btRemove", acRemove);
    for (QPushButton* Button : {btNew, btEdit, btRemove}) {
        Button->setMinimumWidth(ScaleForDpi(100));
        // Enter in the list would otherwise press whichever button had the
        // focus last.
        Button->setAutoDefault(false);
        Layout->addWidget(Button);
    }
    Layout->addStretch();
    return Buttons;
}

// The table is sorted and read again on each showing, so changes made while the dialog was hidden
// appear, and the selected rate stays selected if it can still be found.
void TfmRates::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    const int Row = SelectedRow();
    if (Row < 0) {
        Refresh();
        return;
    }
    // A copy, because Refresh sorts the table and a reference would then name whichever rate
    // landed in that row.
    const TShapingRate Selected = FTable[static_cast<size_t>(Row)];
    Refresh(&Selected);
}

void TfmRates::acNewExecute() {
    TfmRatesEdit Editor(tr("New"), {}, {}, this);
    if (Editor.exec() != QDialog::Accepted)
        return;
    FTable.push_back(Editor.Rate());
    // The pointer leads into the editor, not into the table, so sorting cannot disturb it; the
    // editor lives until this call is over.
    Refresh(&Editor.Rate());
}

void TfmRates::acEditExecute() {
    const int Row = SelectedRow();
    if (Row < 0 || FTable[static_cast<size_t>(Row)].IsUnlimited())
        return;
    // Copied as the key for FindRow, since the row number may be out of date once the editor
    // closes.
    const TShapingRate Original = FTable[static_cast<size_t>(Row)];
    TfmRatesEdit Editor(tr("Edit"), QString::fromStdString(Original.Name),
                        QString::fromStdString(Original.RateText()), this);
    if (Editor.exec() != QDialog::Accepted)
        return;
    // A profile loaded while the editor was open may have moved or dropped the
    // row; the edit is kept either way.
    const int Current = FindRow(Original);
    if (Current >= 0)
        FTable[static_cast<size_t>(Current)] = Editor.Rate();
    else
        FTable.push_back(Editor.Rate());
    Refresh(&Editor.Rate());
}

void TfmRates::acRemoveExecute() {
    const int Row = SelectedRow();
    if (Row < 0 || FTable[static_cast<size_t>(Row)].IsUnlimited())
        return;
    const TShapingRate Original = FTable[static_cast<size_t>(Row)];
    if (!AskYesNo(tr("Remove %1 ?").arg(Quoted(QString::fromStdString(Original.Name)))))
        return;
    // The question leaves time for the table to change, so the rate is looked up again. If it has
    // gone nothing is erased, but the list is still refreshed.
    const int Current = FindRow(Original);
    if (Current >= 0)
        FTable.erase(FTable.begin() + Current);
    Refresh();
}

// The order matters: the model must be reset on the sorted table, and the row searched for only
// after both. Selected must not point into FTable, whose elements Sort moves. Null, or a rate that
// is not found, selects no row.
void TfmRates::Refresh(const TShapingRate* Selected) {
    FTable.Sort();
    FModel->Reset();
    const int Row = Selected ? FindRow(*Selected) : -1;
    if (Row >= 0)
        lvRates->setCurrentIndex(FModel->index(Row, 0));
    // Called directly because a model reset drops the selection without sending selectionChanged.
    UpdateWidgets();
}

// Name and both rates must match, so a rate that shares only its name is passed over. Of identical
// entries the first is returned, and -1 means none.
int TfmRates::FindRow(const TShapingRate& Rate) const {
    for (size_t Row = 0; Row < FTable.size(); ++Row) {
        const TShapingRate& Candidate = FTable[Row];
        if (Candidate.Name == Rate.Name && Candidate.RateIn == Rate.RateIn &&
            Candidate.RateOut == Rate.RateOut)
            return static_cast<int>(Row);
    }
    return -1;
}

int TfmRates::SelectedRow() const {
    const QModelIndexList Rows = lvRates->selectionModel()->selectedRows();
    // The view may still show rows of a table that has since become shorter. Callers index FTable
    // with any result that is not negative, so such a row counts as no selection.
    if (Rows.isEmpty() || Rows.constFirst().row() >= static_cast<int>(FTable.size()))
        return -1;
    return Rows.constFirst().row();
}

// Needs both the actions and the buttons, so the constructor calls it last. New is left out
// because it depends on no selection.
void TfmRates::UpdateWidgets() {
    const int Row = SelectedRow();
    const bool CanChange = Row >= 0 && !FTable[static_cast<size_t>(Row)].IsUnlimited();
    acEdit->setEnabled(CanChange);
    acRemove->setEnabled(CanChange);
    btEdit->setEnabled(CanChange);
    btRemove->setEnabled(CanChange);
}

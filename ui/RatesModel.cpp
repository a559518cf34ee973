/*
 * Answers the view straight from the owner's table and keeps no copy of its rows. The table is
 * held by reference and must outlive the model. Nothing here notices a change, so the owner has to
 * call Reset after each one.
 */
#include "ui/RatesModel.h"

#include "rules/ShapingRate.h"

#include <QCoreApplication>

TRatesModel::TRatesModel(const TShapingRateTable& Table, QObject* Parent)
    : QAbstractTableModel(Parent), FTable(Table) {}

void TRatesModel::Reset() {
    // With no data of its own to change, the empty pair is enough: views drop their old indexes
    // and selection and ask again.
    beginResetModel();
    endResetModel();
}

int TRatesModel::rowCount(const QModelIndex& Parent) const {
    // A valid parent is a cell, and the cells of a flat table have no children.
    return Parent.isValid() ? 0 : static_cast<int>(FTable.size());
}

int TRatesModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : 2;
}

QVariant TRatesModel::data(const QModelIndex& Index, int Role) const {
    if (Role != Qt::DisplayRole || !Index.isValid() || Index.row() >= rowCount())
        return {};
    const TShapingRate& Rate = FTable[static_cast<size_t>(Index.row())];
    return QString::fromStdString(Index.column() == 0 ? Rate.Name : Rate.DisplayText());
}

QVariant TRatesModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal)
        return {};
    // The class has no Q_OBJECT, so the translation context is named here.
    return Section == 0 ? QCoreApplication::translate("TfmRates", "Name")
                        : QCoreApplication::translate("TfmRates", "Speed Limit");
}

#pragma once
// A transfer-rate table seen as a two-column list: the name and the limits as
// shown to people. Rows are read from the table when the view asks, so the
// view always shows the table as it is after the last Reset.
#include <QAbstractTableModel>

class TShapingRateTable;

class TRatesModel final : public QAbstractTableModel {
    Q_DISABLE_COPY_MOVE(TRatesModel)
public:
    TRatesModel(const TShapingRateTable& Table, QObject* Parent);

    // Call after the table changed its rows or their order.
    void Reset();

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
    const TShapingRateTable& FTable;
};

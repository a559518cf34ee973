/*
 * Shows the compiled-in presets in a read-only list and keeps a copy of the one the user applies.
 * The dialog and its model each hold the presets in the same order, so a row number of the view is
 * also an index into FPresets. ApplyClick relies on that to fill FChosen before it closes the
 * dialog. PresetRateIndex and ApplyPresetImpairments turn a preset into a rate and profile
 * settings; the dialog calls neither, so accepting it changes no profile by itself.
 */
#include "ui/Presets.h"

#include "gui/Common.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Rows are produced when the list draws them, from the model's own copy of
// the presets: the list still draws while the dialog is destroyed, after the
// dialog's own members are gone.
class TPresetModel final : public QAbstractTableModel {
public:
    TPresetModel(const std::vector<TPresetItem>& Presets, const std::array<QIcon, 3>& KindIcons,
                 QObject* Parent)
        : QAbstractTableModel(Parent), FPresets(Presets), FKindIcons(KindIcons) {}

    // A valid parent is a row, and rows have no children. Without the 0 the tree view would find
    // the whole list again beneath each row.
    int rowCount(const QModelIndex& Parent) const override {
        return Parent.isValid() ? 0 : static_cast<int>(FPresets.size());
    }
    int columnCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
    // Constant for the model's lifetime, so the model never has to announce a change of rows to
    // the view.
    const std::vector<TPresetItem> FPresets;
    const std::array<QIcon, 3> FKindIcons;
};

// The icon is answered before the text because it has its own role; other roles get an empty
// value, which leaves the view's defaults in place. Both lookups use at(), so a row outside the
// list or a Kind above 2 throws instead of reading past the end.
QVariant TPresetModel::data(const QModelIndex& Index, int Role) const {
    const TPresetItem& Item = FPresets.at(Index.row());
    if (Role == Qt::DecorationRole && Index.column() == 0)
        return FKindIcons.at(Item.Kind);
    if (Role != Qt::DisplayRole)
        return {};
    switch (Index.column()) {
    case 0:
        return Item.Name;
    case 1:
        return QString::fromStdString(FormatBitRate(Item.SpeedIn));
    case 2:
        return QString::fromStdString(FormatBitRate(Item.SpeedOut));
    case 3:
        return QString::number(Item.LatencyMs);
    // Column 4, the last that columnCount admits.
    default:
        return QString::number(Item.LossPercent);
    }
}

// Captions is indexed without a check, so it must hold as many entries as columnCount reports: a
// sixth column needs a sixth caption.
QVariant TPresetModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    static const char* const Captions[] = {"Preset Name", "Speed Limit In", "Speed Limit Out",
                                           "Latency, ms", "Loss, %"};
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return {};
    return QString::fromLatin1(Captions[Section]);
}

} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// Each entry follows the field order of TPresetItem: the first one is kind 0 with 850000 in,
// 420000 out, 90 ms latency and no loss.
const std::vector<TPresetItem>& BuiltInPresets() {
    static const std::vector<TPresetItem> Presets = {
        {0, QStringLiteral("3G, good signal"), 850000, 420000, 90, 0},
        {0, QStringLiteral("3G, average quality"), 780000, 330000, 100, 0},
        {0, QStringLiteral("3G, lossy conditions"), 780000, 330000, 100, 1},
        {1, QStringLiteral("Edge, good signal"), 250000, 200000, 360, 0},
        {1, QStringLiteral("Edge, average quality"), 240000, 200000, 420, 0},
        {1, QStringLiteral("Edge, lossy conditions"), 240000, 200000, 420, 1},
        {2, QStringLiteral("WiFi, good signal"), 45000000, 40000000, 0, 0},
        {2, QStringLiteral("WiFi, average quality"), 40000000, 33000000, 0, 0},
        {2, QStringLiteral("WiFi, lossy conditions"), 40000000, 33000000, 0, 1},
    };
    return Presets;
}

int PresetRateIndex(TShapingRateTable& Table, const TPresetItem& Preset) {
    const std::string Name = Preset.Name.toStdString();
    const int Index = Table.IndexOfName(Name);
    if (Index >= 0)
        return Index;
    // Appending leaves the indexes of the existing rates alone, and the new rate is the last: in a
    // table that held 6 rates it gets index 6. For the first preset the text is "850000:420000".
    // The index holds only until the table is next sorted or shortened.
    Table.emplace_back(Name,
                       std::to_string(Preset.SpeedIn) + ':' + std::to_string(Preset.SpeedOut));
    return static_cast<int>(Table.size()) - 1;
}

// Every field is written even when the impairment ends up disabled, so nothing of an earlier
// setting survives. Equal ends make the delay range a single value: 90 gives 90 to 90. Loss is
// converted from percent to tenths, so 1 becomes 10.
void ApplyPresetImpairments(const TPresetItem& Preset, TProfileLatency& Latency,
                            TProfileLoss& Loss) {
    Latency.Enabled = Preset.LatencyMs != 0;
    Latency.Type = 0;
    Latency.DelayFrom = Preset.LatencyMs;
    Latency.DelayTo = Preset.LatencyMs;
    Latency.Impact = 100;
    Loss.Enabled = Preset.LossPercent != 0;
    Loss.Type = 0;
    Loss.Impact = Preset.LossPercent * 10;
}

// The list and buttons are created without a parent; adding them to the dialog's layout gives them
// one, and with it an owner.
TfmPresets::TfmPresets(const std::array<QIcon, 3>& KindIcons, QWidget* Parent)
    : QDialog(Parent), lvPreset(new QTreeView) {
    setWindowTitle(QStringLiteral("Preset Parameters"));
    lvPreset->setObjectName(QStringLiteral("lvPreset"));
    lvPreset->setRootIsDecorated(false);
    lvPreset->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPreset->setSelectionMode(QAbstractItemView::SingleSelection);
    lvPreset->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvPreset->setUniformRowHeights(true);
    auto* btApply = new QPushButton(QStringLiteral("Apply"));
    btApply->setObjectName(QStringLiteral("btApply"));
    btApply->setDefault(true);
    auto* btCancel = new QPushButton(QStringLiteral("Cancel"));
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(btApply);
    Buttons->addWidget(btCancel);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(lvPreset);
    Layout->addLayout(Buttons);
    connect(btApply, &QPushButton::clicked, this, &TfmPresets::ApplyClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The signal's index is dropped: ApplyClick goes by the selection, so a double click and the
    // Apply button take the same path.
    connect(lvPreset, &QTreeView::doubleClicked, this, &TfmPresets::ApplyClick);
    FillPresets(KindIcons);
    setFixedSize(ScaleForDpi(560), ScaleForDpi(300));
}

void TfmPresets::FillPresets(const std::array<QIcon, 3>& KindIcons) {
    FPresets = BuiltInPresets();
    // The model belongs to the view and carries its own copy of the presets, so it does not depend
    // on FPresets after this call.
    lvPreset->setModel(new TPresetModel(FPresets, KindIcons, lvPreset));
    lvPreset->header()->setStretchLastSection(false);
    // Must follow setModel, since the header has no sections to configure before that. The name
    // column takes the spare width and the four number columns fit their contents.
    lvPreset->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int Column = 1; Column < 5; ++Column)
        lvPreset->header()->setSectionResizeMode(Column, QHeaderView::ResizeToContents);
}

void TfmPresets::ApplyClick() {
    const QModelIndexList Rows = lvPreset->selectionModel()->selectedRows();
    // With nothing selected the dialog stays open, so an accepted dialog has always been through
    // the assignment to FChosen below.
    if (Rows.isEmpty()) {
        ShowInfo(QStringLiteral("Please select a preset configuration"));
        return;
    }
    // Copied before accept, so that Chosen is already right when the caller learns of the
    // acceptance.
    FChosen = FPresets.at(Rows.first().row());
    accept();
}

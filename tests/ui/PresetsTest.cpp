// Choosing a preset: the dialog, and what the choice changes.
#include "ui/Presets.h"

#include "tests/support/MessageLog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Tests a preset choice in two halves: the rate entry and impairment values that it writes into
// records the caller owns, and the dialog that reports the chosen row. The first tests look a
// preset up by name, hand it to PresetRateIndex or ApplyPresetImpairments and read the changed
// table or records. The dialog tests select a row through the view, end the dialog by a button or
// a signal, then read result() and Chosen(). The lookup throws on an unknown name, so a misspelt
// preset fails its test at once.
const TPresetItem& Preset(const char* Name) {
    for (const TPresetItem& Item : BuiltInPresets())
        if (Item.Name == QLatin1String(Name))
            return Item;
    throw std::logic_error(Name);
}

TEST(Presets, WifiGoodSignalAddsItsRateAndSwitchesImpairmentsOff) {
    TShapingRateTable Table;
    FillDefaultRates(Table);
    const size_t Before = Table.size();
    TProfileLatency Latency{.Enabled = true,
                            .Type = 1,
                            .DelayFrom = 100,
                            .DelayTo = 500,
                            .Impact = 30,
                            .Correlation = 5};
    // Loss and latency start enabled with values unlike the expected ones, so a reset that did not
    // happen would show.
    TProfileLoss Loss{.Enabled = true, .Impact = 55, .Type = 1, .BurstLo = 2, .BurstHi = 3};
    const TPresetItem& Wifi = Preset("WiFi, good signal");
    const int Index = PresetRateIndex(Table, Wifi);
    ApplyPresetImpairments(Wifi, Latency, Loss);
    // Counting from the earlier size shows that one entry was added, whatever number of defaults
    // the table has.
    ASSERT_EQ(Table.size(), Before + 1);
    EXPECT_EQ(Table[Index].Name, "WiFi, good signal");
    EXPECT_EQ(std::tie(Table[Index].RateIn, Table[Index].RateOut),
              std::make_tuple(45000000, 40000000));
    EXPECT_FALSE(Latency.Enabled);
    // Impact goes to 100 while the type and both delays go to 0.
    EXPECT_EQ(std::tie(Latency.Type, Latency.DelayFrom, Latency.DelayTo, Latency.Impact),
              std::make_tuple(0, 0, 0, 100));
    EXPECT_FALSE(Loss.Enabled);
    EXPECT_EQ(Loss.Type, 0);
    // The upper burst bound keeps the 3 it had: switching loss off resets the type but not this
    // value.
    EXPECT_EQ(Loss.BurstHi, 3);
}

TEST(Presets, RateIsAddedOnceAndAnExistingOneIsUsedAsItIs) {
    TShapingRateTable Table;
    const TPresetItem& Good3G = Preset("3G, good signal");
    EXPECT_EQ(PresetRateIndex(Table, Good3G), 0);
    EXPECT_EQ(PresetRateIndex(Table, Good3G), 0);
    EXPECT_EQ(Table.size(), 1u);
    EXPECT_EQ(Table[0].RateText(), "850000:420000");
    // The limits change and the name stays. The next lookup still gives index 0 and leaves "99000"
    // alone, so a rate the user has edited is not overwritten by the preset.
    Table[0].SetRateText("99000");
    EXPECT_EQ(PresetRateIndex(Table, Good3G), 0);
    EXPECT_EQ(Table[0].RateText(), "99000");
}

TEST(Presets, LossyPresetLosesOnePercentAtTheDefaultResolution) {
    TProfileLatency Latency;
    TProfileLoss Loss;
    ApplyPresetImpairments(Preset("Edge, lossy conditions"), Latency, Loss);
    EXPECT_TRUE(Latency.Enabled);
    EXPECT_EQ(std::tie(Latency.DelayFrom, Latency.DelayTo), std::make_tuple(420, 420));
    EXPECT_TRUE(Loss.Enabled);
    // An impact of 10 stands for one percent here, so one unit is a tenth of a percent.
    EXPECT_EQ(Loss.Impact, 10);
}

class PresetDialog : public testing::Test {
protected:
    TfmPresets Dialog{{QIcon(), QIcon(), QIcon()}};
    TMessageLog Log;

    QPushButton* Button(const char* Name) { return Dialog.findChild<QPushButton*>(Name); }
    void Select(int Row) {
        QTreeView* List = Dialog.PresetList();
        List->setCurrentIndex(List->model()->index(Row, 0));
    }
};

TEST_F(PresetDialog, ListsNinePresetsWithFormattedSpeeds) {
    const QAbstractItemModel* Model = Dialog.PresetList()->model();
    ASSERT_EQ(Model->rowCount(), 9);
    EXPECT_EQ(Model->headerData(3, Qt::Horizontal).toString(), "Latency, ms");
    EXPECT_EQ(Model->index(0, 1).data().toString(), "850 kbit/s");
    EXPECT_EQ(Model->index(6, 1).data().toString(), "45.0 Mbit/s");
    EXPECT_EQ(Model->index(5, 4).data().toString(), "1");
    EXPECT_EQ(Dialog.windowTitle(), "Preset Parameters");
}

TEST_F(PresetDialog, ApplyWithoutSelectionAsksForOne) {
    Dialog.show();
    Button("btApply")->click();
    EXPECT_EQ(Log.Infos, QStringList{"Please select a preset configuration"});
    EXPECT_TRUE(Dialog.isVisible());
    // QDialog::Rejected is also 0, so only the visibility check above tells an open dialog from a
    // cancelled one.
    EXPECT_EQ(Dialog.result(), 0);
}

TEST_F(PresetDialog, ApplyAndDoubleClickChooseTheSelectedRow) {
    Select(4);
    Button("btApply")->click();
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Dialog.Chosen().Name, "Edge, average quality");

    TfmPresets Other({QIcon(), QIcon(), QIcon()});
    QTreeView* List = Other.PresetList();
    Other.show();
    const QModelIndex Row = List->model()->index(7, 0);
    List->setCurrentIndex(Row);
    emit List->doubleClicked(Row);
    EXPECT_EQ(Other.result(), QDialog::Accepted);
    EXPECT_EQ(Other.Chosen().Name, "WiFi, average quality");
}

TEST_F(PresetDialog, CancelChoosesNothing) {
    Dialog.show();
    // With a row selected, an empty choice proves that cancelling ignores the selection.
    Select(2);
    Button("btCancel")->click();
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(Dialog.Chosen().Name.isEmpty());
}

} // namespace

// The bridging dialog driven as a user drives it: the stored adapters are
// chosen again by their driver names, OK is refused until both adapters are
// chosen and both are Ethernet, whether or not bridging is switched on, and
// what is accepted is the two driver names and the switch.
#include "engine/AdapterList.h"
#include "engine/BridgeSettings.h"
#include "tests/ui/FormHarness.h"
#include "ui/Bridging.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row of the made-up adapter list; its position in the vector is the index that the tests
// choose by.
struct TListedAdapter {
    const char* Name;
    uint32_t Medium;
};

// Lists adapters with the mediums a test gives them and does nothing else.
class TListedDriver final : public TPacketDriver {
public:
    explicit TListedDriver(std::vector<TListedAdapter> Adapters) : FAdapters(std::move(Adapters)) {}

    bool IsDriverLoaded() const override { return true; }
    bool GetTcpipBoundAdaptersInfo(TTcpAdapterList& List) override {
        // Starting from a zeroed list keeps every name terminated, as the copy below writes at
        // most AdapterNameSize - 1 bytes.
        List = {};
        for (const TListedAdapter& Adapter : FAdapters) {
            std::strncpy(List.Names[List.Count], Adapter.Name, AdapterNameSize - 1);
            // Handles count from 1, so no adapter gets the handle 0: eth0 has 1, eth1 has 2 and
            // wlan0 has 3.
            List.Handles[List.Count] = List.Count + 1;
            List.Medium[List.Count] = Adapter.Medium;
            ++List.Count;
        }
        return true;
    }
    bool ConvertWindows2000AdapterName(const char*, char*, uint32_t) const override {
        return false;
    }
    // From here on every call that would touch packets or adapter modes reports failure; the
    // dialog tests need the list alone.
    bool SetPacketEvent(THandle, TEvent*) override { return false; }
    bool GetHwPacketFilter(THandle, uint32_t&) override { return false; }
    bool SetHwPacketFilter(THandle, uint32_t) override { return false; }
    bool SetAdapterMode(const TAdapterMode&) override { return false; }
    bool ReadPackets(TEtherMultiRequest&) override { return false; }
    bool SendPacketsToAdapter(TEtherMultiRequest&) override { return false; }
    bool SendPacketsToMstcp(TEtherMultiRequest&) override { return false; }
    bool FlushAdapterPacketQueue(THandle) override { return false; }

private:
    std::vector<TListedAdapter> FAdapters;
};

// Medium 0 is 802.3; 9 stands for a wireless adapter.
const std::vector<TListedAdapter> Adapters = {{"eth0", 0}, {"eth1", 0}, {"wlan0", 9}};

// Builds settings as if they had been saved earlier. strncpy fills the rest of each field with
// zeros, but it would leave a name as long as the field without a terminator, so names passed here
// must be shorter than AdapterNameSize. An empty name stands for no adapter chosen.
TBridgeSettings Stored(bool Enabled, const char* A, const char* B) {
    TBridgeSettings Bridge;
    Bridge.Enabled = Enabled;
    std::strncpy(Bridge.AdapterA, A, AdapterNameSize);
    std::strncpy(Bridge.AdapterB, B, AdapterNameSize);
    return Bridge;
}

class BridgingDialogTest : public ::testing::Test {
protected:
    // The list is filled once per test, and every dialog the test opens is built from it.
    void SetUp() override { List.Fill(Driver); }

    // Replaces the dialog of the previous case, so widget pointers taken from Get are stale after
    // the next call.
    void Open(const TBridgeSettings& Bridge) {
        Dialog = std::make_unique<TfmBridging>(List, Bridge);
        Dialog->show();
    }
    template <typename T> T* Get(const char* Name) { return Child<T>(*Dialog, Name); }
    // Chooses an adapter the way the drop-down list does; -1 chooses none.
    void Choose(const char* Combo, int Index) { Get<QComboBox>(Combo)->setCurrentIndex(Index); }

    TMessageRecorder Messages;
    TListedDriver Driver{Adapters};
    TAdapterList List;
    // Declared last and so destroyed first, while the list it was built from still exists.
    std::unique_ptr<TfmBridging> Dialog;
};

TEST_F(BridgingDialogTest, TheStoredAdaptersAreChosenAgainByTheirDriverNames) {
    struct TCase {
        TBridgeSettings Bridge;
        // The expected positions in the two drop-down lists, -1 where the stored name finds no
        // adapter.
        int A, B;
    };
    // The last row tries names close to eth0: "eth" is a part of it and "eth00" extends it, and
    // neither may match. The first two rows show that the sides are looked up independently and
    // that a wireless adapter is chosen again as well, although OK would refuse it.
    const TCase Cases[] = {
        {Stored(true, "eth1", "eth0"), 1, 0},    {Stored(false, "eth0", "wlan0"), 0, 2},
        {Stored(true, "gone0", "ETH1"), -1, -1}, // letter case counts
        {Stored(false, "", ""), -1, -1},         {Stored(false, "eth", "eth00"), -1, -1},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Bridge.AdapterA) + " " + Case.Bridge.AdapterB);
        Open(Case.Bridge);
        EXPECT_EQ(Dialog->windowTitle(), "Ethernet Bridge");
        auto* A = Get<QComboBox>("cmbAdapterA");
        ASSERT_EQ(A->count(), 3);
        EXPECT_EQ(A->itemText(2), "wlan0");
        EXPECT_EQ(A->currentIndex(), Case.A);
        EXPECT_EQ(Get<QComboBox>("cmbAdapterB")->currentIndex(), Case.B);
        EXPECT_EQ(Get<QCheckBox>("cbEnableBridge")->isChecked(), Case.Bridge.Enabled);
    }
}

TEST_F(BridgingDialogTest, OkIsRefusedUntilBothAdaptersAreChosenEthernetAdapters) {
    struct TCase {
        bool Enabled;
        int A, B;
        const char* Message;
    };
    // Index 2 is the wireless adapter. The last row has two faults at once, a wireless adapter on
    // one side and none on the other, and fixes which is reported: the missing adapter comes
    // first.
    const TCase Cases[] = {
        {false, -1, -1, "Both adapters must be specified"},
        {true, -1, -1, "Both adapters must be specified"},
        {true, 0, -1, "Both adapters must be specified"},
        {false, -1, 1, "Both adapters must be specified"},
        {true, 0, 2, "Both adapters must be Ethernet (802.3) adapters"},
        {false, 2, 1, "Both adapters must be Ethernet (802.3) adapters"},
        {true, 2, -1, "Both adapters must be specified"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Enabled << " " << Case.A << " " << Case.B);
        // The recorder serves all cases, so it is emptied here for the count of one message below
        // to hold for each.
        Messages.Messages.clear();
        Open(Stored(Case.Enabled, "", ""));
        Choose("cmbAdapterA", Case.A);
        Choose("cmbAdapterB", Case.B);
        QTest::mouseClick(Get<QPushButton>("btOK"), Qt::LeftButton);
        EXPECT_TRUE(Dialog->isVisible());
        // Zero is also the value of QDialog::Rejected; together with the dialog still being
        // visible it shows that OK was not accepted.
        EXPECT_EQ(Dialog->result(), 0);
        ASSERT_EQ(Messages.Messages.size(), 1u);
        EXPECT_EQ(Messages.Messages[0].Kind, mkError);
        EXPECT_EQ(Messages.Messages[0].Text, Case.Message);
        EXPECT_EQ(Get<QComboBox>("cmbAdapterA")->currentIndex(), Case.A) << "entries unchanged";
        EXPECT_EQ(Get<QComboBox>("cmbAdapterB")->currentIndex(), Case.B);
    }
}

TEST_F(BridgingDialogTest, OkTakesBothDriverNamesAndTheSwitch) {
    struct TCase {
        bool Enabled;
        int A, B;
        const char* NameA;
        const char* NameB;
    };
    const TCase Cases[] = {
        {true, 0, 1, "eth0", "eth1"},
        {false, 1, 0, "eth1", "eth0"},
        {true, 1, 1, "eth1", "eth1"}, // one adapter twice is the start's to refuse
    };
    for (const TCase& Case : Cases) {
        // Opens with the opposite switch and with adapters that no case expects, so a dialog that
        // merely handed back its stored settings would fail. The click below then turns the switch
        // to the wanted value: for the first case it opens unchecked and ends checked.
        Open(Stored(!Case.Enabled, "wlan0", "wlan0"));
        Choose("cmbAdapterA", Case.A);
        Choose("cmbAdapterB", Case.B);
        QTest::mouseClick(Get<QCheckBox>("cbEnableBridge"), Qt::LeftButton);
        // Enter anywhere presses OK.
        QTest::keyClick(Get<QComboBox>("cmbAdapterB"), Qt::Key_Return);
        EXPECT_FALSE(Dialog->isVisible());
        EXPECT_EQ(Dialog->result(), QDialog::Accepted);
        const TBridgeSettings Bridge = Dialog->Bridge();
        EXPECT_EQ(Bridge.Enabled, Case.Enabled);
        EXPECT_STREQ(Bridge.AdapterA, Case.NameA);
        EXPECT_STREQ(Bridge.AdapterB, Case.NameB);
        // The whole field is the driver's: zero after the name.
        EXPECT_EQ(Bridge.AdapterA[AdapterNameSize - 1], 0);
    }
    // Checked once for all cases, including the one that names eth1 on both sides: the dialog
    // accepts it without a message.
    EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(BridgingDialogTest, EscapeCancels) {
    Open(Stored(false, "", ""));
    // The key goes to a drop-down list whose popup is closed, so Escape has to reach the dialog
    // from a child widget.
    QTest::keyClick(Get<QComboBox>("cmbAdapterA"), Qt::Key_Escape);
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(Messages.Messages.empty());
}

} // namespace

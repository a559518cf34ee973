// The MAC lookup dialog against a neighbour table of our own: a namespace
// whose link holds one permanent neighbour entry, the lookups running inside
// it. Also the filter dialog's "..." button handing the result to its side.
#include "ui/MacLookup.h"

#include "rules/GroupList.h"
#include "rules/TrafficFilter.h"
#include "tests/support/NetNs.h"
#include "tests/ui/DialogHarness.h"
#include "tests/ui/FormHarness.h"
#include "ui/DataModule.h"
#include "ui/EditFilter.h"
#include "ui/IPEdit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

namespace {

class MacLookup : public testing::Test {
protected:
    void SetUp() override {
        // Comes first because everything after it creates or changes network namespaces.
        LB_REQUIRE(NetNs::Available(), "needs root for network namespaces");
        Near = std::make_unique<NetNs::TNamespace>("lbmn");
        Far = std::make_unique<NetNs::TNamespace>("lbmf");
        Wire = std::make_unique<NetNs::TVeth>(*Near, *Far);
        const std::string Dev = " dev " + Wire->NameA;
        // The /24 puts both addresses looked up in these tests on the link itself, so no route is
        // needed.
        Near->Exec("ip addr add 10.78.1.1/24" + Dev);
        // A permanent entry neither expires nor gets probed, so nothing has to answer on the far
        // side.
        Near->Exec("ip neigh add 10.78.1.50 lladdr 02:00:00:00:00:5a nud permanent" + Dev);
    }

    // Returns nothing: the outcome is in the dialog's result and HWAddr(), or in Messages on
    // failure.
    void Lookup(TfmMacLookup& Dialog, const char* Addr) {
        Dialog.AddressEdit().SetEditAddr(TIPAddr::FromIPv4(StrToIPv4(Addr)));
        Child<QPushButton>(Dialog, "btnOk")->click();
    }

    TMessageRecorder Messages;
    TdmDefault Images;
    std::unique_ptr<NetNs::TNamespace> Near, Far;
    // Declared after the two namespaces it joins, so it is destroyed before them.
    std::unique_ptr<NetNs::TVeth> Wire;
};

TEST_F(MacLookup, FindsAPermanentNeighbour) {
    // Declared before the dialog, so the thread stays in the namespace for the dialog's whole life
    // and the click reads this neighbour table, not the machine's.
    const NetNs::TEnter Inside(*Near);
    TfmMacLookup Dialog(Images);
    ShowActive(Dialog);
    EXPECT_EQ(Dialog.windowTitle(), u"MAC Address Lookup");
    EXPECT_TRUE(HasFocusIn(&Dialog.AddressEdit()));
    Lookup(Dialog, "10.78.1.50");
    EXPECT_TRUE(Messages.Messages.empty());
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    // Twelve upper-case digits without separators, the form the filter dialog's fields also show.
    EXPECT_EQ(HWAddrToStr(Dialog.HWAddr()), "02000000005A");
}

TEST_F(MacLookup, UnknownAddressKeepsTheDialogOpen) {
    const NetNs::TEnter Inside(*Near);
    TfmMacLookup Dialog(Images);
    ShowActive(Dialog);
    // On the same subnet as the known neighbour but without an entry.
    Lookup(Dialog, "10.78.1.99");
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Kind, mkError);
    EXPECT_EQ(Messages.Messages[0].Text, u"Unable to convert the IP address to a MAC address");
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_NE(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Dialog.AddressEdit().Addr(), 0x0A4E0163u);
}

TEST_F(MacLookup, FilterButtonsWriteTheirOwnSide) {
    const NetNs::TEnter Inside(*Near);
    TfmEditFilter Filter(Images, TTrafficFilter{}, TGroupList{});
    ShowActive(Filter);
    Child<QComboBox>(Filter, "cmbProtocol")->setCurrentIndex(2);
    Child<QRadioButton>(Filter, "rbDstMacAddr")->click();
    // Has to be set up before the click, which opens the lookup as a modal dialog and comes back
    // only once that is closed.
    AnswerNextModal<TfmMacLookup>([this](TfmMacLookup& Dialog) { Lookup(Dialog, "10.78.1.50"); });
    Child<QPushButton>(Filter, "btDstMacLookup")->click();
    EXPECT_EQ(Child<QLineEdit>(Filter, "edDstMac")->text(), u"02000000005A");
    EXPECT_EQ(Child<QLineEdit>(Filter, "edSrcMac")->text(), u"000000000000");
    // A cancelled lookup must leave the field as it was, so the source side still reads zeros at
    // the end.
    AnswerNextModal<TfmMacLookup>([](TfmMacLookup& Dialog) { Dialog.reject(); });
    Child<QRadioButton>(Filter, "rbSrcMacAddr")->click();
    Child<QPushButton>(Filter, "btSrcMacLookup")->click();
    EXPECT_EQ(Child<QLineEdit>(Filter, "edSrcMac")->text(), u"000000000000");
}

} // namespace

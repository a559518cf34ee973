// The filter dialog writing the live filter: one round trip per address kind
// and port kind (saved as the controls say, shown again exactly as saved),
// the protocol list in both directions, which controls each protocol allows,
// and the main window's Setup Filter command.
#include "monitor/StatusBar.h"
#include "platform/MemoryDriver.h"
#include "tests/ui/FilterDialogHarness.h"
#include "ui/MacLookup.h"
#include "ui/MainView.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QListWidget>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <functional>

namespace {

// Works the filter dialog through its widgets and checks the record it leaves in Settings.Filter.
// FilterRoundTrip takes one table row at a time: Setup sets the controls, Ok saves, Expect
// inspects the result, and a second untouched pass shows that loading and saving agree. The plain
// FilterDialog tests open the dialog themselves and look at single behaviours, with Messages
// holding what the user would have been told. This forward declaration is needed because the
// fixture names the case type as its parameter while the case's Setup takes the fixture.
struct TRoundTripCase;

// The using-declarations make the helpers public: the Setup lambdas stand outside the class and
// could not call protected members.
class FilterRoundTrip : public FilterDialog, public testing::WithParamInterface<TRoundTripCase> {
public:
    using FilterDialog::AddPort;
    using FilterDialog::Check;
    using FilterDialog::Get;
    using FilterDialog::Protocol;
    using FilterDialog::Type;
    using FilterDialog::V4;
    using FilterDialog::V6;
};

struct TRoundTripCase {
    // Also becomes the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* What;
    // Runs with the dialog already open and must leave it in a state that OK accepts.
    std::function<void(FilterRoundTrip&)> Setup;
    // Gets the filter as saved by the first OK.
    std::function<void(const TTrafficFilter&)> Expect;
};

TIPAddr A4(const char* Text) {
    return TIPAddr::FromIPv4(StrToIPv4(Text));
}
TIPAddr A6(const char* Text) {
    return TIPAddr::FromIPv6(StrToIn6Addr(Text));
}
TIPAddrList ListOf(const TIPAddr& Addr) {
    TIPAddrList List;
    List.push_back(Addr);
    return List;
}

TEST_P(FilterRoundTrip, SavesAndShowsAgain) {
    // The order fixes the indexes that GroupsBothSides selects: "office" is 0 and "lab" is 1. Both
    // are added before Open so that the dialog can offer them.
    Groups.Add("office", ListOf(A4("10.1.1.1")));
    Groups.Add("lab", ListOf(A6("fd00::7")));
    Open();
    GetParam().Setup(*this);
    Ok();
    // A round trip should be silent; a refusal shows up here with its text, which says more than
    // the failed result below.
    for (const TShownMessage& Message : Messages.Messages)
        ADD_FAILURE() << Message.Text.toStdString();
    EXPECT_EQ(Dialog->result(), QDialog::Accepted);
    // A copy, because the second OK writes to Settings.Filter again.
    const TTrafficFilter Saved = Settings.Filter;
    GetParam().Expect(Saved);
    // Reopened and confirmed unchanged, the dialog writes the same record.
    Open();
    // No control is touched after reopening, so what is written here is exactly what the dialog
    // made of the saved record.
    Ok();
    EXPECT_EQ(Dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(Settings.Filter == Saved);
}

const TRoundTripCase RoundTrips[] = {
    {"LocalHostAndAnyPort",
     [](auto& T) {
         // Protocol takes a position in the list, not a TFilterProtocol value; position 4 is IPv4
         // TCP/UDP. ProtocolListMapsBothWays has the whole mapping.
         T.Protocol(4);
         T.Check("rbSrcLocalHost");
         T.Check("rbDstIpAny");
     },
     [](const TTrafficFilter& F) {
         EXPECT_EQ(F.Protocol, fpIPv4TCPUDP);
         EXPECT_EQ(F.Source.AddrKind, akLocalHost);
         EXPECT_EQ(F.Destination.AddrKind, akAnyIP);
         EXPECT_EQ(F.Source.PortKind, pkAny);
         EXPECT_TRUE(F.Source.Ports.empty());
     }},
    {"MacAndSinglePort",
     [](auto& T) {
         T.Protocol(2);
         T.Check("rbSrcMacAddr");
         T.Type("edSrcMac", "0019D2A3B4C5");
         T.Check("rbSrcPortSingle");
         T.Type("edSrcPortSingle", "8080");
     },
     [](const TTrafficFilter& F) {
         EXPECT_EQ(F.Source.AddrKind, akMAC);
         EXPECT_EQ(HWAddrToStr(F.Source.MacAddr), "0019D2A3B4C5");
         EXPECT_EQ(F.Source.PortKind, pkSingle);
         EXPECT_EQ(F.Source.Ports, std::vector<uint16_t>{8080});
     }},
    {"SingleIPv4AndPortRange",
     [](auto& T) {
         T.Protocol(3);
         T.Check("rbDstIpAddr");
         T.V4("edDstIPv4", "192.168.1.20");
         T.Check("rbDstPortRange");
         T.Type("leDstPortFrom", "1000");
         T.Type("leDstPortTo", "2000");
     },
     [](const TTrafficFilter& F) {
         EXPECT_EQ(F.Protocol, fpIPv4UDP);
         EXPECT_EQ(F.Destination.AddrKind, akSingleIP);
         EXPECT_EQ(F.Destination.Addr, A4("192.168.1.20"));
         EXPECT_EQ(F.Destination.PortKind, pkRange);
         // A range is stored as its two ends, so 1000 to 2000 gives two entries and not 1001.
         EXPECT_EQ(F.Destination.Ports, (std::vector<uint16_t>{1000, 2000}));
     }},
    {"IPv4RangeAndPortList",
     [](auto& T) {
         T.Protocol(2);
         T.Check("rbSrcIpRange");
         T.V4("edSrcIPv4", "10.0.0.1");
         T.V4("edSrcIPv4To", "10.0.0.10");
         T.Check("rbSrcPortList");
         T.AddPort("btSrcAddPort", "443");
         T.AddPort("btSrcAddPort", "80");
         // The second 443 is deliberate: the list keeps duplicates and the order of entry, giving
         // 443, 80, 443.
         T.AddPort("btSrcAddPort", "443");
     },
     [](const TTrafficFilter& F) {
         EXPECT_EQ(F.Source.AddrKind, akIPRange);
         EXPECT_EQ(F.Source.Addr, A4("10.0.0.1"));
         EXPECT_EQ(F.Source.AddrTo, A4("10.0.0.10"));
         EXPECT_EQ(F.Source.PortKind, pkList);
         EXPECT_EQ(F.Source.Ports, (std::vector<uint16_t>{443, 80, 443}));
     }},
    {"SingleIPv6",
     [](auto& T) {
         T.Protocol(9);
         T.Check("rbSrcIpAddr");
         // The long spelling of 2001:db8::1. The check compares parsed addresses, so the way it
         // was typed does not matter.
         T.V6("edSrcIPv6", "2001:db8:0:0:0:0:0:1");
     },
     [](const TTrafficFilter& F) {
         EXPECT_EQ(F.Protocol, fpIPv6TCP);
         EXPECT_EQ(F.Source.Addr, A6("2001:db8::1"));
         // The end of the range is unused for a single address, yet it still carries the IPv6
         // family.
         EXPECT_EQ(F.Source.AddrTo.Ver, atIPv6);
     }},
    {"IPv6Range",
     [](auto& T) {
         T.Protocol(13);
         T.Check("rbDstIpRange");
         // These two addresses are neighbours: adding one to ffff carries into the group before
         // it. Comparing the last groups alone, ffff against 0, would wrongly call the range
         // backwards.
         T.V6("edDstIPv6", "fd00::ffff");
         T.V6("edDstIPv6To", "fd00::1:0");
     },
     [](const TTrafficFilter& F) {
         EXPECT_EQ(F.Destination.AddrKind, akIPRange);
         EXPECT_EQ(F.Destination.Addr, A6("fd00::ffff"));
         EXPECT_EQ(F.Destination.AddrTo, A6("fd00::1:0"));
     }},
    {"GroupsBothSides",
     [](auto& T) {
         T.Protocol(1);
         T.Check("rbSrcGroup");
         // T has a deduced type here, so the "template" keyword is needed for Get<...> to parse.
         // Index 1 is "lab", which holds an IPv6 address, and it is accepted although the protocol
         // is Any IPv4.
         T.template Get<QComboBox>("cmbSrcGroup")->setCurrentIndex(1);
         T.Check("rbDstGroup");
         T.template Get<QComboBox>("cmbDstGroup")->setCurrentIndex(0);
     },
     [](const TTrafficFilter& F) {
         EXPECT_EQ(F.Source.AddrKind, akGroup);
         EXPECT_EQ(F.Source.GroupIndex, 1);
         EXPECT_EQ(F.Destination.GroupIndex, 0);
     }},
    {"ScopeVlanAndNoAddresses",
     [](auto& T) {
         // The buttons' ids are the scope values themselves, so the enum finds the button.
         T.template Get<QButtonGroup>("rgFilterScope")->button(fsNotMatching)->click();
         // The largest number that fits the 12 bits of a VLAN id.
         T.template Get<QSpinBox>("udVID")->setValue(4095);
         T.Protocol(16);
     },
     [](const TTrafficFilter& F) {
         EXPECT_EQ(F.Scope, fsNotMatching);
         EXPECT_EQ(F.VlanId, 4095);
         EXPECT_EQ(F.Protocol, fpARP);
         // ARP takes no addresses, so both ends are saved as default-constructed ones.
         EXPECT_EQ(F.Source.Addr, TIPAddr());
         EXPECT_EQ(F.Source.AddrTo, TIPAddr());
     }},
    // Ports that ICMP does not use are kept when they make sense and never
    // written half-read when they do not.
    {"PortsOfAProtocolWithoutPorts",
     [](auto& T) {
         // Starts on IPv4 TCP because the port controls can only be edited under a protocol with
         // ports.
         T.Protocol(2);
         T.Check("rbSrcIpAny");
         T.Check("rbSrcPortRange");
         T.Type("leSrcPortFrom", "10");
         T.Type("leSrcPortTo", "20");
         T.Check("rbDstPortSingle");
         T.Type("edDstPortSingle", "junk");
         // Moves to IPv4 ICMP, which disables the port controls but leaves their contents. The
         // readable range 10 to 20 is then saved, while "junk" falls back to any port instead of
         // stopping OK.
         T.Protocol(6);
     },
     [](const TTrafficFilter& F) {
         EXPECT_EQ(F.Source.PortKind, pkRange);
         EXPECT_EQ(F.Source.Ports, (std::vector<uint16_t>{10, 20}));
         EXPECT_EQ(F.Destination.PortKind, pkAny);
         EXPECT_TRUE(F.Destination.Ports.empty());
     }},
};

// Names each test after its row, so a failure reads as SavesAndShowsAgain/SingleIPv6 and not as a
// bare number.
INSTANTIATE_TEST_SUITE_P(Kinds, FilterRoundTrip, testing::ValuesIn(RoundTrips),
                         [](const auto& Info) { return std::string(Info.param.What); });

TEST_F(FilterDialog, ProtocolListMapsBothWays) {
    const struct {
        TFilterProtocol Stored;
        const char* Text;
    } Cases[] = {
        {fpAny, "Any"},
        {fpIPv4Any, "Any IPv4"},
        {fpIPv4TCP, "IPv4 TCP"},
        {fpIPv4UDP, "IPv4 UDP"},
        {fpIPv4TCPUDP, "IPv4 TCP/UDP"},
        {fpIPv4AHESP, "IPv4 AH/ESP"},
        {fpIPv4ICMP, "IPv4 ICMP"},
        {fpIPv4GRE, "IPv4 GRE"},
        {fpIPv6Any, "Any IPv6"},
        {fpIPv6TCP, "IPv6 TCP"},
        {fpIPv6UDP, "IPv6 UDP"},
        {fpIPv6TCPUDP, "IPv6 TCP/UDP"},
        {fpIPv6AHESP, "IPv6 AH/ESP"},
        {fpIPv6ICMP, "IPv6 ICMP"},
        {fpIPv6GRE, "IPv6 GRE"},
        {fpPPPoE, "PPPoE"},
        {fpARP, "ARP"},
    };
    // The row's index is the expected list position, so the order of Cases is part of the test and
    // 17 must match its length.
    for (int Position = 0; Position < 17; ++Position) {
        const auto& Case = Cases[Position];
        ResetSettings();
        Settings.Filter.Protocol = Case.Stored;
        // Both sides at "Local host" are refused for protocols with addresses. With the source at
        // any address, that check cannot stop OK here.
        Settings.Filter.Source.AddrKind = akAnyIP;
        Open();
        auto* List = Get<QComboBox>("cmbProtocol");
        EXPECT_EQ(List->count(), 17);
        EXPECT_EQ(List->currentIndex(), Position) << Case.Text;
        EXPECT_EQ(List->currentText(), QLatin1String(Case.Text));
        // Wipes the stored value once the dialog has loaded it. Except for the "Any" row, the last
        // check can then pass only if OK wrote the protocol back.
        Settings.Filter.Protocol = fpAny;
        Ok();
        EXPECT_EQ(Settings.Filter.Protocol, Case.Stored) << Case.Text;
    }
}

TEST_F(FilterDialog, ProtocolDecidesWhatCanBeEdited) {
    // Positions 0, 15 and 16 are Any, PPPoE and ARP, with nothing to edit. ICMP (6 and 13) and GRE
    // (7) have addresses but no ports, and TCP (2) and TCP/UDP (11) have both.
    const struct {
        int Position;
        bool Addresses, Ports;
    } Cases[] = {{0, false, false}, {15, false, false}, {16, false, false}, {6, true, false},
                 {13, true, false}, {2, true, true},    {11, true, true},   {7, true, false}};
    Open();
    // One dialog serves all rows, so the controls must also change back: 16 to 6 turns the
    // addresses on, and 11 to 7 turns the ports off.
    for (const auto& Case : Cases) {
        Protocol(Case.Position);
        for (const char* Box : {"gbSrcAddr", "gbDstAddr"})
            EXPECT_EQ(Get<QGroupBox>(Box)->isEnabled(), Case.Addresses) << Case.Position;
        for (const char* Control : {"rbSrcPortSingle", "leDstPortFrom", "btSrcAddPort"})
            EXPECT_EQ(Get<QWidget>(Control)->isEnabled(), Case.Ports) << Case.Position;
    }
}

TEST_F(FilterDialog, AddressEditsFollowTheKindAndTheFamily) {
    Open();
    // A widget on a hidden tab page is never visible, so the source page must be in front for the
    // checks below.
    Get<QTabWidget>("Pages")->setCurrentIndex(1);
    Protocol(2);
    Check("rbSrcIpAddr");
    EXPECT_TRUE(Get<QWidget>("edSrcIPv4")->isVisible());
    EXPECT_FALSE(Get<QWidget>("edSrcIPv6")->isVisible());
    EXPECT_FALSE(Get<QWidget>("lbSrcAddrFrom")->isVisible());
    // Changes the family only; the address kind stays at single address and the other edit takes
    // over.
    Protocol(9);
    EXPECT_FALSE(Get<QWidget>("edSrcIPv4")->isVisible());
    EXPECT_TRUE(Get<QWidget>("edSrcIPv6")->isVisible());
    // Both edits start at the same horizontal place, so the swap does not shift the layout.
    EXPECT_EQ(Get<QWidget>("edSrcIPv6")->x(), Get<QWidget>("edSrcIPv4")->x());
    Check("rbSrcIpRange");
    for (const char* Shown : {"edSrcIPv6", "edSrcIPv6To", "lbSrcAddrFrom", "lbSrcAddrTo"})
        EXPECT_TRUE(Get<QWidget>(Shown)->isVisible()) << Shown;
    Check("rbSrcMacAddr");
    for (const char* Shown : {"edSrcMac", "btSrcMacLookup"})
        EXPECT_TRUE(Get<QWidget>(Shown)->isVisible()) << Shown;
    EXPECT_FALSE(Get<QWidget>("edSrcIPv6")->isVisible());
    Check("rbSrcGroup");
    EXPECT_TRUE(Get<QWidget>("cmbSrcGroup")->isVisible());
    EXPECT_FALSE(Get<QWidget>("edSrcMac")->isVisible());
}

TEST_F(FilterDialog, MacAddressesInTheirUsualWrittenForms) {
    // Colons, hyphens or no separators, in either case, and with blanks around: all six must give
    // the same address.
    for (const char* Typed : {"8a:18:9b:8d:2e:fe", "8a-18-9b-8d-2e-fe", "8a189b8d2efe",
                              "8A:18:9B:8D:2E:FE", "8A-18-9B-8D-2E-FE", " 8A189B8D2EFE "}) {
        SCOPED_TRACE(Typed);
        Messages.Messages.clear();
        // Clears what the pass before saved; otherwise a pass that stored nothing would still find
        // the right address.
        Settings.Filter.Destination.MacAddr = ZeroHWAddr;
        Open();
        Protocol(2);
        Check("rbDstMacAddr");
        auto* Edit = Get<QLineEdit>("edDstMac");
        // The edit may open with text in it, and typing would add to that.
        Edit->clear();
        QTest::keyClicks(Edit, QLatin1String(Typed));
        Ok();
        EXPECT_TRUE(Messages.Messages.empty());
        EXPECT_EQ(HWAddrToStr(Settings.Filter.Destination.MacAddr), "8A189B8D2EFE");
        Open();
        // The reopened edit shows one fixed form, upper case without separators, whatever was
        // typed.
        EXPECT_EQ(Get<QLineEdit>("edDstMac")->text(), u"8A189B8D2EFE");
    }
}

TEST_F(FilterDialog, PortPagesAndTheirList) {
    Open();
    Protocol(2);
    // Brings the source page to the front, because a control on a hidden page cannot take the
    // focus.
    Get<QTabWidget>("Pages")->setCurrentIndex(1);
    auto* Notebook = Get<QStackedWidget>("nbSrcPort");
    EXPECT_EQ(Notebook->currentWidget()->objectName(), u"EMPTY");
    Check("rbSrcPortRange");
    EXPECT_EQ(Notebook->currentWidget()->objectName(), u"RANGE");
    // Choosing a port kind also moves the focus to its first field, so the user can type at once.
    EXPECT_TRUE(HasFocusIn(Get<QWidget>("leSrcPortFrom")));
    Check("rbSrcPortSingle");
    EXPECT_TRUE(HasFocusIn(Get<QWidget>("edSrcPortSingle")));
    Check("rbSrcPortList");
    EXPECT_EQ(Notebook->currentWidget()->objectName(), u"LIST");
    for (const char* Port : {"1", "2", "3"})
        AddPort("btSrcAddPort", Port);
    auto* List = Get<QListWidget>("lbSrcPortList");
    ASSERT_EQ(List->count(), 3);
    // Rows 0 and 2 are picked because they are not neighbours: once row 0 goes, "3" moves from
    // index 2 to 1, and a removal by old indexes would miss it.
    List->item(0)->setSelected(true);
    List->item(2)->setSelected(true);
    Get<QPushButton>("btSrcDelPort")->click();
    ASSERT_EQ(List->count(), 1);
    EXPECT_EQ(List->item(0)->text(), u"2");
    // Queued before the click, because the click does not return until the prompt is closed. A
    // cancelled prompt must add nothing and show no message.
    AnswerNextModal<QInputDialog>([](QInputDialog& Prompt) { Prompt.reject(); });
    Get<QPushButton>("btSrcAddPort")->click();
    EXPECT_EQ(List->count(), 1);
    EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(FilterDialog, AddPortRefusesWhatIsNoPortAndSaysWhy) {
    // Both ends of the range count as ports: 0 and 65535 are taken and 65536 is refused. Blanks
    // around a number are dropped, so " 8080 " is listed as "8080".
    const struct {
        const char* Typed;
        const char* Listed; // nothing when refused
    } Cases[] = {{"http", nullptr},  {"65536", nullptr}, {"", nullptr},      {"-1", nullptr},
                 {"80-90", nullptr}, {"0", "0"},         {"65535", "65535"}, {" 8080 ", "8080"}};
    Open();
    Protocol(2);
    Get<QTabWidget>("Pages")->setCurrentIndex(2);
    Check("rbDstPortList");
    auto* List = Get<QListWidget>("lbDstPortList");
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Typed);
        Messages.Messages.clear();
        // Together with the cleared messages, this makes the counts below belong to this row
        // alone.
        List->clear();
        AddPort("btDstAddPort", Case.Typed);
        if (Case.Listed) {
            EXPECT_TRUE(Messages.Messages.empty());
            ASSERT_EQ(List->count(), 1);
            EXPECT_EQ(List->item(0)->text(), QLatin1String(Case.Listed));
        } else {
            EXPECT_EQ(List->count(), 0);
            ASSERT_EQ(Messages.Messages.size(), 1u);
            EXPECT_EQ(Messages.Messages[0].Kind, mkError);
            // The message quotes the text as typed, so "80-90" comes back whole and the user sees
            // what was wrong with it.
            EXPECT_EQ(Messages.Messages[0].Text,
                      QStringLiteral("\"%1\" is not a port number. Please enter a whole number "
                                     "from 0 to 65535.")
                          .arg(QLatin1String(Case.Typed)));
        }
    }
}

TEST_F(FilterDialog, CancelLeavesTheFilter) {
    Open();
    // Something must differ from the stored filter, or Cancel would have nothing to discard.
    Protocol(16);
    Get<QPushButton>("btCancel")->click();
    EXPECT_EQ(Dialog->result(), QDialog::Rejected);
    EXPECT_EQ(Settings.Filter.Protocol, fpAny);
}

TEST_F(FilterDialog, MainWindowSetupFilterOpensTheDialog) {
    TMemoryDriver Driver;
    TSimulatorForm Form(&Driver);
    auto* Filter = Child<QAction>(Form, "acFilter");
    // Must be queued first: the trigger below blocks in the dialog's own loop until this answer
    // closes it.
    AnswerNextModal<TfmEditFilter>([](TfmEditFilter& Dialog) {
        Child<QButtonGroup>(Dialog, "rgFilterScope")->button(fsMatching)->click();
        Child<QPushButton>(Dialog, "btCancel")->click();
    });
    Filter->trigger();
    EXPECT_EQ(Settings.Filter.Scope, fsEverything);
    // Panel 0 follows the filter: off while the scope is fsEverything, and on once OK has stored
    // fsMatching.
    EXPECT_FALSE(ReadStatusPanelStates(false)[0]);
    // Each queued answer serves one dialog, so the second opening needs its own.
    AnswerNextModal<TfmEditFilter>([](TfmEditFilter& Dialog) {
        Child<QButtonGroup>(Dialog, "rgFilterScope")->button(fsMatching)->click();
        Child<QPushButton>(Dialog, "btOK")->click();
    });
    Filter->trigger();
    EXPECT_EQ(Settings.Filter.Scope, fsMatching);
    EXPECT_TRUE(ReadStatusPanelStates(false)[0]);
}

} // namespace

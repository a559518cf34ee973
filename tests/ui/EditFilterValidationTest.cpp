// Each check of the filter dialog's OK, in the order they run: the message
// shown, the page brought to the front, the control that gets the focus, and
// the live filter left as it was.
#include "tests/ui/FilterDialogHarness.h"

#include <QTabWidget>
#include <functional>

namespace {

// Positions of the protocol list.
constexpr int IPv4TCP = 2, IPv4ICMP = 6, IPv6TCP = 9;

// Makes the filter dialog refuse OK in one way per table row and checks everything the user would
// notice. Setup puts the controls into a bad state, Ok runs the dialog's checks, and the test
// compares the message, the focus, the front page and the untouched filter with the row. The
// fixture and the case type refer to each other, so the case is declared here first.
struct TValidationCase;

class FilterValidation : public FilterDialog, public testing::WithParamInterface<TValidationCase> {
public:
    // Exposed for the table's set-up steps.
    using FilterDialog::Check;
    using FilterDialog::Protocol;
    using FilterDialog::Type;
    using FilterDialog::V4;
    using FilterDialog::V6;
};

struct TValidationCase {
    const char* What;
    // Runs on the open dialog, before OK.
    std::function<void(FilterValidation&)> Setup;
    // Compared as a whole, so a changed wording in the dialog must be changed here too.
    const char* Message;
    // Object name of the control that must have the focus, either itself or through a field inside
    // it, as with the address edits.
    const char* Focus;
};

// Both sides start at "Any IP address" with no port criterion, so each case
// breaks exactly one thing.
void Neutral(FilterValidation& T, int Protocol) {
    // Comes first because the protocol decides whether the address controls below are enabled.
    T.Protocol(Protocol);
    T.Check("rbSrcIpAny");
    T.Check("rbDstIpAny");
}

TEST_P(FilterValidation, RefusesWithMessageAndFocus) {
    const TValidationCase& Case = GetParam();
    // A copy taken before the dialog opens, so any write to the live filter shows up in the last
    // check.
    const TTrafficFilter Before = Settings.Filter;
    TfmEditFilter& D = Open();
    Case.Setup(*this);
    Ok();
    // Exactly one: the checks stop at the first failure and do not pile up messages. It is an
    // ASSERT because the next lines read element 0.
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Kind, mkError);
    EXPECT_EQ(Messages.Messages[0].Text, QLatin1String(Case.Message));
    auto* Control = Get<QWidget>(Case.Focus);
    EXPECT_TRUE(HasFocusIn(Control))
        << "focus on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : "nothing");
    auto* Pages = Get<QTabWidget>("Pages");
    // The bad control may be on a page that was behind; the user must be able to see it and not
    // just have the focus there.
    EXPECT_TRUE(Pages->currentWidget()->isAncestorOf(Control));
    // A refused OK leaves the dialog open, so what was typed can be corrected.
    EXPECT_TRUE(D.isVisible());
    EXPECT_NE(D.result(), QDialog::Accepted);
    EXPECT_TRUE(Settings.Filter == Before);
}

// The rows follow the order of the checks: the local host conflict, then the source's address and
// ports, then the destination's. The rows at the end are about that order itself.
const TValidationCase Cases[] = {
    {"BothLocalHost",
     [](auto& T) {
         T.Protocol(IPv4TCP);
         T.Check("rbSrcLocalHost");
         T.Check("rbDstLocalHost");
     },
     "Please select another source or destination IP address", "rbSrcLocalHost"},
    {"SrcMac",
     [](auto& T) {
         Neutral(T, IPv4TCP);
         T.Check("rbSrcMacAddr");
         // The right length and separators, but G is not a hexadecimal digit.
         T.Type("edSrcMac", "00-19-D2-A3-B4-G5");
     },
     "Please specify a correct source MAC address: six pairs of hexadecimal digits such as "
     "8A:18:9B:8D:2E:FE, 8A-18-9B-8D-2E-FE or 8A189B8D2EFE",
     "edSrcMac"},
    {"SrcGroup",
     [](auto& T) {
         Neutral(T, IPv4TCP);
         // No group has been defined in this test, so the list has nothing to select.
         T.Check("rbSrcGroup");
     },
     "Please choose a group. See Tools - Groups to define a group.", "cmbSrcGroup"},
    {"SrcSingleIPv4",
     [](auto& T) {
         // ICMP has no ports but does use addresses, so a blank one is still refused.
         Neutral(T, IPv4ICMP);
         T.Check("rbSrcIpAddr");
     },
     "Please specify a source IPv4 address", "edSrcIPv4"},
    {"SrcSingleIPv6",
     [](auto& T) {
         Neutral(T, IPv6TCP);
         T.Check("rbSrcIpAddr");
         // "::" is valid IPv6 text for the unspecified address, but it counts as no address given.
         T.V6("edSrcIPv6", "::");
     },
     "Please specify a source IPv6 address", "edSrcIPv6"},
    {"SrcRangeFromIPv4",
     [](auto& T) {
         Neutral(T, IPv4TCP);
         T.Check("rbSrcIpRange");
         // Only the upper end is filled in, so the check of the lower end is the one that fails.
         T.V4("edSrcIPv4To", "10.0.0.5");
     },
     "Please specify a from IPv4 address", "edSrcIPv4"},
    {"SrcRangeToIPv4",
     [](auto& T) {
         Neutral(T, IPv4TCP);
         T.Check("rbSrcIpRange");
         T.V4("edSrcIPv4", "10.0.0.5");
     },
     "Please specify a to IPv4 address", "edSrcIPv4To"},
    {"SrcRangeOneIPv4",
     [](auto& T) {
         Neutral(T, IPv4TCP);
         T.Check("rbSrcIpRange");
         // Equal ends are refused: a range must run from a lower address to a higher one.
         T.V4("edSrcIPv4", "10.0.0.5");
         T.V4("edSrcIPv4To", "10.0.0.5");
     },
     "Please specify a correct IPv4 range", "edSrcIPv4"},
    {"SrcRangeFromIPv6",
     [](auto& T) {
         Neutral(T, IPv6TCP);
         T.Check("rbSrcIpRange");
         T.V6("edSrcIPv6To", "fd00::9");
     },
     "Please specify a from IPv6 address", "edSrcIPv6"},
    {"SrcRangeToIPv6",
     [](auto& T) {
         Neutral(T, IPv6TCP);
         T.Check("rbSrcIpRange");
         T.V6("edSrcIPv6", "fd00::9");
         // Text that is no address gets the same message as a blank field. The lower end is valid
         // so that the check reaches this one.
         T.V6("edSrcIPv6To", "nonsense");
     },
     "Please specify a to IPv6 address", "edSrcIPv6To"},
    {"SrcRangeBackwardsIPv6",
     [](auto& T) {
         Neutral(T, IPv6TCP);
         T.Check("rbSrcIpRange");
         // The neighbours from the IPv6Range round trip, swapped: fd00::1:0 is one above
         // fd00::ffff, so the range runs backwards.
         T.V6("edSrcIPv6", "fd00::1:0");
         T.V6("edSrcIPv6To", "fd00::ffff");
     },
     "Please specify a correct IPv6 range", "edSrcIPv6"},
    {"SrcPortSingle",
     [](auto& T) {
         Neutral(T, IPv4TCP);
         T.Check("rbSrcPortSingle");
         // One more than the highest port, 65535.
         T.Type("edSrcPortSingle", "65536");
     },
     "Please specify a source port number", "edSrcPortSingle"},
    {"SrcPortFrom",
     [](auto& T) {
         Neutral(T, IPv6TCP);
         T.Check("rbSrcPortRange");
         T.Type("leSrcPortTo", "90");
     },
     "Please specify a from port number", "leSrcPortFrom"},
    {"SrcPortTo",
     [](auto& T) {
         Neutral(T, IPv4TCP);
         T.Check("rbSrcPortRange");
         T.Type("leSrcPortFrom", "80");
         // The lower end 80 is good, so the unreadable upper end is what gets reported.
         T.Type("leSrcPortTo", "x");
     },
     "Please specify a to port number", "leSrcPortTo"},
    {"SrcPortOneRange",
     [](auto& T) {
         Neutral(T, IPv4TCP);
         T.Check("rbSrcPortRange");
         T.Type("leSrcPortFrom", "80");
         // As with addresses, equal ends make no range; 80 alone belongs under the single port.
         T.Type("leSrcPortTo", "80");
     },
     "Please specify a correct port range", "leSrcPortFrom"},
    {"SrcPortList",
     [](auto& T) {
         Neutral(T, IPv4TCP);
         // The list is left empty. The focus goes to the button that adds a port, the next thing
         // the user needs.
         T.Check("rbSrcPortList");
     },
     "Please specify at least one source port", "btSrcAddPort"},
    {"DstMac",
     [](auto& T) {
         Neutral(T, IPv4TCP);
         T.Check("rbDstMacAddr");
         // Ten digits make five pairs, one short of an address.
         T.Type("edDstMac", "0019D2A3B4");
     },
     "Please specify a correct destination MAC address: six pairs of hexadecimal digits such as "
     "8A:18:9B:8D:2E:FE, 8A-18-9B-8D-2E-FE or 8A189B8D2EFE",
     "edDstMac"},
    {"DstGroup",
     [](auto& T) {
         Neutral(T, IPv6TCP);
         T.Check("rbDstGroup");
     },
     "Please choose a group. See Tools - Groups to define a group.", "cmbDstGroup"},
    {"DstSingleIPv4",
     [](auto& T) {
         Neutral(T, IPv4TCP);
         T.Check("rbDstIpAddr");
     },
     "Please specify a destination IPv4 address", "edDstIPv4"},
    {"DstSingleIPv6",
     [](auto& T) {
         Neutral(T, IPv6TCP);
         T.Check("rbDstIpAddr");
     },
     "Please specify a destination IPv6 address", "edDstIPv6"},
    {"DstRangeBackwardsIPv4",
     [](auto& T) {
         Neutral(T, IPv4TCP);
         T.Check("rbDstIpRange");
         T.V4("edDstIPv4", "10.0.1.0");
         T.V4("edDstIPv4To", "10.0.0.255");
     },
     "Please specify a correct IPv4 range", "edDstIPv4"},
    {"DstRangeToIPv6",
     [](auto& T) {
         Neutral(T, IPv6TCP);
         T.Check("rbDstIpRange");
         // The upper end stays blank, so the lower one passes and this side's second check fails.
         T.V6("edDstIPv6", "fd00::1");
     },
     "Please specify a to IPv6 address", "edDstIPv6To"},
    {"DstPortSingle",
     [](auto& T) {
         Neutral(T, IPv4TCP);
         T.Check("rbDstPortSingle");
     },
     "Please specify a destination port number", "edDstPortSingle"},
    {"DstPortOneRange",
     [](auto& T) {
         Neutral(T, IPv4TCP);
         T.Check("rbDstPortRange");
         // 81 to 80 is the smallest backwards range; SrcPortOneRange covers equal ends.
         T.Type("leDstPortFrom", "81");
         T.Type("leDstPortTo", "80");
     },
     "Please specify a correct port range", "leDstPortFrom"},
    {"DstPortList",
     [](auto& T) {
         Neutral(T, IPv6TCP);
         T.Check("rbDstPortList");
     },
     "Please specify at least one destination port", "btDstAddPort"},
    {"OneSideLocalHostIsEnough",
     [](auto& T) {
         Neutral(T, IPv4ICMP);
         // With only one side at "Local host" the conflict check must pass, and the blank source
         // address is reported instead.
         T.Check("rbDstLocalHost");
         T.Check("rbSrcIpAddr");
     },
     "Please specify a source IPv4 address", "edSrcIPv4"},
    // The first failing check wins: the source's before the destination's,
    // the address before the ports.
    {"SourceBeforeDestination",
     [](auto& T) {
         Neutral(T, IPv4TCP);
         // Two faults at once: no destination address and no source port. The port is reported, so
         // all of the source's checks run before the destination's.
         T.Check("rbDstIpAddr");
         T.Check("rbSrcPortSingle");
     },
     "Please specify a source port number", "edSrcPortSingle"},
};

// Without IP addresses in play, both sides at "Local host" are no conflict.
TEST_F(FilterDialog, BothLocalHostWithAnyProtocolIsAccepted) {
    Open();
    // The address kinds can only be chosen under a protocol with addresses, so the conflict is set
    // up under IPv4 TCP before the switch to "Any".
    Protocol(IPv4TCP);
    Check("rbSrcLocalHost");
    Check("rbDstLocalHost");
    Protocol(0);
    Ok();
    EXPECT_TRUE(Messages.Messages.empty());
    EXPECT_EQ(Dialog->result(), QDialog::Accepted);
    // The kind is saved although "Any" does not use it, so the choice is still there when the user
    // returns to an IP protocol.
    EXPECT_EQ(Settings.Filter.Source.AddrKind, akLocalHost);
}

// Each row runs as a test of its own under the name in What, so one failing check does not hide
// the others.
INSTANTIATE_TEST_SUITE_P(Checks, FilterValidation, testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.What); });

} // namespace

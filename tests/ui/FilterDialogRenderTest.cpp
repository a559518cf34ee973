// Renders the dialogs to PNG files beside the test binary so that a person
// can look at their layout: the filter dialog's three pages with their
// busiest rows shown, the groups dialog with addresses, the address editor
// for each family and the MAC lookup. Each picture must show every control
// whole, inside its window.
#include "rules/GroupList.h"
#include "rules/TrafficFilter.h"
#include "tests/support/RenderCheck.h"
#include "tests/ui/DialogHarness.h"
#include "tests/ui/FormHarness.h"
#include "ui/DataModule.h"
#include "ui/EditFilter.h"
#include "ui/Groups.h"
#include "ui/IPEdit.h"
#include "ui/IPEditor.h"
#include "ui/MacLookup.h"

#include <QDir>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// The picture is written before the layout checks, so a layout that fails them can still be looked
// at. A failed assertion leaves only this function, and the caller goes on to its next picture.
void Save(QWidget& Window, const char* Name) {
    const QString Path = QDir(QStringLiteral(LINKBENCH_RENDER_DIR))
                             .filePath(QLatin1String(Name) + QStringLiteral(".png"));
    const QImage Picture = Window.grab().toImage();
    ASSERT_FALSE(Picture.isNull());
    ASSERT_TRUE(Picture.save(Path)) << Path.toStdString();
    ExpectControlsInside(Window, Name);
    ExpectControlsWhole(Window, Name);
}

TIPAddr A4(const char* Text) {
    return TIPAddr::FromIPv4(StrToIPv4(Text));
}
TIPAddr A6(const char* Text) {
    return TIPAddr::FromIPv6(StrToIn6Addr(Text));
}

TEST(DialogRender, FilterPagesToPng) {
    TMessageRecorder Messages;
    TdmDefault Images;
    TGroupList Groups;
    TIPAddrList Office;
    Office.push_back(A4("10.1.1.1"));
    // The first group added has index 0, which the IPv4 filter below names as its destination.
    Groups.Add("Office network", Office);
    TTrafficFilter Filter;
    Filter.Scope = fsMatching;
    // An IPv6 protocol with an address range and a port list fills the source page with long
    // texts, while the destination page gets a MAC address and a port range.
    Filter.Protocol = fpIPv6TCPUDP;
    Filter.VlanId = 12;
    Filter.Source.AddrKind = akIPRange;
    Filter.Source.Addr = A6("2001:db8:85a3::8a2e:370:7334");
    Filter.Source.AddrTo = A6("2001:db8:85a3::8a2e:370:ffff");
    Filter.Source.PortKind = pkList;
    Filter.Source.Ports = {80, 443, 8080};
    Filter.Destination.AddrKind = akMAC;
    Filter.Destination.MacAddr = StrToHWAddr("0019D2A3B4C5");
    Filter.Destination.PortKind = pkRange;
    Filter.Destination.Ports = {1000, 2000};
    TfmEditFilter Dialog(Images, Filter, Groups);
    ShowActive(Dialog);
    auto* Pages = Child<QTabWidget>(Dialog, "Pages");
    const char* const Names[] = {"FilterGeneral", "FilterSource", "FilterDestination"};
    for (int Page = 0; Page < 3; ++Page) {
        // Only the current page of a tab widget is visible, so each must be chosen before it is
        // grabbed.
        Pages->setCurrentIndex(Page);
        Save(Dialog, Names[Page]);
    }
    // Changes only what differs for IPv4. The VLAN, the source's range and port list, and the
    // destination's port range carry over from the first filter, so the second dialog shows them
    // again.
    Filter.Protocol = fpIPv4TCP;
    Filter.Source.Addr = A4("192.168.100.200");
    Filter.Source.AddrTo = A4("192.168.100.250");
    Filter.Destination.AddrKind = akGroup;
    Filter.Destination.GroupIndex = 0;
    TfmEditFilter IPv4(Images, Filter, Groups);
    ShowActive(IPv4);
    // Pages 1 and 2 are the source and the destination, in the order of the names above.
    Child<QTabWidget>(IPv4, "Pages")->setCurrentIndex(1);
    Save(IPv4, "FilterSourceIPv4");
    Child<QTabWidget>(IPv4, "Pages")->setCurrentIndex(2);
    Save(IPv4, "FilterDestinationGroup");
    // Any message shown while the dialogs were open fails the test with its text.
    for (const TShownMessage& Message : Messages.Messages)
        ADD_FAILURE() << Message.Text.toStdString();
}

TEST(DialogRender, GroupsAndEditorsToPng) {
    TdmDefault Images;
    TfmGroups Dialog;
    TIPAddrList Office;
    Office.push_back(A4("10.0.0.1"));
    // One address of each family, so the picture shows a short and a long row.
    Office.push_back(A6("2001:db8:85a3::8a2e:370:7334"));
    Dialog.GroupList().Add("Office network", Office);
    Dialog.GroupList().Add("Lab", TIPAddrList());
    ShowActive(Dialog);
    // The address list shows the addresses of the selected group and would be empty in the picture
    // without this.
    Child<QTreeWidget>(Dialog, "lvGroups")->topLevelItem(0)->setSelected(true);
    Save(Dialog, "Groups");

    TfmIPEditor V4Editor(A4("192.168.100.200"));
    ShowActive(V4Editor);
    Save(V4Editor, "IPEditorV4");
    TfmIPEditor V6Editor(A6("2001:db8:85a3::8a2e:370:7334"));
    ShowActive(V6Editor);
    Save(V6Editor, "IPEditorV6");

    TfmMacLookup Lookup(Images);
    // Set before the dialog is shown, so that the picture has a filled address field.
    Lookup.AddressEdit().SetEditAddr(A4("192.168.100.200"));
    ShowActive(Lookup);
    Save(Lookup, "MacLookup");
}

} // namespace

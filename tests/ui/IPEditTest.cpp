// The address edits as a user meets them: typing, moving between the IPv4
// fields, pasting, and what each reads back.
#include "ui/IPEdit.h"

#include "common/Assert.h"
#include "tests/ui/DialogHarness.h"

#include <QClipboard>
#include <QLineEdit>
#include <QVBoxLayout>
#include <arpa/inet.h>

namespace {

// A window with the edit above a plain line, so that Tab has somewhere to go.
template <typename TEdit> struct THost {
    // Window is a plain member and owns both edits once the constructor has run, so the raw
    // pointers stay valid exactly as long as the host does.
    QWidget Window;
    TEdit* Edit = new TEdit;
    QLineEdit* Below = new QLineEdit;
    THost() {
        // Building the layout on &Window makes the widgets added to it children of Window, which
        // deletes them; nothing else here does. Edit goes in before Below, so Tab out of Edit
        // reaches Below.
        auto* Layout = new QVBoxLayout(&Window);
        Layout->addWidget(Edit);
        Layout->addWidget(Below);
    }
};

QString Fields(const TIPv4Edit& Edit) {
    QStringList Texts;
    for (int I = 0; I < 4; ++I)
        Texts << Edit.Field(I)->text();
    return Texts.join(u'|');
}

TEST(IPv4Edit, NewEditIsBlankAndEmpty) {
    TIPv4Edit Edit;
    EXPECT_EQ(Edit.Addr(), 0u);
    EXPECT_TRUE(Edit.IsEmpty());
    EXPECT_EQ(Fields(Edit), u"|||");
    EXPECT_EQ(Edit.EditAddr(), TIPAddr::FromIPv4(0));
}

TEST(IPv4Edit, EditAddrShowsAndReadsBack) {
    TIPv4Edit Edit;
    const TIPAddr Addr = TIPAddr::FromIPv4(StrToIPv4("10.0.0.1"));
    Edit.SetEditAddr(Addr);
    EXPECT_EQ(Fields(Edit), u"10|0|0|1");
    EXPECT_EQ(Edit.Addr(), 0x0A000001u);
    EXPECT_EQ(Edit.EditAddr(), Addr);
    EXPECT_FALSE(Edit.IsEmpty());
    // Emptiness goes by the value, so zero counts as empty without blanking the fields. That takes
    // the Clear() below.
    Edit.SetAddr(0);
    EXPECT_TRUE(Edit.IsEmpty());
    Edit.Clear();
    EXPECT_EQ(Fields(Edit), u"|||");
    // An address of the other family is a caller's error and trips an assertion; it is neither
    // converted nor ignored.
    EXPECT_THROW(Edit.SetEditAddr(TIPAddr::FromIPv6(StrToIn6Addr("::1"))), EAssertionFailed);
}

// A dot moves on only from a field that has something typed in it, so the second dot of "1..2"
// does nothing and the 2 lands in the second field. In "1.2.3.4.5" the last dot has no field to go
// to, and the 5 joins the 4: 45 is 0x2D. "999" is brought down to 255, the highest a field holds.
TEST(IPv4Edit, Typing) {
    const struct {
        const char* Keys;
        const char* Fields;
        uint32_t Addr;
    } Cases[] = {
        {"10.0.0.1", "10|0|0|1", 0x0A000001},
        // A full field moves on by itself; the dot typed after it is not
        // taken as a second move.
        {"192.168.100.200", "192|168|100|200", 0xC0A864C8},
        {"1..2", "1|2||", 0x01020000},
        {"10.x0.y0.1", "10|0|0|1", 0x0A000001},
        {"999", "255|||", 0xFF000000},
        {"1.2.3.4.5", "1|2|3|45", 0x0102032D},
    };
    for (const auto& Case : Cases) {
        // Each case gets a new host, so neither text nor the record of what was typed carries over
        // from the case before.
        THost<TIPv4Edit> Host;
        // The window has to be active before setFocus(), or no widget has the keyboard focus and
        // the keys below go astray.
        ShowActive(Host.Window);
        Host.Edit->setFocus();
        // With no target widget, each key goes to whatever has the focus at that moment. Naming
        // one field here would keep sending keys to it after the focus had moved on.
        QTest::keyClicks(nullptr, QLatin1String(Case.Keys));
        EXPECT_EQ(Fields(*Host.Edit), QLatin1String(Case.Fields)) << Case.Keys;
        EXPECT_EQ(Host.Edit->Addr(), Case.Addr) << Case.Keys;
        // Focused() speaks for the whole control: by now the focus may be in a later field than
        // the one it started in.
        EXPECT_TRUE(Host.Edit->Focused()) << Case.Keys;
    }
}

// The address editor opens on 0.0.0.0 and the edit of an address on that
// address: what the user types replaces it, dots and all.
TEST(IPv4Edit, TypingOverAShownAddress) {
    const struct {
        const char* Shown;
        const char* Keys;
        const char* Fields;
    } Cases[] = {
        {"0.0.0.0", "10.99.0.2", "10|99|0|2"},
        {"0.0.0.0", "192.168.100.200", "192|168|100|200"},
        {"10.0.0.1", "172.16.5.9", "172|16|5|9"},
        {"10.0.0.1", "1..2", "1|2|0|1"},
    };
    for (const auto& Case : Cases) {
        THost<TIPv4Edit> Host;
        Host.Edit->SetAddr(ntohl(StrToIPv4(Case.Shown)));
        ShowActive(Host.Window);
        // A plain QLineEdit selects its text when Tab brings the focus but not for this reason, so
        // the replacing tested here rests on the control's own selecting.
        Host.Edit->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(nullptr, QLatin1String(Case.Keys));
        EXPECT_EQ(Fields(*Host.Edit), QLatin1String(Case.Fields)) << Case.Shown << " " << Case.Keys;
    }
}

// Where in a field a click lands, to the left of its text or to the right.
enum TClickAt { caLeft, caRight };

// Two pixels in from either edge and halfway down, so the click stays inside the field. It reads
// the field's current size, so call it only after the window is shown and laid out.
QPoint ClickPoint(const QWidget& Field, TClickAt At) {
    return {At == caLeft ? 2 : Field.width() - 3, Field.height() / 2};
}

// A click into a field the user has not typed in selects it, as the
// keyboard's focus does; in a field typed in, it places the caret.
TEST(IPv4Edit, ClickingIntoAShownAddress) {
    // In the third case the click selects the third field's 0, the 5 replaces it, the dot moves on
    // and the 9 replaces the 1: 10|0|5|9.
    const struct {
        const char* Shown;
        int Field;
        TClickAt At;
        const char* Keys;
        const char* Fields;
    } Cases[] = {
        {"0.0.0.0", 0, caLeft, "10.77.0.2", "10|77|0|2"},
        {"0.0.0.0", 0, caRight, "10.77.0.2", "10|77|0|2"},
        {"10.0.0.1", 2, caLeft, "5.9", "10|0|5|9"},
        {"10.0.0.1", 3, caRight, "7", "10|0|0|7"},
    };
    for (const auto& Case : Cases) {
        THost<TIPv4Edit> Host;
        Host.Edit->SetAddr(ntohl(StrToIPv4(Case.Shown)));
        ShowActive(Host.Window);
        QLineEdit* Field = Host.Edit->Field(Case.Field);
        QTest::mouseClick(Field, Qt::LeftButton, {}, ClickPoint(*Field, Case.At));
        // The focus must stay in the field clicked and not be sent to the first one.
        EXPECT_EQ(QApplication::focusWidget(), Field);
        QTest::keyClicks(nullptr, QLatin1String(Case.Keys));
        EXPECT_EQ(Fields(*Host.Edit), QLatin1String(Case.Fields)) << Case.Shown << " " << Case.Keys;
    }

    // Two clicks into the same field. The first selects the 0, so "10" replaces it; the second
    // finds a field typed in and puts the caret before the 10, so the 1 makes 110. Had it selected
    // again, only 1 would be left.
    THost<TIPv4Edit> Host;
    Host.Edit->SetAddr(0);
    ShowActive(Host.Window);
    QTest::mouseClick(Host.Edit->Field(0), Qt::LeftButton, {},
                      ClickPoint(*Host.Edit->Field(0), caLeft));
    QTest::keyClicks(nullptr, QStringLiteral("10"));
    QTest::mouseClick(Host.Edit->Field(0), Qt::LeftButton, {},
                      ClickPoint(*Host.Edit->Field(0), caLeft));
    QTest::keyClicks(nullptr, QStringLiteral("1"));
    EXPECT_EQ(Fields(*Host.Edit), u"110|0|0|0") << "a field typed in keeps the caret";
    // Setting an address makes the fields count as not typed in again. Otherwise this click would
    // place the caret left of the 0, and the 9 would give 90.
    Host.Edit->SetAddr(0);
    QTest::mouseClick(Host.Edit->Field(0), Qt::LeftButton, {},
                      ClickPoint(*Host.Edit->Field(0), caLeft));
    QTest::keyClicks(nullptr, QStringLiteral("9"));
    EXPECT_EQ(Fields(*Host.Edit), u"9|0|0|0") << "a new value is not typed in yet";
}

TEST(IPv4Edit, BackspaceAtTheStartOfAFieldCrossesBack) {
    THost<TIPv4Edit> Host;
    ShowActive(Host.Window);
    Host.Edit->setFocus();
    // Two digits don't fill a field, so it is the dots that move on here, and the focus ends in
    // the third field. The loop asks for the focus widget on each turn because the second
    // Backspace changes it.
    QTest::keyClicks(nullptr, QStringLiteral("10.20.3"));
    // Deletes the 3, crosses back into the second field, then deletes its 0.
    for (int I = 0; I < 3; ++I)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    // Crossing back must leave the caret at the end with nothing selected: a selected "20" would
    // vanish whole at the third Backspace. The 5 typed next lands after the 2 for the same reason.
    EXPECT_EQ(Fields(*Host.Edit), u"10|2||");
    EXPECT_EQ(QApplication::focusWidget(), Host.Edit->Field(1));
    QTest::keyClicks(nullptr, QStringLiteral("5"));
    EXPECT_EQ(Fields(*Host.Edit), u"10|25||");
}

TEST(IPv4Edit, TabLeavesTheWholeControl) {
    THost<TIPv4Edit> Host;
    ShowActive(Host.Window);
    Host.Edit->setFocus();
    // Leaves the focus in the second field, so that Tab has two more fields to skip on its way to
    // Below.
    QTest::keyClicks(nullptr, QStringLiteral("10.1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Host.Below);
    EXPECT_FALSE(Host.Edit->Focused());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(Host.Edit->Focused());
}

TEST(IPv4Edit, PasteOfAWholeAddressFillsAllFields) {
    // Blanks around a whole address are ignored. A lone number that fits a field goes into the
    // current one. Anything else, such as three parts or a part of 256, is refused whole, with no
    // field filled.
    const struct {
        const char* Clipboard;
        const char* Fields;
    } Cases[] = {
        {" 172.16.5.4 \n", "172|16|5|4"},
        {"42", "42|||"},
        {"172.16.5", "|||"},
        {"1.2.3.256", "|||"},
        {"hello", "|||"},
    };
    for (const auto& Case : Cases) {
        THost<TIPv4Edit> Host;
        ShowActive(Host.Window);
        Host.Edit->setFocus();
        QApplication::clipboard()->setText(QLatin1String(Case.Clipboard));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Fields(*Host.Edit), QLatin1String(Case.Fields)) << Case.Clipboard;
    }
}

TEST(IPv6Edit, TypingKeepsOnlyAddressCharactersInLowerCase) {
    // Hex digits and colons stay and other characters are dropped one by one, without ending the
    // input: the space in "fe80 ::1" goes and the rest follows. The dot goes too, so "1.2" becomes
    // "12".
    const struct {
        const char* Keys;
        const char* Text;
    } Cases[] = {
        {"2001:DB8::1", "2001:db8::1"},
        {"G", ""},
        {"fe80 ::1", "fe80::1"},
        {"A", "a"},
        {"1.2", "12"},
    };
    for (const auto& Case : Cases) {
        THost<TIPv6Edit> Host;
        ShowActive(Host.Window);
        Host.Edit->setFocus();
        QTest::keyClicks(nullptr, QLatin1String(Case.Keys));
        EXPECT_EQ(Host.Edit->Text(), QLatin1String(Case.Text)) << Case.Keys;
    }
}

TEST(IPv6Edit, ClickingIntoAShownAddressSelectsIt) {
    THost<TIPv6Edit> Host;
    Host.Edit->SetText(QStringLiteral("::"));
    ShowActive(Host.Window);
    QLineEdit* Line = Host.Edit->LineEdit();
    // Clicks left of the text on purpose: if this only placed the caret, the typing would give
    // "fe80::1::" instead of replacing the "::".
    QTest::mouseClick(Line, Qt::LeftButton, {}, ClickPoint(*Line, caLeft));
    QTest::keyClicks(nullptr, QStringLiteral("fe80::1"));
    EXPECT_EQ(Host.Edit->Text(), u"fe80::1");
    QTest::mouseClick(Line, Qt::LeftButton, {}, ClickPoint(*Line, caRight));
    QTest::keyClicks(nullptr, QStringLiteral("2"));
    EXPECT_EQ(Host.Edit->Text(), u"fe80::12") << "text typed in keeps the caret";
}

TEST(IPv6Edit, BackspaceAndLengthLimit) {
    THost<TIPv6Edit> Host;
    ShowActive(Host.Window);
    Host.Edit->setFocus();
    QTest::keyClicks(nullptr, QStringLiteral("fe80::12"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(Host.Edit->Text(), u"fe80::1");
    // Starts from nothing, so that the 45 keys alone reach the limit. Keys beyond it are dropped
    // and the text before them stays.
    Host.Edit->SetText({});
    QTest::keyClicks(nullptr, QString(45, u'f'));
    EXPECT_EQ(Host.Edit->Text().size(), TIPv6Edit::MaxLength);
}

TEST(IPv6Edit, PasteReplacesTheWholeTextOrNothing) {
    const struct {
        const char* Clipboard;
        const char* Text;
    } Cases[] = {
        {"  fe80::1  ", "fe80::1"},
        {"FE80::ABCD", "fe80::abcd"},
        {"hello", "2001:db8::1"},
        {"10.0.0.1", "2001:db8::1"},
    };
    for (const auto& Case : Cases) {
        THost<TIPv6Edit> Host;
        Host.Edit->SetText(QStringLiteral("2001:db8::1"));
        ShowActive(Host.Window);
        Host.Edit->setFocus();
        // Puts the caret inside the text with nothing selected, where an ordinary paste would
        // insert after "2001". The cases show that a valid address replaces everything and a
        // refused one changes nothing.
        Host.Edit->LineEdit()->setCursorPosition(4);
        QApplication::clipboard()->setText(QLatin1String(Case.Clipboard));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Host.Edit->Text(), QLatin1String(Case.Text)) << Case.Clipboard;
    }
}

TEST(IPv6Edit, EmptinessAndAddresses) {
    // Empty means that the text gives no address other than zero: it is blank, doesn't parse
    // ("1::2::3" has two gaps), or is "::" itself. "fe80::" ends in zeros but is not zero.
    const struct {
        const char* Text;
        bool Empty;
    } Cases[] = {
        {"", true},        {"   ", true},  {"::", true},           {":", true},       {"zz", true},
        {"1::2::3", true}, {"::1", false}, {"2001:db8::1", false}, {"fe80::", false},
    };
    TIPv6Edit Edit;
    for (const auto& Case : Cases) {
        Edit.SetText(QLatin1String(Case.Text));
        EXPECT_EQ(Edit.IsEmpty(), Case.Empty) << Case.Text;
    }
    Edit.SetEditAddr(TIPAddr::FromIPv6(StrToIn6Addr("2001:db8:0:0:0:0:0:1")));
    EXPECT_EQ(Edit.Text(), u"2001:db8::1");
    EXPECT_EQ(Edit.EditAddr(), TIPAddr::FromIPv6(StrToIn6Addr("2001:db8::1")));
    // Addr() is in host order, in two 64-bit halves: the final 1 is the whole of Lo, and 2001:db8
    // fills the top 32 bits of Hi.
    EXPECT_EQ(Edit.Addr().Lo(), 1u);
    EXPECT_EQ(Edit.Addr().Hi(), 0x20010DB800000000u);
    Edit.SetText(QStringLiteral("nonsense"));
    // Text that doesn't parse reads as the zero address, with no exception, so a caller can't tell
    // it from "::" by the value.
    EXPECT_EQ(Edit.Addr(), TIn6_addr{});
    // SwapIn6Addr does here what ntohl does for IPv4: SetAddr takes host order, unlike FromIPv6
    // above.
    Edit.SetAddr(SwapIn6Addr(StrToIn6Addr("fe80::2")));
    EXPECT_EQ(Edit.Text(), u"fe80::2");
    EXPECT_THROW(Edit.SetEditAddr(TIPAddr::FromIPv4(1)), EAssertionFailed);
}

} // namespace

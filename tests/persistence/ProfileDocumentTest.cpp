// Profile documents as text: what is written, what is read back, and what a
// reader refuses.
#include "persistence/Profile.h"
#include "persistence/ProfileReader.h"
#include "persistence/ProfileWriter.h"
#include "tests/persistence/ProfileSamples.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <variant>

namespace {

// Wraps Body in the XML declaration and the root element. Body goes in as it stands, without
// escaping, so a case can pass any markup, malformed or not. The result is an array of its own, so
// callers may pass a pointer into a temporary string.
QByteArray Document(const char* Body) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<simulator-profile>") + Body +
           "</simulator-profile>";
}

// A filter section whose two sides take their defaults.
const char* const PlainSides = "<source><port/></source><destination><port/></destination>";

// Pins the layout as text, apart from the round trip below: a reader and a writer that changed
// together would still agree with each other, but not with the strings here.
TEST(ProfileDocument, WrittenDocumentHasTheFixedShape) {
    const QByteArray Bytes = WriteProfileDocument(SampleProfile());
    EXPECT_TRUE(
        Bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<simulator-profile>\n"));
    QDomDocument Doc;
    ASSERT_TRUE(Doc.setContent(Bytes));
    QStringList Sections;
    // Visits elements alone, so the indentation between them, which is text, does not get into
    // Sections. The comparison that follows covers the order of the sections as well as their
    // names.
    for (QDomElement E = Doc.documentElement().firstChildElement(); !E.isNull();
         E = E.nextSiblingElement())
        Sections << E.tagName();
    EXPECT_EQ(Sections, QStringList({"general", "latency", "loss", "duplication", "reordering",
                                     "corruption", "capture", "blocking", "groups", "filter"}));
    // One element per line, the rates without "Unlimited", the scope as a number.
    EXPECT_TRUE(Bytes.contains("\n        <rate>30000:60000</rate>\n"));
    // The sample's rate table ends with an SUnlimited entry. The writer leaves that entry out and
    // the reader puts it back, as RatesEndWithUnlimited shows.
    EXPECT_FALSE(Bytes.contains("Unlimited"));
    // The sample's scope is fsNotMatching, which is written as 2; FilterScopeIsANumber reads the
    // same number back.
    EXPECT_TRUE(Bytes.contains("<filter>\n    <enabled>2</enabled>"));
    // The sample's group is named "lab & <test>". The ampersand and the opening bracket must be
    // escaped inside an attribute; the closing bracket may stay as it is.
    EXPECT_TRUE(Bytes.contains("<group name=\"lab &amp; &lt;test>\">"));
    EXPECT_TRUE(Bytes.contains("<mac>0A1B2C3D4E5F</mac>"));
}

TEST(ProfileDocument, ReadsBackEverythingItWrote) {
    const TProfileValues Written = SampleProfile();
    const TProfileValues Read = ReadProfileDocument(WriteProfileDocument(Written));
    // Covers the rates and the described settings but not the rules, so groups and filter are
    // compared separately below.
    ExpectSameControls(Written, Read);
    ExpectSameGroups(Written.Groups, Read.Groups);
    ASSERT_TRUE(Read.Filter);
    ExpectSameFilter(*Written.Filter, *Read.Filter);
}

// Texts of blanks and line breaks only, which an XML reader drops from plain
// element text; found by the profile fuzz target.
TEST(ProfileDocument, TextsOfOnlyBlanksReadBackAsWritten) {
    // Each text goes into four places at once: a rate's name, a capture path, the port list and
    // the bit error value. Of the four texts just the last holds a carriage return, so it alone
    // reads back changed: " \r\n " comes back as " \n ".
    for (const QString& Text : {QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("  \n "),
                                QStringLiteral(" \r\n ")}) {
        TProfileValues Written = SampleProfile();
        Written.General->Rates->front().Name = Text.toStdString();
        Written.Capture->Before = Text;
        Written.Blocking->PortList = Text;
        Written.Corruption->BerValue = Text;
        const TProfileValues Read = ReadProfileDocument(WriteProfileDocument(Written));
        // A carriage return reads as a line break, as everywhere in XML.
        const QString Expected =
            QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(Read.General->Rates->front().Name, Expected.toStdString());
        EXPECT_EQ(Read.Capture->Before, Expected);
        EXPECT_EQ(Read.Blocking->PortList, Expected);
        EXPECT_EQ(Read.Corruption->BerValue, Expected);
    }
}

// Another value than Value that a reader still accepts.
bool AwayFrom(bool Value, int32_t) {
    return !Value;
}

// Steps up by one, or down when Value already stands at Max, so the result differs from Value
// without passing Max. With a Max of 16, a default of 2 becomes 3 and a default of 16 becomes 15.
int32_t AwayFrom(int32_t Value, int32_t Max) {
    return Value < Max ? Value + 1 : Value - 1;
}

// Adding a character makes even an empty default a text that is not empty, which matters because
// an empty element reads as its default. The second parameter is unused; it gives the three
// overloads one call form for the visitor in ExpectEachSettingReadsBack.
QString AwayFrom(const QString& Value, int32_t) {
    return Value + QStringLiteral("7");
}

// Each setting alone away from its default, written and read back: it comes
// back as written and every other setting of its section keeps its default,
// so each reads an element of its own, within its range.
template <typename TSection> void ExpectEachSettingReadsBack(const TProfileSection<TSection>& S) {
    for (const TProfileSetting<TSection>& Setting : S.Settings) {
        // A fresh record for each setting, so exactly one value is away from its default at a
        // time.
        TSection Written;
        // Field, called on a record, yields the value itself, so the result can be assigned to.
        // Its type picks the AwayFrom overload, and Setting.Max keeps a number within what the
        // reader accepts.
        std::visit([&](auto Field) { Field(Written) = AwayFrom(Field(Written), Setting.Max); },
                   Setting.Field);
        TProfileValues Values;
        // Record points to the section's member in TProfileValues. The other sections stay absent,
        // so the document holds this one alone.
        Values.*S.Record = Written;
        const TProfileValues Read = ReadProfileDocument(WriteProfileDocument(Values));
        // Must hold before the record is dereferenced below. A failure leaves this function but
        // not the caller's walk over the sections.
        ASSERT_TRUE(Read.*S.Record) << S.Element;
        TSection Back = *(Read.*S.Record);
        // Runs over all settings of the section, the changed one included. If two settings shared
        // an element, changing one would show up in the other, and the message names both.
        for (const TProfileSetting<TSection>& Other : S.Settings)
            std::visit(
                [&](auto Field) {
                    EXPECT_EQ(Field(Back), Field(Written))
                        << S.Element << "/" << Other.Element << " with " << Setting.Element
                        << " changed";
                },
                Other.Field);
    }
}

TEST(ProfileDocument, EachDescribedSettingReadsBackOnItsOwn) {
    // The lambda is generic because the sections have different record types; each call deduces
    // its own TSection.
    ForEachProfileSection([](const auto& Section) { ExpectEachSettingReadsBack(Section); });
}

TEST(ProfileDocument, OnlyOneSectionLeavesTheOthersAbsent) {
    const TProfileValues V =
        ReadProfileDocument(Document("<latency><enabled>true</enabled><delayto>300</delayto>"
                                     "</latency>"));
    ASSERT_TRUE(V.Latency);
    EXPECT_TRUE(V.Latency->Enabled);
    EXPECT_EQ(V.Latency->DelayTo, 300);
    EXPECT_EQ(V.Latency->DelayFrom, 0);
    // The default impact of latency is 1, unlike the 10 that loss, duplication, reordering and
    // corruption take in the next test.
    EXPECT_EQ(V.Latency->Impact, 1);
    EXPECT_FALSE(V.General || V.Loss || V.Duplication || V.Reordering || V.Corruption ||
                 V.Capture || V.Blocking || V.Filter);
    // Groups is a plain list, not an optional one, so a missing element shows as a count of 0.
    EXPECT_EQ(V.Groups.Count(), 0);
}

TEST(ProfileDocument, MissingValuesTakeTheirDefaults) {
    // An empty section element still creates its record, which is why the records are dereferenced
    // below without a check. The source has an empty address element and the destination has none;
    // both must give the default.
    const TProfileValues V = ReadProfileDocument(
        Document("<general/><loss/><duplication/><reordering/><corruption/><capture/>"
                 "<blocking/><filter><source><address/><port/></source>"
                 "<destination><port/></destination></filter>"));
    // No rates element leaves the table absent. An empty rates element, as in the next test, gives
    // a table with one entry instead.
    EXPECT_FALSE(V.General->Rates);
    EXPECT_EQ(V.General->Direction, 2);
    EXPECT_EQ(V.General->RateIndex, 0);
    EXPECT_TRUE(V.General->CardIndex.isEmpty());
    EXPECT_EQ(std::tie(V.Loss->Impact, V.Loss->BurstLo, V.Loss->BurstHi),
              std::make_tuple(10, 1, 1));
    EXPECT_EQ(V.Duplication->Impact, 10);
    EXPECT_EQ(std::tie(V.Reordering->Impact, V.Reordering->Gap), std::make_tuple(10, 1));
    EXPECT_EQ(V.Corruption->Impact, 10);
    EXPECT_FALSE(V.Capture->Enabled);
    EXPECT_TRUE(V.Blocking->PortList.isEmpty());
    ExpectSameFilter(*V.Filter, TTrafficFilter{});
    EXPECT_EQ(V.Filter->Source.Addr.ToString(), "0.0.0.0");
}

TEST(ProfileDocument, RatesWithoutItemsLeaveOnlyUnlimited) {
    const TProfileValues V = ReadProfileDocument(Document("<general><rates/></general>"));
    ASSERT_TRUE(V.General->Rates);
    ASSERT_EQ(V.General->Rates->size(), 1u);
    EXPECT_TRUE(V.General->Rates->back().IsUnlimited());
}

TEST(ProfileDocument, RatesEndWithUnlimited) {
    // The second entry sits in an element named "other": children of the rates element count as
    // entries whatever their tag. Two entries read plus the added unlimited one make three.
    const TProfileValues V = ReadProfileDocument(
        Document("<general><rates><item><name>A</name><rate>14400</rate></item>"
                 "<other><name>B</name><rate>30000:60000</rate></other></rates></general>"));
    ASSERT_EQ(V.General->Rates->size(), 3u);
    // A pair is written as in:out, so "30000:60000" gives 60000 for the outgoing rate.
    EXPECT_EQ((*V.General->Rates)[1].RateOut, 60000);
    EXPECT_TRUE(V.General->Rates->back().IsUnlimited());
}

TEST(ProfileDocument, GroupItemsKeepAddressesAndDropHostNamesAndShortIPv6) {
    // Of the six items two survive. Host names are dropped, and so are "1:2:3" and "fe80", which
    // are not complete IPv6 addresses, all without an error. The same "1:2:3" in a filter address
    // is refused, see RefusesWithADescription. A group without a name or items is kept, with an
    // empty name.
    const TProfileValues V = ReadProfileDocument(
        Document("<groups><group name=\"g\"><item>10.0.0.1</item><item>fe80::1</item>"
                 "<item>fileserver</item><item>www.example.com</item><item>1:2:3</item>"
                 "<item>fe80</item></group><group/></groups>"));
    ASSERT_EQ(V.Groups.Count(), 2);
    const TIPAddrList& Items = V.Groups.GroupAddresses(0);
    ASSERT_EQ(Items.size(), 2u);
    EXPECT_EQ(Items[0].ToString(), "10.0.0.1");
    EXPECT_EQ(Items[1].ToString(), "fe80::1");
    EXPECT_EQ(V.Groups.Name(1), "");
}

TEST(ProfileDocument, FilterScopeIsANumber) {
    const TProfileValues V = ReadProfileDocument(
        Document((std::string("<filter><enabled>2</enabled>") + PlainSides + "</filter>").c_str()));
    EXPECT_EQ(V.Filter->Scope, fsNotMatching);
}

TEST(ProfileDocument, ByteOrderMarkAndAnyIndentationAreAccepted) {
    // The first three bytes are the UTF-8 byte order mark. Blanks around a value are ignored, so "
    // true " reads as true and " 70 " as 70.
    const QByteArray Bytes =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<simulator-profile>\r\n"
        "\t<general>\r\n\t\t<direction>1</direction>\r\n\t</general>\r\n"
        "        <latency>  <enabled>  true </enabled>\n<delayfrom> 70 </delayfrom></latency>\r\n"
        "</simulator-profile>\r\n";
    const TProfileValues V = ReadProfileDocument(Bytes);
    EXPECT_EQ(V.General->Direction, 1);
    EXPECT_TRUE(V.Latency->Enabled);
    EXPECT_EQ(V.Latency->DelayFrom, 70);
}

// A number counts when it is the index of an item: with three items "1" gives 1, while "7" and
// "-1" give -1. Other text is matched against the names without regard to case. Text that matches
// nothing gives -1, empty text gives 0.
TEST(ProfileDocument, CardIndexIsAnIndexOrAShownName) {
    const QStringList Items = {"eth0", "Office LAN", "wlan0"};
    struct TCase {
        const char* Text;
        int Expected;
    } Cases[] = {{"1", 1},  {"office lan", 1}, {"WLAN0", 2}, {"unknown", -1},
                 {"7", -1}, {"-1", -1},        {"", 0}};
    for (const TCase& Case : Cases)
        EXPECT_EQ(ResolveCardIndex(QString::fromUtf8(Case.Text), Items, 0), Case.Expected)
            << Case.Text;
}

struct TRefusal {
    const char* Name;
    // A whole document and not just a body, since some cases need a root, a declaration or a
    // document type of their own.
    QByteArray Bytes;
    const char* Message; // a part of the text
};

// Puts Depth elements inside one another below the general element. Nested(2) gives <a><a></a></a>
// there, so with the root and the general element the document is Depth + 2 levels deep.
QByteArray Nested(int Depth) {
    QByteArray Open, Close;
    for (int I = 0; I < Depth; ++I) {
        Open += "<a>";
        Close += "</a>";
    }
    return Document(("<general>" + Open + Close + "</general>").constData());
}

// Elements side by side in the root, the root included.
QByteArray Wide(int Elements) {
    // One less than asked for, because the root counts too: Wide(3) holds two x elements in the
    // root.
    return Document(QByteArray("<x/>").repeated(Elements - 1).constData());
}

QByteArray FilterWith(const char* Sides) {
    return Document((std::string("<filter>") + Sides + "</filter>").c_str());
}

TEST(ProfileDocument, RefusesWithADescription) {
    // Where a limit is checked, the value lies just past it where that is practical: type 3 where
    // 2 is the highest, one byte over MaxProfileSize, one element over MaxProfileElements. The
    // oversized input is nothing but blanks, so a message about its size shows that the size is
    // judged before the XML.
    const TRefusal Cases[] = {
        {"wrong root", "<?xml version=\"1.0\"?><profile/>", "Incorrect profile supplied"},
        {"malformed", "<simulator-profile><general>", "line"},
        {"rate missing", Document("<general><rates><item><name>x</name></item></rates></general>"),
         "Invalid rate value: 0"},
        {"corruption type", Document("<corruption><type>3</type></corruption>"),
         "\"type\" must be from 0 to 2, not 3"},
        {"not a number", Document("<loss><impact>ten</impact></loss>"),
         "'ten' is not a valid integer value"},
        {"not a boolean", Document("<loss><enabled>maybe</enabled></loss>"),
         "'maybe' is not a valid boolean value"},
        {"filter address",
         FilterWith("<source><address><address-1>10.0.0.x</address-1></address>"
                    "<port/></source><destination><port/></destination>"),
         "'10.0.0.x' is not a valid IP address"},
        {"IPv6 address with three groups and no gap",
         FilterWith("<source><address><address-1>1:2:3</address-1></address>"
                    "<port/></source><destination><port/></destination>"),
         "'1:2:3' is not a valid IP address"},
        {"no source", FilterWith("<destination><port/></destination>"),
         "The filter has no \"source\" element"},
        {"no port", FilterWith("<source/><destination><port/></destination>"),
         "The filter's source has no \"port\" element"},
        {"single with two ports",
         FilterWith("<source><port><type>1</type><items><item>1</item><item>2</item></items>"
                    "</port></source><destination><port/></destination>"),
         "do not fit its port type 1"},
        {"reversed range",
         FilterWith("<source><port/></source><destination><port><type>2</type><items>"
                    "<item>90</item><item>80</item></items></port></destination>"),
         "destination do not fit its port type 2"},
        {"port number",
         FilterWith("<source><port><type>1</type><items><item>70000</item>"
                    "</items></port></source><destination><port/></destination>"),
         "70000 is not a port number"},
        {"entity",
         "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<simulator-profile><blocking><portlist>&x;</portlist></blocking>"
         "</simulator-profile>",
         "document type definition"},
        {"deep", Nested(40), "nested more than 16 levels"},
        {"huge", QByteArray(MaxProfileSize + 1, ' '), "larger than 16 MB"},
        {"wide", Wide(MaxProfileElements + 1), "more than 262144 elements"},
    };
    for (const TRefusal& Case : Cases) {
        try {
            ReadProfileDocument(Case.Bytes);
            // Reached when nothing was thrown. It records the failure and lets the loop go on to
            // the remaining cases.
            ADD_FAILURE() << Case.Name << " was read";
        } catch (const std::exception& Error) {
            EXPECT_TRUE(QString::fromUtf8(Error.what()).contains(QString::fromUtf8(Case.Message)))
                << Case.Name << ": " << Error.what();
        }
    }
}

// The other side of the "wide" refusal above: exactly the maximum is read, one more is not.
TEST(ProfileDocument, ReadsAsManyElementsAsAllowed) {
    EXPECT_NO_THROW(ReadProfileDocument(Wide(MaxProfileElements)));
}

TEST(ProfileDocument, ReadProfileValueFallsBackOnMissingOrEmpty) {
    QDomDocument Doc;
    ASSERT_TRUE(Doc.setContent(QByteArray("<e><a>x</a><b></b><c> </c></e>")));
    const QDomElement E = Doc.documentElement();
    EXPECT_EQ(ReadProfileValue(E, "a", "d"), "x");
    EXPECT_EQ(ReadProfileValue(E, "b", "d"), "d");
    EXPECT_EQ(ReadProfileValue(E, "missing", "d"), "d");
    // A null element is accepted too and gives the default, so a caller may pass on the result of
    // a failed lookup.
    EXPECT_EQ(ReadProfileValue(QDomElement(), "a", "d"), "d");
}

} // namespace

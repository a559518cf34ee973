/*
 * Builds a whole profile document as a DOM tree in memory, then turns it into bytes in one step.
 * WriteProfileDocument creates the root and hands it, with the shared builder, to the helpers for
 * the sections, the groups and the filter, and each appends its own subtree. Elements come out in
 * the order the helpers run, so the order of the calls is the order of the document. Settings with
 * a row go through the section tables; the rates, groups and filter are laid out by hand.
 */
#include "persistence/ProfileWriter.h"

#include "persistence/ProfileScenario.h"
#include "persistence/ProfileSectionWriter.h"

#include <QDomDocument>
#include <type_traits>
#include <utility>

namespace {

class TDocumentBuilder {
public:
    QDomDocument Document;

    // Parent is a copy of a handle, not of the node: QDomNode shares its data, so appending here
    // changes the real tree, and callers may pass const elements.
    QDomElement Add(QDomNode Parent, const QString& Name) {
        return Parent.appendChild(Document.createElement(Name)).toElement();
    }
    // TValue picks the AddProfileValue overload. Callers cast enumerations to int32_t to get a
    // number, and must convert text to QString first: a plain char pointer would convert to bool
    // and be written as "true".
    template <typename TValue> void Add(const QDomNode& Parent, const QString& Name, TValue Value) {
        AddProfileValue(Document, Parent, Name, Value);
    }
};

QString AddressText(const TIPAddr& Addr) {
    return QString::fromStdString(Addr.ToString());
}

void AddRates(TDocumentBuilder& B, const QDomElement& General,
              const std::optional<TShapingRateTable>& Table) {
    // Added before the test, so a missing table still gives an empty "rates" element.
    const QDomElement Rates = B.Add(General, QStringLiteral("rates"));
    if (Table)
        for (const TShapingRate& Rate : *Table) {
            if (Rate.IsUnlimited())
                continue;
            const QDomElement Item = B.Add(Rates, QStringLiteral("item"));
            B.Add(Item, QStringLiteral("name"), QString::fromStdString(Rate.Name));
            B.Add(Item, QStringLiteral("rate"), QString::fromStdString(Rate.RateText()));
        }
}

// Sections a caller left out are written with the values a reader would
// assume for them, so every document has the same shape.
template <typename TSection>
void AddSection(TDocumentBuilder& B, const QDomElement& Root,
                const TProfileSection<TSection>& Section, const TProfileValues& Values) {
    // A copy, because the rows' field functions take a non-const record while Values is const.
    TSection Record = (Values.*Section.Record).value_or(TSection{});
    const QDomElement Element = B.Add(Root, QLatin1String(Section.Element));
    // Only the general record has Rates, so the test has to be made at compile time. The rates go
    // in before the rows to come first in the element, and before Record is moved from.
    if constexpr (std::is_same_v<TSection, TProfileGeneral>)
        AddRates(B, Element, Record.Rates);
    AddProfileSettings(B.Document, Element, Section, std::move(Record));
}

void AddGroups(TDocumentBuilder& B, const QDomElement& Root, const TGroupList& Groups) {
    const QDomElement Element = B.Add(Root, QStringLiteral("groups"));
    for (int I = 0; I < Groups.Count(); ++I) {
        QDomElement Group = B.Add(Element, QStringLiteral("group"));
        Group.setAttribute(QStringLiteral("name"), QString::fromStdString(Groups.Name(I)));
        // A group without addresses still gets its element and name.
        for (const TIPAddr& Addr : Groups.GroupAddresses(I))
            B.Add(Group, QStringLiteral("item"), AddressText(Addr));
    }
}

// Writes every field whatever AddrKind and PortKind say, so values the current kind does not use
// are kept too. Ports 80 and 443 become two "item" children; no ports leave "items" empty.
void AddEndpoint(TDocumentBuilder& B, const QDomElement& Filter, const QString& Side,
                 const TFilterEndpoint& Endpoint) {
    const QDomElement Element = B.Add(Filter, Side);
    const QDomElement Address = B.Add(Element, QStringLiteral("address"));
    B.Add(Address, QStringLiteral("type"), int32_t(Endpoint.AddrKind));
    B.Add(Address, QStringLiteral("address-1"), AddressText(Endpoint.Addr));
    B.Add(Address, QStringLiteral("address-2"), AddressText(Endpoint.AddrTo));
    B.Add(Address, QStringLiteral("mac"), QString::fromStdString(HWAddrToStr(Endpoint.MacAddr)));
    B.Add(Address, QStringLiteral("groupid"), Endpoint.GroupIndex);
    const QDomElement Port = B.Add(Element, QStringLiteral("port"));
    B.Add(Port, QStringLiteral("type"), int32_t(Endpoint.PortKind));
    const QDomElement Items = B.Add(Port, QStringLiteral("items"));
    for (uint16_t Number : Endpoint.Ports)
        B.Add(Items, QStringLiteral("item"), int32_t(Number));
}

void AddFilter(TDocumentBuilder& B, const QDomElement& Root, const TTrafficFilter& Filter) {
    const QDomElement Element = B.Add(Root, QStringLiteral("filter"));
    // Holds the number of the Scope enumeration, not "true" or "false" as in the sections.
    B.Add(Element, QStringLiteral("enabled"), int32_t(Filter.Scope));
    B.Add(Element, QStringLiteral("protocol"), int32_t(Filter.Protocol));
    B.Add(Element, QStringLiteral("vlanid"), int32_t(Filter.VlanId));
    AddEndpoint(B, Element, QStringLiteral("source"), Filter.Source);
    AddEndpoint(B, Element, QStringLiteral("destination"), Filter.Destination);
}

} // namespace

QByteArray WriteProfileDocument(const TProfileValues& Values) {
    TDocumentBuilder B;
    // Must be the first node, since XML allows the declaration only at the very start.
    B.Document.appendChild(B.Document.createProcessingInstruction(
        QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    const QDomElement Root = B.Add(B.Document, QStringLiteral("simulator-profile"));
    ForEachProfileSection([&](const auto& Section) { AddSection(B, Root, Section, Values); });
    AddGroups(B, Root, Values.Groups);
    // An absent filter is written as a default one, so the document always has the element.
    AddFilter(B, Root, Values.Filter.value_or(TTrafficFilter{}));
    if (Values.Scenario)
        WriteProfileScenario(B.Document, Root, *Values.Scenario);
    return B.Document.toByteArray(2);
}

// The address groups and the filter of a profile. Addresses are taken by
// their look: a dot makes IPv4, a colon IPv6. A group item that is neither a
// valid IPv4 nor a valid IPv6 address (a host name, say) is dropped; in the
// filter such an address refuses the profile, as does a port list that the
// filter could never match with, so no impossible filter reaches the engine.
#include "persistence/ProfileFields.h"
#include "persistence/ProfileReader.h"
#include "rules/TextUtil.h"

#include <arpa/inet.h>

namespace ProfileFields {

namespace {

[[noreturn]] void Refuse(const QString& Text) {
    throw EProfileError(Text.toStdString());
}

// StrToIPv4 reads anything it cannot parse as 255.255.255.255.
bool TryParseIPv4(const QString& Text, TIPAddr& Addr) {
    const std::string Bytes = Text.trimmed().toStdString();
    const uint32_t Value = StrToIPv4(Bytes);
    if (Value == INADDR_NONE && Bytes != "255.255.255.255")
        return false;
    Addr = TIPAddr::FromIPv4(Value);
    return true;
}

bool TryParseIPv6(const QString& Text, TIPAddr& Addr) {
    TIn6_addr Value;
    if (!TryStrToIn6Addr(Text.trimmed().toStdString(), Value))
        return false;
    Addr = TIPAddr::FromIPv6(Value);
    return true;
}

// Text with neither a dot nor a colon returns false without being parsed. ReadGroups then drops
// the item, while FilterAddress goes on to try it as a plain number.
bool TryParseAddress(const QString& Text, TIPAddr& Addr) {
    if (Text.contains(u'.'))
        return TryParseIPv4(Text, Addr);
    if (Text.contains(u':'))
        return TryParseIPv6(Text, Addr);
    return false;
}

// Besides the two families, a plain number is the 32-bit IPv4 value ("0").
TIPAddr FilterAddress(const QDomElement& Address, const QString& Name) {
    const QString Text = ReadProfileValue(Address, Name, QStringLiteral("0"));
    TIPAddr Addr;
    if (TryParseAddress(Text, Addr))
        return Addr;
    if (Text.contains(u'.') || Text.contains(u':'))
        Refuse(QStringLiteral("'%1' is not a valid IP address").arg(Text));
    return TIPAddr::FromIPv4(static_cast<uint32_t>(TextUtil::StrToInt(Text.toStdString())));
}

void ReadAddress(const QDomElement& Address, TFilterEndpoint& Endpoint) {
    // The range check runs before the cast, so the enum never receives a number outside 0 to 5; a
    // missing type gives 3.
    Endpoint.AddrKind = static_cast<TAddrKind>(Ranged(Address, QStringLiteral("type"), 3, 0, 5));
    Endpoint.Addr = FilterAddress(Address, QStringLiteral("address-1"));
    Endpoint.AddrTo = FilterAddress(Address, QStringLiteral("address-2"));
    const QString Mac = ReadProfileValue(Address, QStringLiteral("mac"), {});
    // Unlike an IP address, a missing or unreadable MAC address does not refuse the profile but
    // becomes ZeroHWAddr.
    if (!TryStrToHWAddr(Mac.trimmed().toStdString(), Endpoint.MacAddr))
        Endpoint.MacAddr = ZeroHWAddr;
    Endpoint.GroupIndex = Integer(Address, QStringLiteral("groupid"), -1);
}

// Text that is no number becomes port 0 and still counts as an entry when PortsFitKind looks at
// the list; a number outside 0 to 65535, such as 65536, refuses the profile.
uint16_t PortNumber(const QString& Text) {
    int Value;
    if (!TextUtil::TryStrToInt(Text.toStdString(), Value))
        return 0;
    if (Value < 0 || Value > 65535)
        Refuse(QStringLiteral("%1 is not a port number").arg(Value));
    return static_cast<uint16_t>(Value);
}

// Tells whether the number and order of the ports suit the port kind. For pkRange, 80 then 443
// fits, 80 then 80 fits as a range of one port, and 443 then 80 does not. Under pkAny the ports
// are not looked at, so leftover entries do no harm.
bool PortsFitKind(const TFilterEndpoint& Endpoint) {
    const std::vector<uint16_t>& Ports = Endpoint.Ports;
    switch (Endpoint.PortKind) {
    case pkAny:
        return true;
    case pkSingle:
        return Ports.size() == 1;
    case pkRange:
        return Ports.size() == 2 && Ports[0] <= Ports[1];
    case pkList:
        return !Ports.empty();
    }
    return false;
}

// For elements whose absence must refuse the profile instead of falling back to defaults; Owner
// only words the message.
QDomElement RequiredChild(const QDomElement& Parent, const QString& Name, const QString& Owner) {
    const QDomElement Child = Parent.firstChildElement(Name);
    if (Child.isNull())
        Refuse(QStringLiteral("The %1 has no \"%2\" element").arg(Owner, Name));
    return Child;
}

void ReadPorts(const QDomElement& Port, TFilterEndpoint& Endpoint, const QString& Side) {
    // Cleared first so that the count checked below covers this document's items alone. The check
    // has to wait until both the type and all the items are read, since it compares one with the
    // other.
    Endpoint.Ports.clear();
    Endpoint.PortKind = static_cast<TPortKind>(Ranged(Port, QStringLiteral("type"), 0, 0, 3));
    ForEachChildElement(Port.firstChildElement(QStringLiteral("items")),
                        [&Endpoint](const QDomElement& Item) {
                            Endpoint.Ports.push_back(PortNumber(Item.text()));
                        });
    if (!PortsFitKind(Endpoint))
        Refuse(QStringLiteral("The ports of the filter's %1 do not fit its port type %2")
                   .arg(Side)
                   .arg(Endpoint.PortKind));
}

void ReadEndpoint(const QDomElement& Filter, const QString& Side, TFilterEndpoint& Endpoint) {
    const QDomElement Element = RequiredChild(Filter, Side, QStringLiteral("filter"));
    // The address element may be missing: every read from the null element then gives its default,
    // so the type is 3, both addresses are 0 and the group index is -1. The port element is
    // required.
    ReadAddress(Element.firstChildElement(QStringLiteral("address")), Endpoint);
    ReadPorts(RequiredChild(Element, QStringLiteral("port"), QStringLiteral("filter's ") + Side),
              Endpoint, Side);
}

} // namespace

// Reads every child element as a group and every child of that as an address, whatever their tags
// are. A null GroupsElement gives an empty list.
TGroupList ReadGroups(const QDomElement& GroupsElement) {
    TGroupList Groups;
    ForEachChildElement(GroupsElement, [&Groups](const QDomElement& Group) {
        TIPAddrList Addresses;
        ForEachChildElement(Group, [&Addresses](const QDomElement& Item) {
            TIPAddr Addr;
            if (TryParseAddress(Item.text(), Addr))
                Addresses.push_back(Addr);
        });
        // The group is added even when all of its items were dropped, so it survives with an empty
        // address list.
        Groups.Add(Group.attribute(QStringLiteral("name")).toStdString(), Addresses);
    });
    return Groups;
}

// Each number is checked against its range before it is cast, and a missing one counts as 0. Both
// endpoints are required, so a filter that has a source but no destination refuses the profile.
TTrafficFilter ReadFilter(const QDomElement& FilterElement) {
    TTrafficFilter Filter;
    Filter.Scope =
        static_cast<TFilterScope>(Ranged(FilterElement, QStringLiteral("enabled"), 0, 0, 2));
    Filter.Protocol =
        static_cast<TFilterProtocol>(Ranged(FilterElement, QStringLiteral("protocol"), 0, 0, 16));
    Filter.VlanId =
        static_cast<uint16_t>(Ranged(FilterElement, QStringLiteral("vlanid"), 0, 0, 65535));
    ReadEndpoint(FilterElement, QStringLiteral("source"), Filter.Source);
    ReadEndpoint(FilterElement, QStringLiteral("destination"), Filter.Destination);
    return Filter;
}

} // namespace ProfileFields

/*
 * Translates between rows of the protocol list and TFilterProtocol values through one table whose
 * index is the row. The position tests repeat row numbers from that table as literals, so adding,
 * removing or moving an entry means changing them too.
 */
#include "ui/FilterProtocolList.h"

#include <QCoreApplication>
#include <array>

namespace {

struct TProtocolEntry {
    const char* Text;
    TFilterProtocol Protocol;
};

// Rows: 0 is "Any", 1 to 7 IPv4, 8 to 14 IPv6, 15 PPPoE, 16 ARP. The macro just marks a text for
// translation; the lookup happens in ProtocolListTexts.
constexpr std::array<TProtocolEntry, 17> Entries{{
    {QT_TRANSLATE_NOOP("TfmEditFilter", "Any"), fpAny},
    {QT_TRANSLATE_NOOP("TfmEditFilter", "Any IPv4"), fpIPv4Any},
    {QT_TRANSLATE_NOOP("TfmEditFilter", "IPv4 TCP"), fpIPv4TCP},
    {QT_TRANSLATE_NOOP("TfmEditFilter", "IPv4 UDP"), fpIPv4UDP},
    {QT_TRANSLATE_NOOP("TfmEditFilter", "IPv4 TCP/UDP"), fpIPv4TCPUDP},
    {QT_TRANSLATE_NOOP("TfmEditFilter", "IPv4 AH/ESP"), fpIPv4AHESP},
    {QT_TRANSLATE_NOOP("TfmEditFilter", "IPv4 ICMP"), fpIPv4ICMP},
    {QT_TRANSLATE_NOOP("TfmEditFilter", "IPv4 GRE"), fpIPv4GRE},
    {QT_TRANSLATE_NOOP("TfmEditFilter", "Any IPv6"), fpIPv6Any},
    {QT_TRANSLATE_NOOP("TfmEditFilter", "IPv6 TCP"), fpIPv6TCP},
    {QT_TRANSLATE_NOOP("TfmEditFilter", "IPv6 UDP"), fpIPv6UDP},
    {QT_TRANSLATE_NOOP("TfmEditFilter", "IPv6 TCP/UDP"), fpIPv6TCPUDP},
    {QT_TRANSLATE_NOOP("TfmEditFilter", "IPv6 AH/ESP"), fpIPv6AHESP},
    {QT_TRANSLATE_NOOP("TfmEditFilter", "IPv6 ICMP"), fpIPv6ICMP},
    {QT_TRANSLATE_NOOP("TfmEditFilter", "IPv6 GRE"), fpIPv6GRE},
    {QT_TRANSLATE_NOOP("TfmEditFilter", "PPPoE"), fpPPPoE},
    {QT_TRANSLATE_NOOP("TfmEditFilter", "ARP"), fpARP},
}};

} // namespace

QStringList ProtocolListTexts() {
    QStringList Texts;
    for (const TProtocolEntry& Entry : Entries)
        Texts << QCoreApplication::translate("TfmEditFilter", Entry.Text);
    return Texts;
}

TFilterProtocol ProtocolAtPosition(int Position) {
    // Also covers -1, the index of a list with no selection.
    if (Position < 0 || Position >= static_cast<int>(Entries.size()))
        return fpAny;
    return Entries[Position].Protocol;
}

int PositionOfProtocol(TFilterProtocol Protocol) {
    for (size_t I = 0; I < Entries.size(); ++I)
        if (Entries[I].Protocol == Protocol)
            return static_cast<int>(I);
    return 0;
}

bool IsIPv4Position(int Position) {
    // From "Any IPv4" to "IPv4 GRE".
    return Position >= 1 && Position <= 7;
}

bool IsIPv6Position(int Position) {
    return Position >= 8 && Position <= 14;
}

bool IsIPPosition(int Position) {
    // "Any", PPPoE and ARP belong to neither family, so they are not IP positions.
    return IsIPv4Position(Position) || IsIPv6Position(Position);
}

bool IsPortPosition(int Position) {
    // The IPv6 rows repeat the IPv4 ones seven places on: TCP is 2 and 9, UDP 3 and 10, TCP/UDP 4
    // and 11.
    switch (Position) {
    case 2:
    case 3:
    case 4:
    case 9:
    case 10:
    case 11:
        return true;
    default:
        return false;
    }
}

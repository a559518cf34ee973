/*
 * Turns a typed port list into a table of protocol bits per port and tests frames against it.
 * SetPortList cuts the text at its commas, ParseItem takes off the protocol letter and expands a
 * range, and Merge adds the bits to the table. IsBlocked reads the link header, the network header
 * and the ports in that order, because each step needs what the one before it found.
 */
#include "rules/PortBlocking.h"

#include "common/Exceptions.h"
#include "rules/FrameHeaders.h"
#include "rules/TextUtil.h"

#include <memory>

using namespace FrameHeaders;

void TPortBlocking::TPortList::Merge(uint16_t Port, TPortProtoSet Protocols) {
    // FCount counts distinct ports: with t80,u80 the second merge finds bit 1 set, makes the entry
    // 3 and leaves the count at 1.
    if (FTable[Port] == 0)
        ++FCount;
    FTable[Port] |= Protocols;
}

void TPortBlocking::TPortList::Clear() {
    if (FCount != 0)
        FTable.fill(0);
    FCount = 0;
}

namespace {

[[noreturn]] void RefuseEntry(std::string_view Entry) {
    throw EArgumentException("\"" + std::string(Entry) +
                             "\" is not a port or a range of ports. Write each port as a number "
                             "from 0 to 65535 and each range as from-to, such as 135-139; a t or "
                             "u in front limits it to TCP or UDP.");
}

uint16_t ParsePort(std::string_view Text, std::string_view Entry) {
    int Value;
    if (!TextUtil::TryStrToInt(Text, Value) || Value < 0 || Value > 65535)
        RefuseEntry(Entry);
    return static_cast<uint16_t>(Value);
}

void ParseItem(std::string_view Item, TPortBlocking::TPortList& Ports) {
    Item = TextUtil::Trim(Item);
    if (Item.empty())
        throw EArgumentException(
            "The list has an empty entry between two commas, or a comma at one of its ends.");
    // Keeps the entry with its letter for the messages, before the prefix is cut off below.
    const std::string_view Entry = Item;
    TPortProtoSet Protocols = PortProtoBit(ppTcp) | PortProtoBit(ppUdp);
    if (Item.front() == 't' || Item.front() == 'T') {
        Protocols = PortProtoBit(ppTcp);
        Item.remove_prefix(1);
    } else if (Item.front() == 'u' || Item.front() == 'U') {
        Protocols = PortProtoBit(ppUdp);
        Item.remove_prefix(1);
    }
    const size_t Dash = Item.find('-');
    if (Dash == std::string_view::npos) {
        Ports.Merge(ParsePort(Item, Entry), Protocols);
        return;
    }
    // Only the first dash splits. In 1-2-3 the upper part is 2-3, which is no number, and in -5
    // the lower part is empty, so both are refused.
    const uint16_t From = ParsePort(Item.substr(0, Dash), Entry);
    const uint16_t To = ParsePort(Item.substr(Dash + 1), Entry);
    if (To < From)
        throw EArgumentException("The range \"" + std::string(Entry) +
                                 "\" runs backwards. Write its lower port first.");
    // The counter is wider than a port: a uint16_t would wrap from 65535 to 0 and never get past a
    // To of 65535.
    for (unsigned Port = From; Port <= To; ++Port)
        Ports.Merge(static_cast<uint16_t>(Port), Protocols);
}

} // namespace

void TPortBlocking::SetPortList(const std::string& Text) {
    Ports.Clear();
    // An empty text is a valid list of no ports, while one of blanks alone goes on to ParseItem
    // and raises.
    if (Text.empty())
        return;
    std::string_view Rest = Text;
    for (;;) {
        const size_t Comma = Rest.find(',');
        ParseItem(Rest.substr(0, Comma), Ports);
        // Tested after parsing, so a comma at the very end leaves an empty Rest for one more pass,
        // which ParseItem refuses.
        if (Comma == std::string_view::npos)
            break;
        Rest.remove_prefix(Comma + 1);
    }
}

bool TPortBlocking::IsBlocked(const uint8_t* Frame, size_t Length) const {
    if (!Enabled || Ports.Empty())
        return false;
    TLinkHeader Link;
    TNetworkHeader Network;
    uint16_t Source, Destination;
    if (!ReadLinkHeader(Frame, Length, Link) || !ReadNetworkHeader(Frame, Length, Link, Network))
        return false;
    TPortProtocol Protocol;
    if (Network.Protocol == ProtoTCP)
        Protocol = ppTcp;
    else if (Network.Protocol == ProtoUDP)
        Protocol = ppUdp;
    else
        return false;
    if (!ReadPorts(Frame, Length, Network.Transport, Source, Destination))
        return false;
    // A listed source port decides alone, even when its protocols differ
    // from the frame's and the destination port would block it.
    TPortProtoSet Found = Ports.Find(Source);
    if (Found == 0)
        Found = Ports.Find(Destination);
    return (Found & PortProtoBit(Protocol)) != 0;
}

void ValidatePortList(const std::string& Text) {
    // The table inside takes 65536 bytes, so the object lives on the heap and not on the caller's
    // stack.
    const auto Scratch = std::make_unique<TPortBlocking>();
    Scratch->SetPortList(Text);
}

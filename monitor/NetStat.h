#pragma once
// The host's established TCP connections, IPv4 and IPv6, as the connection
// list shows them, read from the kernel's socket diagnostics of the network
// namespace the list was created in. Connections between 127.0.0.1 or ::1
// and anything are left out: they never cross an adapter, so nothing the
// program does can reach them. Terminating one aborts it; its peer sees a
// reset.
#include "common/IPUtil.h"
#include "platform/Netlink.h"

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <vector>

enum TNetStatProtocol : uint8_t { npTcp = 0, npUdp = 1 };

// A refused termination, with the system's reason.
class ENetStatTerminate : public std::runtime_error {
public:
    ENetStatTerminate(const std::string& Message, int Error)
        : std::runtime_error(Message), FError(Error) {}
    int Error() const { return FError; }

private:
    int FError;
};

class TNetStatEntry {
public:
    uint8_t Protocol = npTcp;
    TIPAddr RemoteAddr;
    TIPAddr LocalAddr;
    // 1 "CLOSED" .. 12 "DELETE_TCB"; TcpStateNumber maps the kernel's states.
    uint32_t State = 0;
    // Network byte order.
    uint16_t RemotePort = 0;
    uint16_t LocalPort = 0;
    // The interface a link-local IPv6 connection is bound to; it is needed to
    // find the connection again, never shown.
    uint32_t Interface = 0;

    QString ProtocolText() const;
    QString LocalText() const;
    QString RemoteText() const;
    QString StateText() const;
    bool IsIPv6() const;
    // Throws ENetStatTerminate when the privileged helper refuses (another
    // user's connection, for anyone but root) or the kernel does. A connection that has
    // already gone counts as terminated.
    void Terminate() const;
};

// The state number of a kernel TCP state (TCP_ESTABLISHED, ...); 0 for one
// the kernel does not define.
uint32_t TcpStateNumber(uint8_t KernelState);

// "addr : port" with the port in decimal.
QString EndpointText(const TIPAddr& Addr, uint16_t NetworkPort);

class TNetStat {
public:
    // Reads the namespace of the calling thread, now and at every Reload.
    TNetStat();
    TNetStat(const TNetStat&) = delete;
    TNetStat& operator=(const TNetStat&) = delete;

    // Empties the list and reads the established connections again; a
    // family that cannot be read contributes nothing.
    void Reload();
    void Clear() { FItems.clear(); }

    size_t Count() const { return FItems.size(); }
    const TNetStatEntry& operator[](size_t Index) const { return FItems[Index]; }
    std::vector<TNetStatEntry>::const_iterator begin() const { return FItems.begin(); }
    std::vector<TNetStatEntry>::const_iterator end() const { return FItems.end(); }

private:
    Netlink::TSocket FSocket;
    std::vector<TNetStatEntry> FItems;
};

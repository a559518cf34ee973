#pragma once
// The packet driver: stands between one network adapter and the host's protocol
// stack, holds every frame that crosses it for the program, and takes frames back
// to send on to the wire or up to the stack. The records keep the packed layout
// that every stored packet copies byte for byte. Every operation answers true on
// success; all of them may be called from several threads at once. LastError
// tells why the calling thread's last failed operation failed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

class TEvent;
struct TKernelRuleSet;
struct TKernelCounts;

// An adapter as the driver knows it; 0 names no adapter.
using THandle = uint64_t;

constexpr size_t MaxEtherFrame = 1514;
constexpr size_t MaxPacketsPerRequest = 64;
constexpr size_t MaxAdapters = 32;
constexpr size_t AdapterNameSize = 256;
constexpr size_t EtherAddressSize = 6;

// Device flags of a packet buffer: which way the frame was going.
constexpr uint32_t PacketFlagOnSend = 1;    // sent by the local stack toward the network
constexpr uint32_t PacketFlagOnReceive = 2; // received from the network

// NDIS flags of a packet buffer.
constexpr uint32_t NdisFlagNoLoopback = 0x80;

// Adapter modes.
constexpr uint32_t AdapterModeStop = 0;
constexpr uint32_t AdapterModeSentTunnel = 1;
constexpr uint32_t AdapterModeRecvTunnel = 2;
constexpr uint32_t AdapterModeIntercept = AdapterModeSentTunnel | AdapterModeRecvTunnel;

// Hardware packet filter bits.
constexpr uint32_t HwFilterDirected = 0x01;
constexpr uint32_t HwFilterMulticast = 0x02;
constexpr uint32_t HwFilterAllMulticast = 0x04;
constexpr uint32_t HwFilterBroadcast = 0x08;
constexpr uint32_t HwFilterPromiscuous = 0x20;
// What an adapter receives before anyone changes its filter.
constexpr uint32_t HwFilterDefault = HwFilterDirected | HwFilterMulticast | HwFilterBroadcast;

#pragma pack(push, 1)

// One frame with the driver's bookkeeping around it.
struct TIntermediateBuffer {
    uint8_t DriverHeader[16];
    uint32_t DeviceFlags;
    uint32_t Length;
    uint32_t NdisFlags;
    uint8_t DriverTrailer[24];
    uint8_t Data[MaxEtherFrame];
};

// When the frame reached the machine (CLOCK_MONOTONIC, ns), for drivers that
// know it, kept in the driver's trailer; 0 when not known.
inline uint64_t ArrivalNs(const TIntermediateBuffer& Buffer) {
    uint64_t Ns = 0;
    std::memcpy(&Ns, Buffer.DriverTrailer, sizeof Ns);
    return Ns;
}
inline void SetArrivalNs(TIntermediateBuffer& Buffer, uint64_t Ns) {
    std::memcpy(Buffer.DriverTrailer, &Ns, sizeof Ns);
}

// A batch of frames for one adapter. Reading: Count is the capacity, Filled
// the number of buffers the driver filled. Sending: Count frames from the
// start of Packets are sent; Filled is the number the driver took.
struct TEtherMultiRequest {
    THandle Adapter;
    uint32_t Count;
    uint32_t Filled;
    TIntermediateBuffer* Packets[MaxPacketsPerRequest];
};

struct TAdapterMode {
    THandle Adapter;
    uint32_t Flags;
};

// The adapters the driver may intercept; entry i of every array belongs to
// adapter i. Names are zero-terminated.
struct TTcpAdapterList {
    uint32_t Count;
    char Names[MaxAdapters][AdapterNameSize];
    THandle Handles[MaxAdapters];
    uint32_t Medium[MaxAdapters];
    uint8_t CurrentAddress[MaxAdapters][EtherAddressSize];
    uint16_t Mtu[MaxAdapters];
};

#pragma pack(pop)

static_assert(sizeof(TIntermediateBuffer) == 1566);
static_assert(offsetof(TIntermediateBuffer, DeviceFlags) == 16);
static_assert(offsetof(TIntermediateBuffer, Length) == 20);
static_assert(offsetof(TIntermediateBuffer, NdisFlags) == 24);
static_assert(offsetof(TIntermediateBuffer, Data) == 52);
static_assert(sizeof(TEtherMultiRequest) == 528);
static_assert(offsetof(TEtherMultiRequest, Count) == 8);
static_assert(offsetof(TEtherMultiRequest, Filled) == 12);
static_assert(offsetof(TEtherMultiRequest, Packets) == 16);
static_assert(sizeof(TAdapterMode) == 12);
static_assert(sizeof(TTcpAdapterList) == 8836);
static_assert(offsetof(TTcpAdapterList, Handles) == 8196);
static_assert(offsetof(TTcpAdapterList, Medium) == 8452);
static_assert(offsetof(TTcpAdapterList, CurrentAddress) == 8580);
static_assert(offsetof(TTcpAdapterList, Mtu) == 8772);

class TPacketDriver {
public:
    TPacketDriver() = default;
    virtual ~TPacketDriver() = default;
    TPacketDriver(const TPacketDriver&) = delete;
    TPacketDriver& operator=(const TPacketDriver&) = delete;

    // False when this process cannot use the driver at all.
    virtual bool IsDriverLoaded() const = 0;
    virtual bool GetTcpipBoundAdaptersInfo(TTcpAdapterList& List) = 0;
    // True for dial-up pseudo-adapters, which have no frames of their own.
    virtual bool IsNdiswanIp(const char* AdapterName) const;
    virtual bool IsNdiswanIpv6(const char* AdapterName) const;
    virtual bool IsNdiswanBh(const char* AdapterName) const;
    // The name people know the adapter by; fails when it has none besides
    // its internal name.
    virtual bool ConvertWindows2000AdapterName(const char* AdapterName, char* FriendlyName,
                                               uint32_t FriendlyNameSize) const = 0;
    // Event is signalled when frames start waiting for ReadPackets, so a
    // reader reads until ReadPackets answers false, or fills fewer buffers
    // than it asked for, before it waits again.
    // Null withdraws the event, which must outlive its registration.
    virtual bool SetPacketEvent(THandle Adapter, TEvent* Event) = 0;
    virtual bool GetHwPacketFilter(THandle Adapter, uint32_t& Filter) = 0;
    virtual bool SetHwPacketFilter(THandle Adapter, uint32_t Filter) = 0;
    virtual bool SetAdapterMode(const TAdapterMode& Mode) = 0;
    // Never blocks; takes up to Request.Count frames and answers false when
    // no frame was waiting. The driver may reorder the first Request.Filled
    // pointers of the request, to hand frames over in the order they arrived. A frame no packet
    // buffer can hold is passed on unseen, so a read may answer true with no buffer filled; the
    // reader then checks for a stop and reads again. A read that fills fewer buffers than it may
    // (Request.Count, at most MaxPacketsPerRequest) leaves nothing waiting that the event does not
    // signal.
    virtual bool ReadPackets(TEtherMultiRequest& Request) = 0;
    virtual bool SendPacketsToAdapter(TEtherMultiRequest& Request) = 0;
    virtual bool SendPacketsToMstcp(TEtherMultiRequest& Request) = 0;
    // Discards the frames held for the adapter.
    virtual bool FlushAdapterPacketQueue(THandle Adapter) = 0;

    // Where the backend decides frames in the kernel (see KernelRules.h),
    // the rules it decides them by for the adapter, and what it counted of
    // the frames it passed itself. A backend without a kernel part answers
    // false: every frame then reaches the reader.
    virtual bool SetKernelRules(THandle Adapter, const TKernelRuleSet& Rules);
    virtual bool TakeKernelCounts(THandle Adapter, TKernelCounts& Counts);

    // The reason for the calling thread's last failed operation, in words for
    // the user ("attaching to ingress of eth0: Operation not permitted");
    // empty when no failure said why. Kept per thread, as errno is, so one
    // thread's failure never shows up as another's reason.
    virtual std::string LastError() const;
};

// For backends: records Reason as the calling thread's last error and answers
// false, the result of the operation that failed.
bool FailWith(std::string Reason);
// Reason for a failed system call: What, then the system's text for errno.
bool FailWithErrno(const std::string& What);

// Opens the backend named by LINKBENCH_DRIVER: "linux" (the default) or
// "memory"; any other name gives a driver that is not loaded.
std::unique_ptr<TPacketDriver> OpenFilterDriver();

/* The diversion on an intercepted interface's ingress and egress. A frame
 * that the driver hands back (it carries LB_DIVERSION_MARK) passes once. Every
 * other frame meets the rules of the generation in force: the direction test
 * and the traffic filter, decided here exactly as the engine decides them in
 * user space, so only frames that the simulation acts on go to the driver's
 * taps. A frame the simulation would leave alone passes at once; a frame of a
 * direction on which nothing acts is counted and passes. Without rules, or
 * with rules switched off (a bridge), every frame goes to the taps.
 *
 * Frames are read as user space would read them from a tap: a VLAN tag that
 * the kernel holds beside the data counts as if it were in the frame, and a
 * frame is too short for a field exactly when the copy user space gets would
 * be. */
#include "KernelLayout.h"

#include <bpf/bpf_endian.h>
#include <bpf/bpf_helpers.h>
#include <linux/bpf.h>
#include <linux/pkt_cls.h>
#include <stdbool.h>

char LICENSE[] SEC("license") = "Dual BSD/GPL";

struct {
    __uint(type, BPF_MAP_TYPE_HASH);
    __uint(max_entries, LB_MAX_INTERFACES);
    __type(key, __u32);
    __type(value, struct lb_taps);
} lb_taps SEC(".maps");

struct {
    __uint(type, BPF_MAP_TYPE_ARRAY);
    __uint(max_entries, 1);
    __type(key, __u32);
    __type(value, struct lb_control);
} lb_control SEC(".maps");

struct {
    __uint(type, BPF_MAP_TYPE_ARRAY);
    __uint(max_entries, LB_GENERATIONS);
    __type(key, __u32);
    __type(value, struct lb_filter);
} lb_filters SEC(".maps");

struct {
    __uint(type, BPF_MAP_TYPE_HASH);
    __uint(map_flags, BPF_F_NO_PREALLOC);
    __uint(max_entries, LB_MAX_ADDRESSES);
    __type(key, struct lb_address_key);
    __type(value, __u8);
} lb_addresses SEC(".maps");

struct {
    __uint(type, BPF_MAP_TYPE_HASH);
    __uint(map_flags, BPF_F_NO_PREALLOC);
    __uint(max_entries, LB_MAX_PORTS);
    __type(key, struct lb_port_key);
    __type(value, __u8);
} lb_ports SEC(".maps");

struct {
    __uint(type, BPF_MAP_TYPE_PERCPU_ARRAY);
    __uint(max_entries, 2);
    __type(key, __u32);
    __type(value, struct lb_counter);
} lb_counters SEC(".maps");

#define ETHER_IPV4 0x0800
#define ETHER_IPV6 0x86DD
#define ETHER_ARP 0x0806
#define ETHER_PPPOE_DISCOVERY 0x8863
#define ETHER_PPPOE_SESSION 0x8864
#define ETHER_VLAN 0x8100

/* TTrafficDirection, TFilterScope, TFilterProtocol, TAddrKind, TPortKind. */
enum { tdIncoming = 0, tdOutgoing = 1, tdBoth = 2 };
enum { fsEverything = 0, fsMatching = 1 };
enum {
    fpAny = 0,
    fpIPv4TCP = 1,
    fpIPv4UDP,
    fpIPv4TCPUDP,
    fpIPv4AHESP,
    fpIPv4GRE,
    fpIPv4ICMP,
    fpIPv4Any,
    fpIPv6TCP,
    fpIPv6UDP,
    fpIPv6TCPUDP,
    fpIPv6AHESP,
    fpIPv6GRE,
    fpIPv6ICMP,
    fpIPv6Any,
    fpPPPoE,
    fpARP
};
enum { akLocalHost = 0, akSingleIP, akIPRange, akAnyIP, akMAC, akGroup };
enum { pkAny = 0, pkSingle, pkRange, pkList };

/* One frame as user space would see it. Offsets are those of that view;
 * shift is 4 when the kernel holds the frame's VLAN tag beside the data,
 * which then lies 4 bytes earlier from the end of the tag on. */
struct frame {
    struct __sk_buff* skb;
    __u32 length;
    __u32 shift;
    __u16 vlan_id;
    __u16 ether_type;
    __u32 network;
    bool has_network;
    __u8 protocol;
    __u32 transport;
};

/* Reads Size bytes at Offset (at or past the tag) of the frame's view.
 * Every buffer that a load fills starts zeroed: the helper loads these
 * programs without CAP_PERFMON, so the verifier also walks the paths that the
 * processor may take by speculation, and on Linux 7.3 it refuses a read of
 * stack that only a successful load would have filled (6.18 let it pass). */
static __always_inline bool load(const struct frame* f, __u32 offset, void* to, __u32 size) {
    if (offset + size > f->length)
        return false;
    return bpf_skb_load_bytes(f->skb, offset - f->shift, to, size) == 0;
}

static __always_inline bool load16(const struct frame* f, __u32 offset, __u16* value) {
    __u16 raw = 0;
    if (!load(f, offset, &raw, sizeof raw))
        return false;
    *value = bpf_ntohs(raw);
    return true;
}

static __always_inline bool read_link_header(struct __sk_buff* skb, struct frame* f) {
    f->skb = skb;
    f->shift = 0;
    f->length = skb->len;
    if (skb->vlan_present) {
        f->shift = 4;
        f->length += 4;
        __u16 inner = 0;
        if (bpf_skb_load_bytes(skb, 12, &inner, sizeof inner) != 0)
            return false;
        if (skb->vlan_proto == bpf_htons(ETHER_VLAN)) {
            f->vlan_id = skb->vlan_tci & 0x0FFF;
            f->ether_type = bpf_ntohs(inner);
            f->network = 18;
        } else {
            /* Not a tag user space recognises: an EtherType of its own. */
            f->vlan_id = 0;
            f->ether_type = bpf_ntohs((__u16)skb->vlan_proto);
            f->network = 14;
        }
        return true;
    }
    if (f->length < 14)
        return false;
    __u16 type = 0;
    if (!load16(f, 12, &type))
        return false;
    if (type == ETHER_VLAN) {
        __u16 tci = 0;
        if (!load16(f, 14, &tci) || !load16(f, 16, &f->ether_type))
            return false;
        f->vlan_id = tci & 0x0FFF;
        f->network = 18;
    } else {
        f->vlan_id = 0;
        f->ether_type = type;
        f->network = 14;
    }
    return true;
}

static __always_inline void read_network_header(struct frame* f) {
    f->has_network = false;
    __u8 bytes[10] = {};
    if (f->ether_type == ETHER_IPV4) {
        if (!load(f, f->network, bytes, 10))
            return;
        f->protocol = bytes[9];
        f->transport = f->network + 4 * (bytes[0] & 0x0F);
        f->has_network = true;
    } else if (f->ether_type == ETHER_IPV6) {
        if (!load(f, f->network, bytes, 7))
            return;
        f->protocol = bytes[6];
        f->transport = f->network + 40;
        f->has_network = true;
    }
}

static __always_inline bool is_ipv4_protocol(__u8 p) {
    return p >= fpIPv4TCP && p <= fpIPv4Any;
}

static __always_inline bool is_ipv6_protocol(__u8 p) {
    return p >= fpIPv6TCP && p <= fpIPv6Any;
}

static __always_inline bool is_port_protocol(__u8 p) {
    return p == fpIPv4TCP || p == fpIPv4UDP || p == fpIPv4TCPUDP || p == fpIPv6TCP ||
           p == fpIPv6UDP || p == fpIPv6TCPUDP;
}

#define BIT(n) ((__u64)1 << (n))

static __always_inline bool transport_passes(__u8 p, __u8 field) {
    __u64 mask;
    switch (p) {
    case fpIPv4Any:
    case fpIPv6Any:
        return true;
    case fpIPv4TCP:
    case fpIPv6TCP:
        mask = BIT(6);
        break;
    case fpIPv4UDP:
    case fpIPv6UDP:
        mask = BIT(17);
        break;
    case fpIPv4TCPUDP:
    case fpIPv6TCPUDP:
        mask = BIT(6) | BIT(17);
        break;
    case fpIPv4AHESP:
    case fpIPv6AHESP:
        mask = BIT(51) | BIT(50);
        break;
    case fpIPv4GRE:
    case fpIPv6GRE:
        mask = BIT(47);
        break;
    case fpIPv4ICMP:
        mask = BIT(1);
        break;
    case fpIPv6ICMP:
        mask = BIT(58) | BIT(1);
        break;
    default:
        return false;
    }
    return field < 64 && (mask & BIT(field)) != 0;
}

static __always_inline bool protocol_passes(__u8 p, const struct frame* f) {
    switch (f->ether_type) {
    case ETHER_IPV4:
        return is_ipv4_protocol(p) && f->has_network && transport_passes(p, f->protocol);
    case ETHER_IPV6:
        return is_ipv6_protocol(p) && f->has_network && transport_passes(p, f->protocol);
    case ETHER_ARP:
        return p == fpARP;
    case ETHER_PPPOE_DISCOVERY:
    case ETHER_PPPOE_SESSION:
        return p == fpPPPoE;
    default:
        return false;
    }
}

/* One side of the frame: its address (zero-padded) and as a number, its MAC
 * and its port. */
struct side {
    __u8 addr[16];
    __u64 hi, lo;
    __u8 mac[6];
    __u16 port;
};

static __always_inline __u64 be64(const __u8* p) {
    __u64 value;
    __builtin_memcpy(&value, p, 8);
    return __builtin_bswap64(value);
}

static __always_inline bool read_side(const struct frame* f, __u8 family, __u32 addr_offset,
                                      __u32 mac_offset, struct side* s) {
    __builtin_memset(s, 0, sizeof *s);
    if (bpf_skb_load_bytes(f->skb, mac_offset, s->mac, 6) != 0)
        return false;
    if (family == LB_FAMILY_IPV4) {
        if (!load(f, addr_offset, s->addr, 4))
            return false;
        __u32 v4;
        __builtin_memcpy(&v4, s->addr, 4);
        s->hi = 0;
        s->lo = bpf_ntohl(v4);
        return true;
    }
    if (!load(f, addr_offset, s->addr, 16))
        return false;
    s->hi = be64(s->addr);
    s->lo = be64(s->addr + 8);
    return true;
}

static __always_inline bool same_mac(const __u8* a, const __u8* b) {
    __u8 difference = 0;
    for (int i = 0; i < 6; ++i)
        difference |= a[i] ^ b[i];
    return difference == 0;
}

static __always_inline bool in_set(__u32 generation, __u32 set, __u8 family, const __u8* addr) {
    struct lb_address_key key = {};
    key.generation = generation;
    key.set = set;
    key.family = family;
    __builtin_memcpy(key.addr, addr, 16);
    return bpf_map_lookup_elem(&lb_addresses, &key) != 0;
}

static __always_inline bool not_above(__u64 ahi, __u64 alo, __u64 bhi, __u64 blo) {
    return ahi < bhi || (ahi == bhi && alo <= blo);
}

static __always_inline bool address_passes(const struct lb_endpoint* e, __u32 generation,
                                           __u8 family, const struct side* s) {
    switch (e->addr_kind) {
    case akLocalHost:
        /* An IPv4 address whose last octet is 255 counts as the host's. */
        return (family == LB_FAMILY_IPV4 && s->addr[3] == 255) ||
               in_set(generation, LB_SET_LOCAL, family, s->addr);
    case akSingleIP:
        return e->addr_family == family && e->addr_hi == s->hi && e->addr_lo == s->lo;
    case akIPRange:
        return e->range_valid && e->addr_family == family &&
               not_above(e->addr_hi, e->addr_lo, s->hi, s->lo) &&
               not_above(s->hi, s->lo, e->to_hi, e->to_lo);
    case akAnyIP:
        return true;
    case akMAC:
        return same_mac(e->mac, s->mac);
    case akGroup:
        return e->set != 0 && in_set(generation, e->set, family, s->addr);
    default:
        return false;
    }
}

static __always_inline bool port_passes(const struct lb_endpoint* e, __u32 generation, __u16 side,
                                        __u16 port) {
    switch (e->port_kind) {
    case pkAny:
        return true;
    case pkSingle:
        return e->ports_valid && port == e->port_first;
    case pkRange:
        return e->ports_valid && e->port_first <= port && port <= e->port_last;
    case pkList: {
        struct lb_port_key key = {.generation = generation, .side = side, .port = port};
        return bpf_map_lookup_elem(&lb_ports, &key) != 0;
    }
    default:
        return false;
    }
}

static __always_inline bool sides_pass(const struct lb_filter* filter, __u32 generation,
                                       __u8 family, const struct side* from, const struct side* to,
                                       bool with_ports) {
    return address_passes(&filter->source, generation, family, from) &&
           address_passes(&filter->destination, generation, family, to) &&
           (!with_ports || (port_passes(&filter->source, generation, 0, from->port) &&
                            port_passes(&filter->destination, generation, 1, to->port)));
}

static __always_inline bool matches_filter(const struct lb_filter* filter, __u32 generation,
                                           struct frame* f) {
    if (filter->vlan_id != 0 && filter->vlan_id != f->vlan_id)
        return false;
    read_network_header(f);
    const __u8 p = filter->protocol;
    if (p != fpAny && !protocol_passes(p, f))
        return false;
    if (!is_ipv4_protocol(p) && !is_ipv6_protocol(p))
        return true;

    const __u8 family = is_ipv4_protocol(p) ? LB_FAMILY_IPV4 : LB_FAMILY_IPV6;
    struct side source, destination;
    const __u32 net = f->network;
    if (family == LB_FAMILY_IPV4) {
        if (f->length < net + 20)
            return false;
        if (!read_side(f, family, net + 12, 6, &source) ||
            !read_side(f, family, net + 16, 0, &destination))
            return false;
    } else {
        if (f->length < net + 40)
            return false;
        if (!read_side(f, family, net + 8, 6, &source) ||
            !read_side(f, family, net + 24, 0, &destination))
            return false;
    }
    const bool with_ports = is_port_protocol(p);
    if (with_ports &&
        (!load16(f, f->transport, &source.port) || !load16(f, f->transport + 2, &destination.port)))
        return false;
    if (sides_pass(filter, generation, family, &source, &destination, with_ports))
        return true;
    return filter->direction == tdBoth &&
           sides_pass(filter, generation, family, &destination, &source, with_ports);
}

static __always_inline bool is_simulated(const struct lb_filter* filter, __u32 generation,
                                         struct frame* f, __u32 direction) {
    if ((direction == LB_OUTGOING && filter->direction == tdIncoming) ||
        (direction == LB_INCOMING && filter->direction == tdOutgoing))
        return false;
    if (filter->scope == fsEverything)
        return true;
    const bool matches = read_link_header(f->skb, f) && matches_filter(filter, generation, f);
    return filter->scope == fsMatching ? matches : !matches;
}

/* The headers that each segment of a large frame repeats, as user space reads
 * the segments from a tap; 0 where the frame is not TCP or UDP. */
static __always_inline __u32 segment_headers(struct frame* f) {
    read_network_header(f);
    if (!f->has_network)
        return 0;
    if (f->protocol == 17)
        return f->transport + 8;
    __u8 offset = 0;
    if (f->protocol != 6 || !load(f, f->transport + 12, &offset, 1))
        return 0;
    return f->transport + 4 * (offset >> 4);
}

static __always_inline void count(struct __sk_buff* skb, struct frame* f, __u32 direction) {
    struct lb_counter* counter = bpf_map_lookup_elem(&lb_counters, &direction);
    if (!counter)
        return;
    __u32 segments = skb->gso_segs;
    __u64 bytes = skb->len + (skb->vlan_present ? 4 : 0);
    if (segments > 1 && read_link_header(skb, f))
        bytes += (__u64)(segments - 1) * segment_headers(f);
    counter->packets += segments > 1 ? segments : 1;
    counter->bytes += bytes;
}

/* Sends the frame to a tap. While user space asks for stamps, the frame
 * leaves with its arrival stamp in front of it, so that its delay can run from
 * the moment it arrived rather than from the moment a reading thread got to
 * it. In front, not behind: a checksum the kernel still has to fill in covers
 * everything from the transport header to the end, and when the kernel cuts a
 * GSO super-frame into frames after this program, every frame gets a copy of
 * what lies before the network header, stamp included. Not stamped: frames
 * whose VLAN tag the kernel holds beside the data (the tap puts it back 12
 * bytes into what it hands over). A frame that cannot grow goes as it is; a
 * frame that grew but could not take its stamp would reach user space
 * garbled, and is dropped. */
static __always_inline int to_tap(struct __sk_buff* skb, __u32 tap,
                                  const struct lb_control* control) {
    if (control && control->stamp_cookie != 0 && !skb->vlan_present) {
        const struct lb_arrival_stamp stamp = {.ns = bpf_ktime_get_ns(),
                                               .cookie = control->stamp_cookie};
        if (bpf_skb_change_head(skb, sizeof stamp, 0) == 0 &&
            bpf_skb_store_bytes(skb, 0, &stamp, sizeof stamp, 0) != 0)
            return TC_ACT_SHOT;
    }
    return bpf_redirect(tap, 0);
}

static __always_inline int divert(struct __sk_buff* skb, __u32 direction) {
    if (skb->mark == LB_DIVERSION_MARK) {
        skb->mark = 0;
        return TC_ACT_OK;
    }
    __u32 ifindex = skb->ifindex;
    const struct lb_taps* taps = bpf_map_lookup_elem(&lb_taps, &ifindex);
    if (!taps)
        return TC_ACT_OK;
    const __u32 tap = direction == LB_INCOMING ? taps->from_wire : taps->from_stack;
    __u32 zero = 0;
    const struct lb_control* control = bpf_map_lookup_elem(&lb_control, &zero);
    if (!control)
        return bpf_redirect(tap, 0);
    __u32 generation = control->generation & (LB_GENERATIONS - 1);
    const struct lb_filter* filter = bpf_map_lookup_elem(&lb_filters, &generation);
    if (!filter || !filter->enabled)
        return to_tap(skb, tap, control);
    struct frame f = {.skb = skb};
    if (!is_simulated(filter, generation, &f, direction))
        return TC_ACT_OK;
    if (filter->verdict_simulated[direction & 1] == LB_COUNT) {
        count(skb, &f, direction);
        return TC_ACT_OK;
    }
    return to_tap(skb, tap, control);
}

SEC("tc")
int lb_divert_ingress(struct __sk_buff* skb) {
    return divert(skb, LB_INCOMING);
}

SEC("tc")
int lb_divert_egress(struct __sk_buff* skb) {
    return divert(skb, LB_OUTGOING);
}

/* The records that the diversion programs (Diversion.bpf.c) and the programs
 * in user space share through BPF maps, in plain C so both compilers read the
 * same layout. Every change here is a change of both sides at once.
 *
 * The rules come in two generations: user space fills the one not in use and
 * then flips lb_control.generation, so a frame is decided wholly by the old or
 * wholly by the new rules. */
#ifndef LINKBENCH_KERNEL_LAYOUT_H
#define LINKBENCH_KERNEL_LAYOUT_H

#include <linux/types.h>

#define LB_GENERATIONS 2

/* skb->mark of a frame that the driver hands back to the kernel: the
 * diversion lets it pass once, clearing the mark. A full 32-bit value
 * compared for equality, chosen to be unlikely to meet a mark that firewall
 * rules, VPNs or container networks set; a local frame that already carries
 * exactly this mark would pass unseen. */
#define LB_DIVERSION_MARK 0x4c42d1f7

/* lb_filter.verdict_simulated[direction], what happens to a frame that the
 * direction and the filter select. */
#define LB_DIVERT 0 /* to user space */
#define LB_COUNT 1  /* counted here and passed: nothing acts on its direction */

#define LB_INCOMING 0
#define LB_OUTGOING 1

/* Address sets of lb_address_key.set: the host's own addresses, else the
 * group at position set - LB_SET_GROUP. */
#define LB_SET_LOCAL 0
#define LB_SET_GROUP 1

#define LB_FAMILY_IPV4 0
#define LB_FAMILY_IPV6 1

struct lb_endpoint {
    __u8 addr_kind;   /* TAddrKind */
    __u8 port_kind;   /* TPortKind */
    __u8 addr_family; /* of addr and of both ends of the range */
    __u8 range_valid; /* both ends of the range are of addr_family */
    __u8 ports_valid; /* the port list fits port_kind */
    __u8 pad;
    __u8 mac[6];
    __u32 set;        /* akGroup: the address set of the group; 0 for none */
    __u16 port_first; /* pkSingle: the port; pkRange: the first */
    __u16 port_last;  /* pkRange: the last */
    __u32 reserved;   /* no hidden padding: records compare byte by byte */
    /* The address (akSingleIP, and the range's first) and the range's last,
     * as 128-bit numbers in host order: IPv4 in lo alone. */
    __u64 addr_hi, addr_lo;
    __u64 to_hi, to_lo;
};

struct lb_filter {
    /* 0: no rules installed, every frame goes to user space. */
    __u8 enabled;
    __u8 direction; /* TTrafficDirection */
    __u8 scope;     /* TFilterScope */
    __u8 protocol;  /* TFilterProtocol */
    __u16 vlan_id;
    __u8 verdict_simulated[2];
    struct lb_endpoint source;
    struct lb_endpoint destination;
};

struct lb_control {
    __u32 generation;
    __u32 pad;
    /* Non-zero: frames that go to the taps carry a struct lb_arrival_stamp
     * with this cookie in front of them (see Diversion.bpf.c). */
    __u64 stamp_cookie;
};

/* Put in front of a frame on its way to a tap: when it met the diversion
 * (CLOCK_MONOTONIC, ns) and the control's cookie, by which the reader tells a
 * stamp from a frame's own first bytes. */
struct lb_arrival_stamp {
    __u64 ns;
    __u64 cookie;
};

/* An address of a set; IPv4 fills the first four bytes, the rest is zero. */
struct lb_address_key {
    __u32 generation;
    __u32 set;
    __u8 family;
    __u8 pad[3];
    __u8 addr[16];
};

/* A port of an endpoint's port list (side 0 source, 1 destination). */
struct lb_port_key {
    __u32 generation;
    __u16 side;
    __u16 port;
};

/* Frames and bytes as user space would have read them from the taps. */
struct lb_counter {
    __u64 packets;
    __u64 bytes;
};

/* Where a diverted frame of an interface goes: the taps the driver reads. */
struct lb_taps {
    __u32 from_wire;
    __u32 from_stack;
};

#define LB_MAX_ADDRESSES 16384
#define LB_MAX_PORTS 16384
#define LB_MAX_INTERFACES 32

#endif

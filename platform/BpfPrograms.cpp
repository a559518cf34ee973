/*
 * Assembles small classifier programs instruction by instruction, loads them through the raw bpf
 * system call and binds them to interfaces. LoadReturn builds the program and Load turns it into a
 * descriptor; AttachTcx links such a descriptor to an interface, and Replace swaps the program
 * behind an existing link. A failed load or attach shows as -1 in the returned descriptor.
 */
#include "platform/BpfPrograms.h"

#include <cstddef>
#include <cstring>
#include <linux/bpf.h>
#include <linux/pkt_cls.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Bpf {

namespace {

// tcx attach points; older uapi headers do not name them yet.
constexpr uint32_t AttachTcxIngress = 46;
constexpr uint32_t AttachTcxEgress = 47;

constexpr int16_t MarkOffset = offsetof(__sk_buff, mark);

constexpr bpf_insn Insn(uint8_t Code, uint8_t Dst, uint8_t Src, int16_t Off, int32_t Imm) {
    return bpf_insn{Code, Dst, Src, Off, Imm};
}
constexpr bpf_insn MovImm(uint8_t Dst, int32_t Imm) {
    return Insn(BPF_ALU64 | BPF_MOV | BPF_K, Dst, 0, 0, Imm);
}
// The verifier refuses immediate stores into the context, so the mark is
// always written from a register.
constexpr bpf_insn StoreWord(uint8_t Dst, int16_t Off, uint8_t Src) {
    return Insn(BPF_STX | BPF_W | BPF_MEM, Dst, Src, Off, 0);
}
constexpr bpf_insn Call(int32_t Helper) {
    return Insn(BPF_JMP | BPF_CALL, 0, 0, 0, Helper);
}
constexpr bpf_insn Exit() {
    return Insn(BPF_JMP | BPF_EXIT, 0, 0, 0, 0);
}

long BpfCall(int Command, bpf_attr& Attr) {
    return syscall(__NR_bpf, Command, &Attr, sizeof Attr);
}

template <size_t N> TUniqueFd Load(const bpf_insn (&Program)[N]) {
    static const char License[] = "Dual BSD/GPL";
    bpf_attr Attr;
    // The kernel refuses a command whose unused attribute bytes are not zero, so the whole union
    // is cleared before the fields are set.
    std::memset(&Attr, 0, sizeof Attr);
    Attr.prog_type = BPF_PROG_TYPE_SCHED_CLS;
    Attr.insn_cnt = N;
    Attr.insns = reinterpret_cast<uint64_t>(Program);
    Attr.license = reinterpret_cast<uint64_t>(License);
    return TUniqueFd(static_cast<int>(BpfCall(BPF_PROG_LOAD, Attr)));
}

} // namespace

// R1 holds the context on entry, so the mark must be stored through it before R1 is reused as the
// first argument of redirect. The helper leaves its verdict in R0, which Exit then returns as the
// program's own.
TUniqueFd LoadReturn(int TargetIndex, bool Ingress, bool Marked) {
    const bpf_insn Program[] = {
        MovImm(BPF_REG_2, Marked ? static_cast<int32_t>(DiversionMark) : 0),
        StoreWord(BPF_REG_1, MarkOffset, BPF_REG_2),
        MovImm(BPF_REG_1, TargetIndex),
        MovImm(BPF_REG_2, Ingress ? BPF_F_INGRESS : 0),
        Call(BPF_FUNC_redirect),
        Exit(),
    };
    return Load(Program);
}

TUniqueFd AttachTcx(int Program, int Index, bool Ingress) {
    bpf_attr Attr;
    std::memset(&Attr, 0, sizeof Attr);
    Attr.link_create.prog_fd = static_cast<uint32_t>(Program);
    Attr.link_create.target_ifindex = static_cast<uint32_t>(Index);
    Attr.link_create.attach_type = Ingress ? AttachTcxIngress : AttachTcxEgress;
    return TUniqueFd(static_cast<int>(BpfCall(BPF_LINK_CREATE, Attr)));
}

bool Replace(const TUniqueFd& Link, const TUniqueFd& Program) {
    bpf_attr Attr;
    std::memset(&Attr, 0, sizeof Attr);
    Attr.link_update.link_fd = static_cast<uint32_t>(Link.Get());
    Attr.link_update.new_prog_fd = static_cast<uint32_t>(Program.Get());
    // A program that failed to load is caught before the system call, so the link goes on running
    // what it had.
    return Program.Valid() && BpfCall(BPF_LINK_UPDATE, Attr) == 0;
}

} // namespace Bpf

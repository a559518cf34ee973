#pragma once
// The privileged half of diverting one interface, done in the helper: the two
// taps (see platform/LinuxAdapter.h), the return programs on their ingress and
// the diversion links on the interface, which send what they divert to the
// taps that this diversion names in the program's taps map. The helper keeps every link; only
// the taps' descriptors go to the program. Destroying it detaches the links
// and removes the taps by index, whoever else still holds their descriptors
// or made them persistent.
#include "platform/KernelProgram.h"
#include "platform/TapDevice.h"
#include "platform/UniqueFd.h"

#include <cstdint>
#include <memory>
#include <string>

class TDiversion {
public:
    // Creates the taps of the interface with this index, with their return
    // programs attached, and brings them up. Throws std::system_error naming
    // the step that failed; refuses what is not an Ethernet interface or is
    // a tap of the driver. The diversion runs Program, which must outlive it.
    TDiversion(int Index, TKernelProgram& Program);
    ~TDiversion();
    TDiversion(const TDiversion&) = delete;
    TDiversion& operator=(const TDiversion&) = delete;

    int FromWireFd() const { return FFromWire->Fd(); }
    int FromStackFd() const { return FFromStack->Fd(); }

    // Diverts the directions named by the adapter mode bits; 0 ends the
    // diversion. Throws std::system_error; a failed diversion is taken back
    // whole.
    void SetMode(uint32_t Flags);

private:
    void SetMarking(bool Marking);
    void Divert(TUniqueFd& Link, bool Ingress, bool Wanted);
    void Release();

    TKernelProgram& FProgram;
    const int FIndex;
    std::string FName;
    std::unique_ptr<TTapDevice> FFromWire, FFromStack;
    TUniqueFd FFromWireReturn, FFromStackReturn;
    TUniqueFd FIngress, FEgress;
    bool FMarking = false;
};

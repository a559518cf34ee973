// lb_bridge: runs the engine's bridge between two interfaces of the current
// network namespace, with the first as the simulation adapter and every
// impairment off, until SIGTERM or SIGINT. Prints "ready" once both adapters
// are intercepted. Used by bench/engine_bridge.sh.
#include "engine/AdapterList.h"
#include "engine/ApplySettings.h"
#include "engine/Simulation.h"
#include "platform/LinuxDriver.h"
#include "rules/ShapingRate.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

int main(int Argc, char** Argv) {
    if (Argc != 3) {
        std::fprintf(stderr, "usage: lb_bridge <adapter A> <adapter B>\n");
        return 2;
    }
    sigset_t Stop;
    sigemptyset(&Stop);
    sigaddset(&Stop, SIGTERM);
    sigaddset(&Stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &Stop, nullptr);
    try {
        TLinuxDriver Driver;
        if (!Driver.IsDriverLoaded()) {
            std::fprintf(stderr, "the packet driver cannot be used here\n");
            return 1;
        }
        TAdapterList Adapters;
        Adapters.Fill(Driver);
        const int Selected = Adapters.FindByInternalName(Argv[1]);
        if (Selected < 0) {
            std::fprintf(stderr, "no adapter %s\n", Argv[1]);
            return 1;
        }
        TSimulator Simulator(Driver);
        TSimulationStart Start{Adapters.Handle(static_cast<size_t>(Selected - 1)), nullptr,
                               nullptr};
        Start.Bridge.Enabled = true;
        std::strncpy(Start.Bridge.AdapterA, Argv[1], AdapterNameSize - 1);
        std::strncpy(Start.Bridge.AdapterB, Argv[2], AdapterNameSize - 1);
        Start.Adapters = &Adapters;
        TSettingsValues Values;
        Values.Rate = TShapingRate();
        Values.Rate->Name = SUnlimited;
        Simulator.StartSimulation(std::move(Start), Values);
        std::printf("ready\n");
        std::fflush(stdout);
        int Signal = 0;
        sigwait(&Stop, &Signal);
        Simulator.StopSimulation();
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 1;
    }
    return 0;
}

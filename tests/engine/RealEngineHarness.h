#pragma once
// The engine on the linux driver, on real traffic: two namespaces joined by a
// veth, the engine on the host's end; ping and iperf3 run from the peer. Every
// engine thread is created while the test thread is inside the host
// namespace, so the driver's taps live there too.
#include "engine/Random.h"
#include "engine/Simulation.h"
#include "engine/SimulationSettings.h"
#include "engine/TuningValues.h"
#include "platform/LinuxDriver.h"
#include "tests/support/NetNs.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <thread>

class TRealEngineHarness : public ::testing::Test {
protected:
    // Prefix names the namespaces (see NetNs::TTwoHosts); the addresses are
    // the host's and the peer's, in one /24.
    TRealEngineHarness(std::string Prefix, std::string HostAddress, std::string PeerAddress)
        : HostV4(std::move(HostAddress)), PeerV4(std::move(PeerAddress)),
          FPrefix(std::move(Prefix)) {}

    void SetUp() override {
        LB_REQUIRE(NetNs::Available(), "needs root and network namespaces");
        ResetSettings();
        ResetTuningValues();
        SetRandomSeed(7);
        Net = std::make_unique<NetNs::TTwoHosts>(FPrefix, HostV4, PeerV4);
        Inside = std::make_unique<NetNs::TEnter>(Net->Host);
        Driver = std::make_unique<TLinuxDriver>();
        ASSERT_TRUE(Driver->IsDriverLoaded());
        Simulator = std::make_unique<TSimulator>(*Driver);
        Values.Rate = TShapingRate();
        Values.Rate->Name = SUnlimited;
    }

    void TearDown() override {
        Simulator.reset();
        Driver.reset();
        Inside.reset();
    }

    // The driver's handle of the host's end of the veth; 0 when it is missing.
    THandle HostAdapter() {
        TTcpAdapterList List;
        EXPECT_TRUE(Driver->GetTcpipBoundAdaptersInfo(List));
        for (uint32_t I = 0; I < List.Count; ++I)
            if (Net->Veth.NameA == List.Names[I])
                return List.Handles[I];
        return 0;
    }

    // Starts the simulation with Values on the host's end.
    void Start() {
        Adapter = HostAdapter();
        ASSERT_NE(Adapter, 0u);
        Simulator->StartSimulation(TSimulationStart{Adapter, nullptr, nullptr}, Values);
        ASSERT_TRUE(Simulator->Running());
        // Neighbour discovery settles before any measurement counts.
        ASSERT_EQ(Net->Peer.Try("ping -c 1 -W 5 " + HostV4 + " >/dev/null"), 0);
    }

    // What iperf3 printed for a transfer from the peer to a server on the
    // host; the client tries again until the server listens.
    std::string Iperf(const std::string& ClientOptions) {
        Net->Host.Exec("timeout 20 iperf3 -s -1 -B " + HostV4 + " >/dev/null 2>&1 &");
        std::string Out;
        for (int Attempt = 0; Attempt < 10 && Out.find("receiver") == std::string::npos;
             ++Attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Out = Net->Peer.Output("iperf3 -f k -c " + HostV4 + " " + ClientOptions +
                                   " 2>&1 || true");
        }
        return Out;
    }

    // The number in the first group of Pattern within Text; -1 when it is not
    // there.
    static double Number(const std::string& Text, const std::string& Pattern) {
        std::smatch Match;
        if (!std::regex_search(Text, Match, std::regex(Pattern)))
            return -1;
        return std::stod(Match[1]);
    }

    const std::string HostV4, PeerV4;
    std::unique_ptr<NetNs::TTwoHosts> Net;
    std::unique_ptr<NetNs::TEnter> Inside;
    std::unique_ptr<TLinuxDriver> Driver;
    std::unique_ptr<TSimulator> Simulator;
    TSettingsValues Values;
    // The host's end, once Start found it.
    THandle Adapter = 0;

private:
    const std::string FPrefix;
};

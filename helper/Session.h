#pragma once
// One client of the helper: reads its requests from the socket, refuses what
// is malformed or out of order, does the rest and answers each. Whatever the
// session made (diversions, taps, promiscuous mode) is undone when the
// session ends, which is when the client's end of the socket closes.
#include "helper/Diversion.h"
#include "platform/HelperProtocol.h"
#include "platform/KernelProgram.h"
#include "platform/UniqueFd.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class TSession {
public:
    explicit TSession(int Socket);
    ~TSession();
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    // Serves requests until the client goes; answers the exit status.
    int Run();

private:
    Helper::TReply Serve(const Helper::TRequest& Request);
    Helper::TReply OpenTaps(uint32_t Index);
    // The session's diversion programs, loaded on first use; throws
    // std::system_error when the kernel refuses them.
    TKernelProgram& Program();
    int SendRules();
    Helper::TReply SetMode(uint32_t Index, uint32_t Flags);
    Helper::TReply SetPromiscuous(uint32_t Index, bool On);
    Helper::TReply Terminate(const Helper::TRequest& Request);
    Helper::TReply Solicit(const Helper::TRequest& Request);

    const int FSocket;
    Helper::TOrder FOrder;
    // Shared by every diversion of the session, so one set of rules serves
    // them all; declared first, so it goes last.
    std::unique_ptr<TKernelProgram> FProgram;
    std::map<uint32_t, std::unique_ptr<TDiversion>> FDiversions;
    std::map<uint32_t, TUniqueFd> FPromiscuous;
};

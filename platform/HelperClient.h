#pragma once
// The program's end of its privileged helper: starts linkbench-helper (the
// only file with capabilities) on a socket pair and asks it, one request at a
// time, to do what needs privileges. The helper undoes everything it did for
// this client when the socket closes, so destroying the client, or the
// process dying, ends every diversion at once. A helper that ends early is
// noticed at once (Gone), and every later call fails with the reason.
#include "platform/HelperProtocol.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

class THelperClient {
public:
    // Starts the helper; Failure tells why that did not work.
    THelperClient();
    ~THelperClient();
    THelperClient(const THelperClient&) = delete;
    THelperClient& operator=(const THelperClient&) = delete;

    // Empty while the helper serves; else why it does not (never started,
    // or ended).
    std::string Failure() const;
    bool Gone() const { return FGone.load(std::memory_order_acquire); }
    // Readable when the helper has ended; for waiting on that.
    int Fd() const { return FSocket.Get(); }

    // Asks one request and waits for the answer. Answers 0, or an errno with
    // Reason set: the helper's refusal, or why it could not be asked.
    // Descriptors that came along land in Descriptors (-1 where none).
    int Call(const Helper::TRequest& Request, Helper::TReply& Reply, int* Descriptors,
             size_t Capacity, std::string& Reason);
    int Call(const Helper::TRequest& Request, Helper::TReply& Reply, int (&Descriptors)[2],
             std::string& Reason) {
        return Call(Request, Reply, Descriptors, 2, Reason);
    }
    // Call for a request whose answer carries nothing but success or a
    // refusal.
    int Call(const Helper::TRequest& Request, std::string& Reason);

    // The helper file: LINKBENCH_HELPER when set, else the installed one,
    // else the one of the build tree this was built in.
    static std::string Path();

private:
    void Watch();
    void SetGone(const std::string& Reason);

    TUniqueFd FSocket;
    pid_t FPid = -1;
    std::atomic<bool> FGone{false};
    // One request at a time on the socket.
    std::mutex FCallLock;
    // Guards FFailure.
    mutable std::mutex FLock;
    std::string FFailure;
    std::thread FWatcher;
};

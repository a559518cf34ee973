/*
 * Plays a scenario on a worker thread that repeatedly turns the clock into a step number, applies
 * what has come due and sleeps until that step ends. Calls from other threads change the shared
 * state under one mutex and wake the worker through the condition variable. The mutex is released
 * around the apply function and the status callback, so the state may have changed by the time
 * either returns.
 */
#include "scenario/ScenarioPlayer.h"

#include "common/Exceptions.h"
#include "engine/ScenarioStep.h"
#include "platform/TimelyThread.h"
#include "scenario/ScenarioPosition.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace {

using TClock = std::chrono::steady_clock;

uint64_t MillisecondsBetween(TClock::time_point From, TClock::time_point To) {
    // A negative difference would become a huge unsigned count, so it reads as zero.
    if (To <= From)
        return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(To - From).count();
}

void CheckScenario(const TScenario& Scenario) {
    if (Scenario.Empty())
        throw EArgumentException("The scenario has no steps");
    for (const TScenarioStep& Step : Scenario.Steps) {
        if (Step.DurationMs == 0)
            throw EArgumentException("A scenario step must last at least 1 ms");
        CheckScenarioStep(Step);
    }
}

} // namespace

TScenarioPlayer::TScenarioPlayer(TApplyStep Apply)
    : FApply(Apply ? std::move(Apply) : TApplyStep(ApplyScenarioStep)) {}

TScenarioPlayer::~TScenarioPlayer() {
    Stop();
}

void TScenarioPlayer::SetOnStatusChanged(TStatusChanged Callback) {
    std::lock_guard Lock(FLock);
    FOnStatusChanged = std::move(Callback);
}

void TScenarioPlayer::Play(const TScenario& Scenario) {
    CheckScenario(Scenario);
    // The old worker needs the mutex to leave, so it is joined before the lock is taken. Assigning
    // to FThread while it is still joinable would terminate the program.
    Stop();
    {
        std::lock_guard Lock(FLock);
        FScenario = Scenario;
        FState = psPlaying;
        FError.clear();
        FOrigin = TClock::now();
        FApplied = 0;
        FQuit = false;
    }
    FThread = std::thread(&TScenarioPlayer::Run, this);
}

void TScenarioPlayer::Pause() {
    {
        std::lock_guard Lock(FLock);
        if (FState != psPlaying)
            return;
        FState = psPaused;
        FPausedAt = TClock::now();
    }
    FChanged.notify_all();
}

void TScenarioPlayer::Resume() {
    {
        std::lock_guard Lock(FLock);
        if (FState != psPaused)
            return;
        FState = psPlaying;
        // Moving the origin by the length of the pause keeps the played time unchanged: paused at
        // 300 ms and resumed at 1000 ms, the origin moves on by 700 and play continues at 300.
        FOrigin += TClock::now() - FPausedAt;
    }
    FChanged.notify_all();
}

void TScenarioPlayer::Stop() {
    {
        std::lock_guard Lock(FLock);
        FQuit = true;
        // A finished or failed play keeps its state, so its outcome and error text stay readable
        // after Stop.
        if (FState == psPlaying || FState == psPaused)
            FState = psStopped;
    }
    FChanged.notify_all();
    // A thread whose play ended by itself is still joinable and is joined here too. An apply or
    // callback in progress is waited for.
    if (FThread.joinable())
        FThread.join();
}

TScenarioPlayerStatus TScenarioPlayer::Status() const {
    std::lock_guard Lock(FLock);
    return StatusLocked(TClock::now());
}

void TScenarioPlayer::WaitUntilEnded() const {
    std::unique_lock Lock(FLock);
    FChanged.wait(Lock, [this] { return FState != psPlaying && FState != psPaused; });
}

TScenarioPlayerStatus TScenarioPlayer::StatusLocked(TTime Now) const {
    TScenarioPlayerStatus Status;
    Status.State = FState;
    Status.Error = FError;
    if (FApplied == 0 || FState == psStopped)
        return Status;
    const uint64_t Count = FScenario.Steps.size();
    // An ended play is placed by its applied count, as the clock runs on. With three steps applied
    // once, FApplied is 3, giving index 2 and pass 0.
    if (FState == psFinished || FState == psFailed) {
        Status.StepIndex = static_cast<int>((FApplied - 1) % Count);
        Status.Pass = (FApplied - 1) / Count;
        return Status;
    }
    Status.ElapsedMs = MillisecondsBetween(FOrigin, FState == psPaused ? FPausedAt : Now);
    const TScenarioPosition Position = LocateInScenario(FScenario, Status.ElapsedMs);
    // Between a step's time and its apply, the step before is the one in force.
    const uint64_t InForce = std::min(Position.Step, FApplied - 1);
    Status.StepIndex = static_cast<int>(InForce % Count);
    Status.Pass = InForce / Count;
    Status.StepTimeLeftMs = static_cast<uint32_t>(
        Position.EndMs > Status.ElapsedMs ? Position.EndMs - Status.ElapsedMs : 0);
    return Status;
}

// Expects Lock held and returns with it held. The callback is copied first, so it can be replaced
// while the copy runs.
void TScenarioPlayer::Report(std::unique_lock<std::mutex>& Lock) {
    const TScenarioPlayerStatus Status = StatusLocked(TClock::now());
    const TStatusChanged Callback = FOnStatusChanged;
    Lock.unlock();
    FChanged.notify_all();
    if (Callback)
        Callback(Status);
    Lock.lock();
}

// A step is due within milliseconds of its time also on a busy machine, as a
// delayed frame is.
void TScenarioPlayer::Run() {
    EnterTimelyThread();
    std::unique_lock Lock(FLock);
    while (!FQuit) {
        if (FState == psPaused) {
            FChanged.wait(Lock, [this] { return FQuit || FState != psPaused; });
            continue;
        }
        if (FState != psPlaying)
            return;
        const TScenarioPosition Position =
            LocateInScenario(FScenario, MillisecondsBetween(FOrigin, TClock::now()));
        // A wake-up past the end still applies the steps it went by.
        const uint64_t Due = Position.Finished ? FScenario.Steps.size() - 1 : Position.Step;
        // FApplied is also the number of the next step to apply. The clock is read again
        // afterwards, because applying may have outlasted the step.
        if (Due >= FApplied) {
            ApplyUpTo(Lock, Due);
            continue;
        }
        if (Position.Finished) {
            FState = psFinished;
            Report(Lock);
            return;
        }
        // A pause and resume may both happen before this thread wakes. The old deadline is then
        // merely early, since the origin only moves later, and the loop computes a new one.
        FChanged.wait_until(Lock, FOrigin + std::chrono::milliseconds(Position.EndMs),
                            [this] { return FQuit || FState != psPlaying; });
    }
}

void TScenarioPlayer::ApplyUpTo(std::unique_lock<std::mutex>& Lock, uint64_t Last) {
    const TScenarioStep Step = MergedSteps(FScenario, FApplied, Last);
    Lock.unlock();
    std::optional<std::string> Error;
    try {
        FApply(Step);
    } catch (const std::exception& Raised) {
        Error = Raised.what();
    }
    Lock.lock();
    // Counted once it took effect: until then the status names the step before.
    FApplied = Last + 1;
    // Stop during the apply wins over its outcome: no failure is recorded and nothing is reported.
    if (FState == psStopped)
        return;
    if (Error) {
        FState = psFailed;
        FError = *Error;
    }
    Report(Lock);
}

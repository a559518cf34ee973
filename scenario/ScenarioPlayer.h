#pragma once
// Plays a scenario against the running engine on a thread of its own. Step k
// starts at an absolute time on the monotonic clock (the start of play plus the
// durations before it, shifted only by pauses), so late wake-ups never add up
// to drift. A wake-up that comes after several steps went by applies them
// merged, in order, so what a skipped step named still takes effect. Pause
// freezes the clock and leaves the step in force applied; Stop ends the play
// and leaves the settings as the last step left them (the caller re-applies
// its own values if it wants them back). A scenario played once finishes at
// the end of its last step; a loop starts again at its first.
#include "scenario/Scenario.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

enum TScenarioPlayerState : uint8_t {
    psStopped = 0,  // never played, or Stop was called
    psPlaying = 1,  // the clock runs
    psPaused = 2,   // the clock stands; the step in force stays applied
    psFinished = 3, // a scenario played once reached its end
    psFailed = 4,   // applying a step raised an error; Error holds its text
};

struct TScenarioPlayerStatus {
    TScenarioPlayerState State = psStopped;
    int StepIndex = -1;          // the step in force; -1 when none is
    uint64_t Pass = 0;           // loop passes completed before this one
    uint32_t StepTimeLeftMs = 0; // until the next step (or the end)
    uint64_t ElapsedMs = 0;      // played time since Play, pauses left out
    std::string Error;           // psFailed only
};

class TScenarioPlayer final {
public:
    // Writes one step into the engine; raises the engine's errors.
    using TApplyStep = std::function<void(const TScenarioStep&)>;
    // Called on the player's thread after each step is applied and when the
    // play finishes or fails, never with the player's lock held; a window
    // posts it to its own thread. It must not call Play or Stop itself. The
    // changes Pause, Resume and Stop make are the caller's own and are not
    // reported.
    using TStatusChanged = std::function<void(const TScenarioPlayerStatus&)>;

    // Apply defaults to the engine's ApplyScenarioStep.
    explicit TScenarioPlayer(TApplyStep Apply = {});
    ~TScenarioPlayer(); // stops and joins
    TScenarioPlayer(const TScenarioPlayer&) = delete;
    TScenarioPlayer& operator=(const TScenarioPlayer&) = delete;

    // Set before Play; replaces the previous one.
    void SetOnStatusChanged(TStatusChanged Callback);

    // Checks every step first (raising the error a step would raise on
    // apply, nothing played then), stops what plays and starts Scenario at
    // its first step, applied at once. An empty scenario is refused.
    void Play(const TScenario& Scenario);
    void Pause();  // no effect unless playing
    void Resume(); // no effect unless paused
    void Stop();   // no effect when stopped

    TScenarioPlayerStatus Status() const;
    // Blocks until the player is neither playing nor paused.
    void WaitUntilEnded() const;

private:
    using TTime = std::chrono::steady_clock::time_point;

    void Run();
    TScenarioPlayerStatus StatusLocked(TTime Now) const;
    void Report(std::unique_lock<std::mutex>& Lock);
    // Applies the steps from FApplied to Last merged, with Lock released.
    void ApplyUpTo(std::unique_lock<std::mutex>& Lock, uint64_t Last);

    TApplyStep FApply;
    TStatusChanged FOnStatusChanged;
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    TScenario FScenario;
    TScenarioPlayerState FState = psStopped;
    std::string FError;
    TTime FOrigin;   // where played time is zero; moved on by each pause
    TTime FPausedAt; // psPaused only
    // Steps applied since Play, counting every pass of a loop; 0 = none yet.
    uint64_t FApplied = 0;
    bool FQuit = false;
    std::thread FThread;
};

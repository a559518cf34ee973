#pragma once
// An auto-reset event that several events can be waited on together with, and
// that a driver can tie to file descriptors: the event then also counts as
// signalled while any of those descriptors has data to read. Set and Wait may
// be called from any thread.
#include <atomic>
#include <initializer_list>
#include <span>

class TEvent {
public:
    TEvent();
    ~TEvent();
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void Set();
    void Reset();
    // Waits up to TimeoutMs milliseconds (-1 = forever); true when signalled,
    // which resets a Set.
    bool Wait(int TimeoutMs);
    // A descriptor that polls readable while the event is signalled.
    int Fd() const { return FEpoll; }

    // For drivers: the event counts as signalled while Fd is readable.
    bool Watch(int Fd);
    void Unwatch(int Fd);

private:
    friend int WaitForEvents(std::span<TEvent* const> Events, int TimeoutMs);
    // Consumes a pending Set, if any.
    void Consume();

    int FEpoll = -1;
    int FSignal = -1;
    // A Set not yet consumed, so that a wake-up by a watched descriptor does
    // not also pay a read of the eventfd that finds nothing.
    std::atomic<bool> FPending{false};
};

// Waits until one of Events is signalled or TimeoutMs milliseconds pass (-1 =
// forever). Answers the index of the signalled event (the lowest when several
// are), after resetting it, or -1 on time-out. Throws std::system_error when
// the system refuses the wait.
int WaitForEvents(std::span<TEvent* const> Events, int TimeoutMs);
inline int WaitForEvents(std::initializer_list<TEvent*> Events, int TimeoutMs) {
    return WaitForEvents(std::span<TEvent* const>(Events.begin(), Events.size()), TimeoutMs);
}

#pragma once
// SIGTERM, SIGINT and SIGHUP (a service manager stopping the program, Ctrl+C
// in its terminal, the session ending) turned into a Qt signal on the GUI
// thread, so the program ends the way closing its window ends it. The handler
// only writes a byte into a socket pair, which is all a signal handler may
// safely do; the GUI thread reads it through a socket notifier. It restores
// the default action as it runs, so a second signal of the same kind ends a
// program that does not get to close. A signal the program was started with
// ignored (nohup) stays ignored.
#include <QObject>
#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <memory>

inline constexpr std::array TerminationSignalNumbers{SIGTERM, SIGINT, SIGHUP};

class TTerminationSignals final : public QObject {
    Q_OBJECT
public:
    // One per process: the handlers write to this object's socket pair. A
    // signal is kept until Deliver is called, so that a signal that comes
    // while the receivers are still being set up is not lost.
    explicit TTerminationSignals(QObject* Parent = nullptr);
    ~TTerminationSignals() override;
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    // From now on, Received is emitted from the event loop for each signal.
    void Deliver();

signals:
    void Received();

private:
    void Drain();

    int FFds[2] = {-1, -1};
    std::array<struct sigaction, TerminationSignalNumbers.size()> FPrevious{};
    std::unique_ptr<QSocketNotifier> FNotifier;
};

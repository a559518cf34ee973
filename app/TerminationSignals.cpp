#include "app/TerminationSignals.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Written only before the handlers are installed and after they are removed.
volatile sig_atomic_t WriteFd = -1;

extern "C" void OnTerminationSignal(int) {
    const int SavedErrno = errno;
    const char Byte = 1;
    // A full pair already holds a wake-up, which is all the reader needs.
    [[maybe_unused]] const ssize_t Written = send(WriteFd, &Byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    errno = SavedErrno;
}

// Installs the handler where the signal is not ignored: a program started
// under nohup, or in the background of a script, keeps ignoring what its
// starter chose to ignore.
void Install(std::array<struct sigaction, TerminationSignalNumbers.size()>& Previous) {
    struct sigaction Action {};
    Action.sa_handler = OnTerminationSignal;
    Action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&Action.sa_mask);
    for (size_t Index = 0; Index < TerminationSignalNumbers.size(); ++Index) {
        sigaction(TerminationSignalNumbers[Index], nullptr, &Previous[Index]);
        if (Previous[Index].sa_handler != SIG_IGN)
            sigaction(TerminationSignalNumbers[Index], &Action, nullptr);
    }
}

} // namespace

TTerminationSignals::TTerminationSignals(QObject* Parent) : QObject(Parent) {
    // Without the pair (no descriptor left) the signals keep their default
    // action: the program ends at once, as it would without this object.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, FFds) != 0)
        return;
    FNotifier = std::make_unique<QSocketNotifier>(FFds[1], QSocketNotifier::Read);
    FNotifier->setEnabled(false);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TTerminationSignals::Drain);
    WriteFd = FFds[0];
    Install(FPrevious);
}

TTerminationSignals::~TTerminationSignals() {
    if (!FNotifier)
        return;
    for (size_t Index = 0; Index < TerminationSignalNumbers.size(); ++Index)
        sigaction(TerminationSignalNumbers[Index], &FPrevious[Index], nullptr);
    WriteFd = -1;
    FNotifier.reset();
    close(FFds[0]);
    close(FFds[1]);
}

void TTerminationSignals::Deliver() {
    if (FNotifier)
        FNotifier->setEnabled(true);
}

void TTerminationSignals::Drain() {
    char Bytes[16];
    while (read(FFds[1], Bytes, sizeof Bytes) > 0) {
    }
    emit Received();
}

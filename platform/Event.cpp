#include "platform/Event.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void ThrowLastError(const char* What) {
    throw std::system_error(errno, std::system_category(), What);
}

} // namespace

// The event is an epoll set holding one eventfd: Set counts up the eventfd, and
// descriptors a driver adds make the same epoll set readable. Polling the epoll
// descriptor therefore waits for all of them at once, with no thread between
// the data and the waiter, so no wake-up can be lost.
TEvent::TEvent() {
    FEpoll = epoll_create1(EPOLL_CLOEXEC);
    if (FEpoll < 0)
        ThrowLastError("epoll_create1");
    FSignal = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FSignal < 0 || !Watch(FSignal)) {
        const int Error = errno;
        if (FSignal >= 0)
            close(FSignal);
        close(FEpoll);
        throw std::system_error(Error, std::system_category(), "eventfd");
    }
}

TEvent::~TEvent() {
    close(FSignal);
    close(FEpoll);
}

// The flag goes up only after the write, and Consume reads only after taking
// it down, so every read that the flag lets pass comes after the writes it
// answers for; a write whose flag went up too late for one Consume leaves the
// eventfd readable and the flag up, and the next wait consumes it.
void TEvent::Set() {
    const uint64_t One = 1;
    // A full counter (never reached) or EAGAIN still leaves the event signalled.
    [[maybe_unused]] const ssize_t Written = write(FSignal, &One, sizeof One);
    FPending.store(true);
}

void TEvent::Reset() {
    Consume();
}

void TEvent::Consume() {
    if (!FPending.exchange(false))
        return;
    uint64_t Count;
    [[maybe_unused]] const ssize_t Read = read(FSignal, &Count, sizeof Count);
}

bool TEvent::Wait(int TimeoutMs) {
    TEvent* const Self = this;
    return WaitForEvents(std::span<TEvent* const>(&Self, 1), TimeoutMs) == 0;
}

bool TEvent::Watch(int Fd) {
    epoll_event Interest{};
    Interest.events = EPOLLIN;
    Interest.data.fd = Fd;
    return epoll_ctl(FEpoll, EPOLL_CTL_ADD, Fd, &Interest) == 0 || errno == EEXIST;
}

void TEvent::Unwatch(int Fd) {
    epoll_ctl(FEpoll, EPOLL_CTL_DEL, Fd, nullptr);
}

int WaitForEvents(std::span<TEvent* const> Events, int TimeoutMs) {
    constexpr size_t InlineCount = 8;
    pollfd Inline[InlineCount];
    std::vector<pollfd> Many;
    pollfd* Fds = Inline;
    if (Events.size() > InlineCount) {
        Many.resize(Events.size());
        Fds = Many.data();
    }
    for (size_t I = 0; I < Events.size(); ++I)
        Fds[I] = pollfd{Events[I]->Fd(), POLLIN, 0};
    int Ready;
    do
        Ready = poll(Fds, Events.size(), TimeoutMs);
    while (Ready < 0 && errno == EINTR);
    if (Ready < 0)
        ThrowLastError("poll");
    for (size_t I = 0; I < Events.size(); ++I)
        if (Fds[I].revents & (POLLIN | POLLERR | POLLHUP)) {
            Events[I]->Consume();
            return static_cast<int>(I);
        }
    return -1;
}

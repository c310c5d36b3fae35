// The cancel watch on POSIX: SIGINT, SIGTERM, SIGHUP and SIGPIPE blocked in every thread while it lives
// and read from a signalfd, beside an eventfd that the jobs count their ends on; poll waits for
// either. A signal the program was started ignoring stays ignored: once blocked, the kernel
// would queue it for the signalfd instead of dropping it.
#include "platform/cancel_watch.h"

#include "platform/posix/ending_signals.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace vaultrix {
namespace {

struct BlockedSignals {
    sigset_t set {};
    sigset_t previous {};
};

} // namespace

CancelWatch::CancelWatch() {
    auto* blocked = new BlockedSignals;
    state_ = blocked;
    ::sigemptyset(&blocked->set);
    for (const int signal : ending_signals) {
        struct sigaction current { };
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            ::sigaddset(&blocked->set, signal);
        }
    }
    ::pthread_sigmask(SIG_BLOCK, &blocked->set, &blocked->previous);
    events_ = ::signalfd(-1, &blocked->set, SFD_CLOEXEC | SFD_NONBLOCK);
    error_ = events_ >= 0 ? 0 : errno;
    wakes_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (error_ == 0 && wakes_ < 0) {
        error_ = errno;
    }
}

CancelWatch::~CancelWatch() {
    auto* blocked = static_cast<BlockedSignals*>(state_);
    if (events_ >= 0) {
        ::close(events_);
    }
    if (wakes_ >= 0) {
        ::close(wakes_);
    }
    ::pthread_sigmask(SIG_SETMASK, &blocked->previous, nullptr);
    delete blocked;
}

void CancelWatch::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakes_, &one, sizeof one);
}

CancelWatch::Woken CancelWatch::wait(int timeout_ms) {
    pollfd ready[] = { { events_, POLLIN, 0 }, { wakes_, POLLIN, 0 } };
    ::poll(ready, 2, timeout_ms);
    Woken woken;
    if (ready[0].revents & POLLIN) {
        signalfd_siginfo info {};
        if (::read(events_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            woken.signal = static_cast<int>(info.ssi_signo);
        }
    }
    if (ready[1].revents & POLLIN) {
        std::uint64_t ignored = 0;
        [[maybe_unused]] const auto got = ::read(wakes_, &ignored, sizeof ignored);
        woken.woken = true;
    }
    return woken;
}

std::string_view ending_event_name(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGPIPE:
        return "SIGPIPE";
    default:
        return "a signal";
    }
}

bool ends_silently(int signal) {
    return signal == SIGPIPE;
}

bool pass_on_broken_pipe() {
    sigset_t pending {};
    if (::sigpending(&pending) != 0 || ::sigismember(&pending, SIGPIPE) != 1) {
        return false;
    }
    sigset_t only {};
    ::sigemptyset(&only);
    ::sigaddset(&only, SIGPIPE);
    const timespec now {};
    if (::sigtimedwait(&only, nullptr, &now) != SIGPIPE) {
        return false;
    }
    ::kill(::getpid(), SIGPIPE);
    return true;
}

[[noreturn]] void end_by_signal(int signal) {
    // The action stays as it is: where the file system has no unnamed files, the jobs' handler
    // removes the hidden file of a job still running, then ends the process by the signal.
    sigset_t only {};
    ::sigemptyset(&only);
    ::sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal); // not reached: the signal's action ends the process
}

} // namespace vaultrix

// The cancel watch on Windows: a console control handler (Ctrl-C, Ctrl-Break, a closed window,
// logoff, shutdown) that hands the event to the waiting thread, beside an event the jobs set as
// they finish. Outside a watch and a prompt, an event ends the program at once with 128 + its
// number: its jobs' hidden files go with their handles.
#include "platform/cancel_watch.h"
#include "platform/windows/console_events.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace vaultrix {
namespace {

struct WatchEvents {
    HANDLE taken = nullptr; // set by the handler
    HANDLE finished = nullptr; // set by wake()
    std::atomic<int> signal { 0 };
};

std::atomic<WatchEvents*> watching { nullptr };

BOOL WINAPI take_event(DWORD event) {
    WatchEvents* const events = watching.load();
    if (events == nullptr) {
        return FALSE;
    }
    events->signal.store(signal_of_console_event(event));
    ::SetEvent(events->taken);
    return TRUE;
}

BOOL WINAPI end_at_once(DWORD event) {
    std::fflush(nullptr);
    ::ExitProcess(static_cast<UINT>(128 + signal_of_console_event(event)));
}

[[maybe_unused]] const bool default_installed = ::SetConsoleCtrlHandler(end_at_once, TRUE) != 0;

} // namespace

int signal_of_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        return console_interrupt;
    case CTRL_BREAK_EVENT:
        return console_break;
    default:
        return console_closed;
    }
}

CancelWatch::CancelWatch() {
    auto* events = new WatchEvents;
    state_ = events;
    events->taken = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    events->finished = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (events->taken == nullptr || events->finished == nullptr) {
        error_ = ENOMEM;
        return;
    }
    watching.store(events);
    ::SetConsoleCtrlHandler(take_event, TRUE);
}

CancelWatch::~CancelWatch() {
    auto* events = static_cast<WatchEvents*>(state_);
    ::SetConsoleCtrlHandler(take_event, FALSE);
    watching.store(nullptr);
    for (const HANDLE handle : { events->taken, events->finished }) {
        if (handle != nullptr) {
            ::CloseHandle(handle);
        }
    }
    delete events;
}

void CancelWatch::wake() {
    ::SetEvent(static_cast<WatchEvents*>(state_)->finished);
}

CancelWatch::Woken CancelWatch::wait(int timeout_ms) {
    auto* events = static_cast<WatchEvents*>(state_);
    const HANDLE handles[] = { events->taken, events->finished };
    const DWORD result
        = ::WaitForMultipleObjects(2, handles, FALSE, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
    Woken woken;
    if (result == WAIT_OBJECT_0) {
        woken.signal = events->signal.exchange(0);
    } else if (result == WAIT_OBJECT_0 + 1) {
        woken.woken = true;
    }
    return woken;
}

std::string_view ending_event_name(int signal) {
    switch (signal) {
    case console_interrupt:
        return "Ctrl-C";
    case console_break:
        return "Ctrl-Break";
    case console_closed:
        return "the console closed";
    default:
        return "a console event";
    }
}

// A write into a pipe whose reader has gone fails on Windows (ERROR_NO_DATA) and ends nothing.
bool ends_silently(int /*signal*/) {
    return false;
}

bool pass_on_broken_pipe() {
    return false;
}

[[noreturn]] void end_by_signal(int signal) {
    std::fflush(nullptr);
    ::ExitProcess(static_cast<UINT>(128 + signal));
}

} // namespace vaultrix

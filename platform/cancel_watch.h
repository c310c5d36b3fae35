// How a user or the system ends the program (Ctrl-C, kill, a closed terminal or console window),
// turned into a clean cancel of the running jobs: the watch takes those events while it lives,
// and wakes its waiting thread for them or when a job tells it something finished.
#pragma once

#include <string_view>

namespace vaultrix {

class CancelWatch {
public:
    // Takes the ending events for the time it lives, but for a signal the program was started
    // ignoring (SIGHUP under nohup, SIGINT for a script's background job), which stays ignored.
    CancelWatch();
    ~CancelWatch();
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

    // The error number when the watch could not be set up (no descriptor left), else 0.
    int error() const { return error_; }
    // From any thread: something finished; wakes wait().
    void wake();
    struct Woken {
        int signal = 0; // the ending event taken (a signal number), 0 for none
        bool woken = false; // wake() was called since the last wait
    };
    // Waits up to `timeout_ms` (-1: without end) for an ending event or a wake.
    Woken wait(int timeout_ms);

private:
    int error_ = 0;
    int events_ = -1; // POSIX: the signalfd
    int wakes_ = -1; // POSIX: the eventfd
    void* state_ = nullptr; // the half's own state
};

// "SIGINT", "SIGTERM", "SIGHUP", "SIGPIPE" (or the console event's name).
std::string_view ending_event_name(int signal);

// Whether the program ends by `signal` without a word: a closed pipe (SIGPIPE), whose reader,
// who would see one, has gone.
bool ends_silently(int signal);

// On a job's thread, after its job: a write of this thread into a pipe whose reader had gone
// (standard output into `head`, say) is taken and handed to the watch as an ending event, as the
// watch sees only those meant for the whole process. True when there was one.
bool pass_on_broken_pipe();

// Ends the process by `signal`'s default action (the shell then shows 128 + its number; on
// Windows the exit status is 128 + the number).
[[noreturn]] void end_by_signal(int signal);

} // namespace vaultrix

// A long job off the user-interface thread: the worker, the wait for it in which the windows
// keep painting but take no input, and its progress window.
#pragma once

#include "host_interface/host.h"

#include <QObject>

#include <chrono>
#include <functional>

class QWidget;

namespace vaultrix::host {

// The progress window shows only for a job that lasts longer than this (unless told otherwise).
inline constexpr std::chrono::milliseconds progress_window_delay { 500 };

// While it lives, no window of the program but `allowed` (and what lies inside it) takes user
// input, and no menu shortcut acts anywhere; a request to close one of the other windows is
// refused and runs `on_close_request` instead. Paint, timers and the rest go on as usual.
class JobInputGuard final : public QObject {
public:
    JobInputGuard(QWidget* allowed, std::function<void()> on_close_request);
    ~JobInputGuard() override;
    JobInputGuard(const JobInputGuard&) = delete;
    JobInputGuard& operator=(const JobInputGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inside_allowed(QObject* object) const;

    QWidget* allowed_;
    std::function<void()> on_close_request_;
};

struct JobRunResult {
    bool close_requested = false; // a window of the program was asked to close during the job
};

// Runs `work` on a worker thread and returns once it has returned, with the program's
// windows painting but taking no input meanwhile. After `delay` the progress
// window (over `owner`) shows `progress`; its Cancel and Esc, and a request to close another
// window, ask `progress` to cancel. An exception `work` throws is thrown again here, on the
// user-interface thread; memory running out in the worker ends the program through the
// fatal-error box with the worker's failed size.
JobRunResult run_on_worker_with_progress_window(JobProgress& progress, const ProgressTexts& texts, QWidget* owner,
    const std::function<void()>& work, std::chrono::milliseconds delay = progress_window_delay);

} // namespace vaultrix::host

#include "cli/job_runner.h"

#include "cli/des_check.h"
#include "cli/progress_line.h"
#include "cli/report_lines.h"
#include "jobs/file_access.h"
#include "jobs/file_transform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix::cli {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How many jobs run at once. Small files spend most of their time waiting for their syncs,
// which the file system commits together when they overlap.
constexpr std::size_t parallel_jobs = 16;
// The source bytes the running jobs may hold between them, so that memory stays that of one
// large job: a source of this size or more (or of unknown size) streams through its ring of
// chunk buffers, spreads DES over every core, and runs alone.
constexpr std::uint64_t bytes_in_flight = std::uint64_t { 16 } << 20;
constexpr auto progress_delay = 500ms; // short calls show no progress line at all
constexpr auto progress_interval = 200ms;
constexpr auto cancel_grace = 3s; // for a job blocked on a pipe that never delivers

bool is_regular(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// Jobs start strictly in the order of the sources, each once its `weight` (its source bytes)
// fits beside those of the running ones, or when none runs.
class StartOrder {
public:
    void acquire(std::size_t index, std::uint64_t weight) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return index == turn_ && (in_use_ == 0 || in_use_ + weight <= bytes_in_flight); });
        ++turn_;
        in_use_ += weight;
        changed_.notify_all();
    }
    void release(std::uint64_t weight) {
        {
            const std::lock_guard lock(mutex_);
            in_use_ -= weight;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t turn_ = 0;
    std::uint64_t in_use_ = 0;
};

// Standard input copied to an unnamed temporary file (O_TMPFILE, or a file unlinked at once
// where the file system has none), for DES encryption, which writes the length first.
struct Spool {
    FileDescriptor file;
    std::optional<JobOutcome> failure;
};

Spool spool_standard_input(JobProgress& progress) {
    ignore_file_size_signal();
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0')
        folder = "/tmp";
    FileDescriptor file(::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        std::string pattern = std::string(folder) + "/.vaultrix-stdin-XXXXXX";
        file = FileDescriptor(::mkostemp(pattern.data(), O_CLOEXEC));
        if (file.get() < 0)
            return { FileDescriptor(), JobOutcome::write_failed };
        ::unlink(pattern.c_str());
    }
    progress.begin(JobStage::transforming, 0);
    Bytes buffer(1 << 20);
    std::uint64_t total = 0;
    while (true) {
        if (progress.cancel_requested())
            return { FileDescriptor(), JobOutcome::cancelled };
        const auto got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return { FileDescriptor(), JobOutcome::source_unreadable };
        if (got == 0)
            break;
        total += static_cast<std::uint64_t>(got);
        if (total > max_des_plaintext)
            return { FileDescriptor(), JobOutcome::des_source_too_large };
        const int error
            = system_output_device().write(file.get(), ByteView(buffer).first(static_cast<std::size_t>(got)));
        if (error != 0)
            return { FileDescriptor(),
                error == ENOSPC || error == EDQUOT ? JobOutcome::disk_full : JobOutcome::write_failed };
        progress.advance(static_cast<std::uint64_t>(got));
    }
    return { std::move(file), std::nullopt };
}

// One source's job, on a worker thread: the report line and whether it succeeded.
struct JobResult {
    bool started = false;
    bool success = false;
    std::string line;
};

JobResult run_one(const CliJob& job, const PlannedJob& planned, ByteView key, JobProgress& progress) {
    const auto refuse = [&](std::string_view reason) { return JobResult { true, false, report_line(job.direction, planned, reason) }; };
    if (planned.problem != SourceProblem::none)
        return refuse(source_problem_reason(planned));
    // Again at the start, as the password prompt may have taken a while.
    struct stat existing {};
    if (!job.force && planned.output != standard_stream && ::lstat(planned.output.c_str(), &existing) == 0) {
        auto refused = planned;
        refused.problem = SourceProblem::output_exists;
        return refuse(source_problem_reason(refused));
    }

    const bool from_standard_input = planned.source == standard_stream;
    if (job.direction == JobDirection::decrypt && selects_rc4(job.algorithm) && job.des_check) {
        const FileDescriptor source(from_standard_input
                ? ::dup(STDIN_FILENO)
                : ::open(planned.source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (source.get() >= 0 && opens_as_des_container(source.get(), key))
            return refuse(des_container_reason);
    }

    Spool spool;
    JobSource source = std::string_view(planned.source);
    if (from_standard_input) {
        source = SourceDescriptor { STDIN_FILENO };
        if (job.direction == JobDirection::encrypt && !selects_rc4(job.algorithm) && !is_regular(STDIN_FILENO)) {
            spool = spool_standard_input(progress);
            if (spool.failure)
                return { true, false, outcome_line(job.direction, planned, *spool.failure) };
            source = SourceDescriptor { spool.file.get() };
        }
    }
    JobOutput output = std::string_view(planned.output);
    if (planned.output == standard_stream)
        output = OutputDescriptor { STDOUT_FILENO };

    const auto outcome = transform_stream(job.direction, source, output, key, job.algorithm, &progress);
    return { true, outcome == JobOutcome::success, outcome_line(job.direction, planned, outcome) };
}

std::uint64_t weight_of(const PlannedJob& planned) {
    const bool unknown_size = planned.source == standard_stream && planned.size == 0;
    return unknown_size ? bytes_in_flight : std::clamp<std::uint64_t>(planned.size, 1, bytes_in_flight);
}

// The signals that cancel a call, blocked in every thread while the jobs run and read from a
// signalfd by the watching thread; the old mask comes back when the run ends. A signal the
// program was started ignoring (SIGHUP under nohup, SIGINT for a script's background job) stays
// ignored: once blocked, the kernel would queue it for the signalfd instead of dropping it.
class CancelSignals {
public:
    CancelSignals() {
        ::sigemptyset(&set_);
        for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
            struct sigaction current { };
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
                ::sigaddset(&set_, signal);
        }
        ::pthread_sigmask(SIG_BLOCK, &set_, &previous_);
        fd_ = FileDescriptor(::signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK));
    }
    ~CancelSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    CancelSignals(const CancelSignals&) = delete;
    CancelSignals& operator=(const CancelSignals&) = delete;

    int fd() const { return fd_.get(); }
    // The next pending signal, 0 for none.
    int take() {
        signalfd_siginfo info {};
        if (::read(fd_.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info))
            return 0;
        return static_cast<int>(info.ssi_signo);
    }

private:
    sigset_t set_ {};
    sigset_t previous_ {};
    FileDescriptor fd_;
};

} // namespace

std::string_view signal_name(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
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

RunSummary run_jobs(const CliJob& job, const JobPlan& plan, ByteView key, std::ostream& err, bool show_progress) {
    const auto& jobs = plan.jobs;
    const std::size_t count = jobs.size();
    RunSummary summary;
    CancelSignals signals;
    const FileDescriptor finished(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));

    const std::unique_ptr<JobProgress[]> progress(new JobProgress[count]);
    std::vector<JobResult> results(count);
    std::vector<bool> done(count, false);
    std::vector<bool> running(count, false);
    std::mutex results_mutex;
    std::atomic<std::size_t> next { 0 };
    std::atomic<bool> stopping { false };
    StartOrder order;

    const auto work = [&] {
        while (true) {
            const std::size_t index = next.fetch_add(1);
            if (index >= count)
                return;
            const auto weight = weight_of(jobs[index]);
            order.acquire(index, weight);
            JobResult result;
            if (!stopping.load()) {
                {
                    const std::lock_guard lock(results_mutex);
                    running[index] = true;
                }
                result = run_one(job, jobs[index], key, progress[index]);
            }
            order.release(weight);
            {
                const std::lock_guard lock(results_mutex);
                results[index] = std::move(result);
                done[index] = true;
                running[index] = false;
            }
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(finished.get(), &one, sizeof one);
        }
    };

    const auto started = Clock::now();
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < std::min(parallel_jobs, count); ++i)
        workers.emplace_back(work);

    bool line_shown = false;
    const auto clear_progress = [&] {
        if (line_shown)
            err << "\r\x1b[K";
        line_shown = false;
    };
    const auto draw_progress = [&] {
        ProgressFigures figures;
        figures.files_total = count;
        {
            const std::lock_guard lock(results_mutex);
            for (std::size_t i = 0; i < count; ++i) {
                const auto snapshot = progress[i].snapshot();
                figures.bytes_total += jobs[i].size != 0 ? jobs[i].size : snapshot.total;
                if (done[i]) {
                    ++figures.files_done;
                    figures.bytes_done += jobs[i].size != 0 ? jobs[i].size : snapshot.done;
                } else if (running[i]) {
                    figures.bytes_done += snapshot.done;
                }
            }
        }
        if (count == 1)
            figures.name = shown_source(jobs.front());
        figures.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        err << "\r\x1b[K" << progress_text(figures) << std::flush;
        line_shown = true;
    };

    std::size_t printed = 0;
    std::optional<Clock::time_point> give_up_at;
    bool gave_up = false;
    while (printed < count && !gave_up) {
        int timeout = -1;
        if (show_progress)
            timeout = static_cast<int>(progress_interval.count());
        if (give_up_at)
            timeout = 100;
        pollfd ready[] = { { signals.fd(), POLLIN, 0 }, { finished.get(), POLLIN, 0 } };
        ::poll(ready, 2, timeout);

        if (ready[0].revents & POLLIN) {
            if (const int signal = signals.take()) {
                if (summary.signal != 0)
                    gave_up = true; // a second signal: stop waiting
                summary.signal = signal;
                stopping = true;
                for (std::size_t i = 0; i < count; ++i)
                    progress[i].request_cancel();
                give_up_at = Clock::now() + cancel_grace;
            }
        }
        if (ready[1].revents & POLLIN) {
            std::uint64_t ignored = 0;
            [[maybe_unused]] const auto got = ::read(finished.get(), &ignored, sizeof ignored);
        }
        {
            std::vector<std::string> lines;
            {
                const std::lock_guard lock(results_mutex);
                for (; printed < count && done[printed]; ++printed) {
                    if (!results[printed].started)
                        continue;
                    summary.all_succeeded = summary.all_succeeded && results[printed].success;
                    lines.push_back(std::move(results[printed].line));
                }
            }
            if (!lines.empty()) {
                clear_progress();
                for (const auto& line : lines)
                    err << line;
                err << std::flush;
            }
        }
        if (give_up_at && Clock::now() >= *give_up_at)
            gave_up = true;
        if (show_progress && printed < count && !give_up_at && Clock::now() - started >= progress_delay)
            draw_progress();
    }
    clear_progress();
    err << std::flush;
    if (gave_up) {
        // A job still blocked (on a pipe that never ends, say): its output was never linked in,
        // and a hidden file it holds goes with the signal, so ending now leaves nothing behind.
        err << "vaultrix-cli: " << signal_name(summary.signal) << ": a job did not stop in time; its output was not written\n"
            << std::flush;
        end_by_signal(summary.signal);
    }
    for (auto& worker : workers)
        worker.join();
    return summary;
}

} // namespace vaultrix::cli

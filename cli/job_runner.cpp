#include "cli/job_runner.h"

#include "cli/progress_line.h"
#include "cli/report_lines.h"
#include "jobs/des_check.h"
#include "jobs/file_access.h"
#include "jobs/file_transform.h"
#include "jobs/folder_run.h"
#include "jobs/job_pipeline.h"
#include "platform/cancel_watch.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/terminal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vaultrix::cli {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How many jobs run at once at most. Small files spend most of their time waiting for their
// syncs, which the file system commits together when they overlap.
constexpr std::size_t parallel_jobs = 16;
// The descriptors one running job may hold at a time: its source (and a second look at it for
// the DES check), the output's folder and the walk to it, the new file and the one that holds
// its lock, the sweep's listing of the folder, the spool, /proc/self/status for the umask.
constexpr std::size_t descriptors_per_job = 8;
// Kept free beside the jobs' for the call itself (the password file, the standard streams
// reopened by a library, a second look at a terminal).
constexpr std::size_t descriptors_kept = 4;
// The buffer bytes the running jobs may hold between them, so that memory stays that of one
// large job: a DES stream of unknown size streams through a ring of 4 MiB chunks, spreads DES
// over every core, and runs alone until it syncs its output, when its buffers are back in the
// pool and the next job may use them.
constexpr std::uint64_t bytes_in_flight = std::uint64_t { 16 } << 20;
// A DES file larger than a chunk takes a quarter of that, a ring of four 1 MiB chunks: up to four
// run at once, sharing the cores, so that their syncs (the disk) overlap the others' ciphering
// (the cores).
constexpr std::size_t des_file_chunk = std::size_t { 1 } << 20;
// RC4's keystream runs on one core, so large RC4 sources run several at once instead, each on a
// ring of small chunks: four rings of 4 x 1 MiB fill the bytes in flight.
constexpr std::size_t rc4_chunk = std::size_t { 512 } << 10;
constexpr std::size_t rc4_ring_size = 4;
constexpr auto progress_delay = 500ms; // short calls show no progress line at all
constexpr auto progress_interval = 200ms;
constexpr auto cancel_grace = 3s; // for a job blocked on a pipe that never delivers

// The chunk a job reads and ciphers at a time: RC4's small ones, the job core's own for a DES
// stream (which the pipe-to-pipe path fills in place), des_file_chunk for a DES file.
std::size_t chunk_size_of(const CliJob& job, const PlannedJob& planned) {
    if (selects_rc4(job.algorithm)) {
        return rc4_chunk;
    }
    return planned.stream ? PipelineSettings {}.chunk_size : des_file_chunk;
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

// One source's job, on a worker thread: the report line and whether it succeeded.
struct JobResult {
    bool started = false;
    bool success = false;
    bool cancelled = false; // stopped by a cancel before its output was placed
    std::string line;
    bool skipped = false; // a folder run's job whose output exists: no line, counted apart
};

// A folder run's job whose output is there already.
JobResult skipped_result() {
    JobResult result;
    result.started = true;
    result.skipped = true;
    return result;
}

// Makes the folders of a folder run's output below its output folder.
JobOutcome make_output_folders(const JobPlan& plan, const PlannedJob& planned, MirroredFolders& folders) {
    if (planned.tree == no_tree || !plan.jobs.trees[planned.tree].output_root) {
        return JobOutcome::success;
    }
    const auto& tree = plan.jobs.trees[planned.tree];
    const auto relative
        = std::string_view(planned.source).substr(std::min<std::size_t>(planned.source.size(), planned.relative_start));
    return folders.make(tree.source_root, *tree.output_root, mirrored_folder(relative));
}

JobResult run_planned_job(const CliJob& job, const PlannedJob& planned, ByteView key, JobProgress& progress,
    ChunkBufferPool& buffers, const std::function<void()>& buffers_released,
    const std::function<JobOutcome()>& make_folders) {
    const auto refuse = [&](std::string_view reason) {
        return JobResult { true, false, false, report_line(job.direction, planned, reason) };
    };
    if (skipped_as_done(planned)) {
        return skipped_result();
    }
    if (planned.problem != SourceProblem::none) {
        return refuse(source_problem_reason(planned));
    }
    // Again at the start, as the password prompt may have taken a while.
    if (!job.force && output_exists(planned.output)) {
        if (planned.resumable) {
            return skipped_result();
        }
        auto refused = planned;
        refused.problem = SourceProblem::output_exists;
        return refuse(source_problem_reason(refused));
    }

    const bool from_standard_input = planned.source == standard_stream;
    // A FIFO named as a source (a named pipe, or a shell's <(...)) is read as a stream, as
    // standard input is. The open waits for a writer, as cat's does; it comes first, so that no
    // other open and close of the FIFO lets the writer see its reader go.
    FileDescriptor fifo;
    if (planned.stream && !from_standard_input) {
        if (open_for_reading(planned.source, fifo, true) != 0) {
            return { true, false, false, outcome_line(job.direction, planned, JobOutcome::source_unreadable) };
        }
    }
    if (job.direction == JobDirection::decrypt && selects_rc4(job.algorithm) && job.des_check) {
        FileDescriptor source;
        if (from_standard_input) {
            source = FileDescriptor(duplicate_descriptor(standard_input));
        } else if (fifo.valid()) {
            source = FileDescriptor(duplicate_descriptor(fifo.get()));
        } else {
            open_for_reading(planned.source, source);
        }
        if (source.valid() && opens_as_des_container(source.get(), key)) {
            return { true, false, false, outcome_line(job.direction, planned, JobOutcome::des_file_for_rc4) };
        }
    }

    JobSource source = std::string_view(planned.source);
    if (from_standard_input) {
        source = SourceDescriptor { standard_input };
    } else if (fifo.valid()) {
        source = SourceDescriptor { fifo.get() };
    }
    // A device or FIFO named by -o is written into as a stream; at a name made from the source's,
    // it is refused like anything else that is no regular file.
    JobOutput output = OutputPath { planned.output, job.force, job.output.has_value() };
    if (const auto fd = output_descriptor(planned.output)) {
        output = OutputDescriptor { *fd };
    }

    if (const auto made = make_folders(); made != JobOutcome::success) {
        return { true, false, false, outcome_line(job.direction, planned, made) };
    }

    PipelineSettings settings;
    settings.chunk_size = chunk_size_of(job, planned);
    if (selects_rc4(job.algorithm)) {
        settings.ring_size = rc4_ring_size;
    }
    settings.buffers = &buffers;
    settings.buffers_released = buffers_released;
    settings.content_check = job.content_check;
    JobFindings findings;
    settings.findings = &findings;
    const auto outcome = transform_stream(settings, job.direction, source, output, key, job.algorithm, &progress);
    return { true, outcome == JobOutcome::success, outcome == JobOutcome::cancelled,
        outcome_line(job.direction, planned, outcome, findings) };
}

// The buffer bytes a job holds: a source that fits one chunk one buffer of its size, a larger
// one (or a stream) its ring; a DES stream's ring counts as all the bytes in flight, as it takes
// every core.
std::uint64_t weight_of(const CliJob& job, const PlannedJob& planned) {
    const std::uint64_t chunk = chunk_size_of(job, planned);
    const bool unknown_size = planned.stream && planned.size == 0;
    if (!unknown_size && planned.size <= chunk) {
        return std::max<std::uint64_t>(planned.size, 1);
    }
    if (selects_rc4(job.algorithm)) {
        return chunk * rc4_ring_size;
    }
    return planned.stream ? bytes_in_flight : chunk * PipelineSettings {}.ring_size;
}

// What the workers and the waiting thread share during one run. The workers fill in a job's
// result and flags under `mutex`, then count it on `finished`, which wakes the waiting thread.
struct RunBoard {
    RunBoard(const CliJob& job_, const JobPlan& plan_, ByteView key_, CancelWatch& watch_, std::size_t workers)
        : job(job_)
        , plan(plan_)
        , jobs(plan_.jobs)
        , key(key_)
        , progress(new JobProgress[workers])
        , slots(workers, idle)
        , done(plan_.jobs.size(), false)
        , watch(watch_) {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            bytes_known += jobs.source_size(i);
        }
        if (jobs.size() == 1) {
            only_name = std::string(shown_source(jobs.front()));
        }
    }

    static constexpr std::size_t idle = SIZE_MAX;
    const CliJob& job;
    const JobPlan& plan;
    const PlannedJobs& jobs;
    const ByteView key;
    // Only the jobs under way and those finished but not yet reported hold anything, so memory
    // stays that of a few jobs however many the call has.
    const std::unique_ptr<JobProgress[]> progress; // one per worker, for the job it runs
    std::vector<std::size_t> slots; // the job each worker runs, or idle
    std::map<std::size_t, JobResult> results; // finished, not yet reported
    std::vector<bool> done;
    std::size_t files_done = 0;
    std::uint64_t bytes_done = 0; // of the finished jobs
    std::uint64_t bytes_known = 0; // the sizes of all sources that have one
    std::uint64_t bytes_found = 0; // what finished jobs of unknown size (pipes) turned out to hold
    std::string only_name; // of the one source of a call with one
    std::mutex mutex;
    std::atomic<std::size_t> next { 0 };
    std::atomic<bool> stopping { false };
    // Workers numbered from this one on end before their next job: the system gave fewer
    // threads than asked for, and the running jobs need some of their own.
    std::atomic<std::size_t> workers_wanted { parallel_jobs };
    StartOrder order;
    ChunkBufferPool buffers; // one set for the whole batch, wiped between jobs
    MirroredFolders folders;
    CancelWatch& watch; // woken as each job finishes
};

// A worker: takes the next job in the order of the sources until none is left. Once the run
// is stopping, a job that has not started is skipped and reports nothing.
void work_through(RunBoard& board, std::size_t worker) {
    while (worker < board.workers_wanted.load()) {
        const std::size_t index = board.next.fetch_add(1);
        if (index >= board.jobs.size()) {
            return;
        }
        const auto planned = board.jobs[index];
        const auto weight = weight_of(board.job, planned);
        board.order.acquire(index, weight);
        // A job syncing its output holds no buffers: the next may start meanwhile.
        bool released = false;
        const std::function<void()> release = [&] {
            if (!std::exchange(released, true)) {
                board.order.release(weight);
            }
        };
        JobResult result;
        auto& progress = board.progress[worker];
        if (!board.stopping.load()) {
            {
                const std::lock_guard lock(board.mutex);
                board.slots[worker] = index;
            }
            result = run_planned_job(board.job, planned, board.key, progress, board.buffers, release,
                [&] { return make_output_folders(board.plan, planned, board.folders); });
        }
        release();
        if (pass_on_broken_pipe()) {
            // The call ends by the closed pipe, as a program at the end of one does: the job
            // reports nothing, and the watching thread cancels the rest.
            result = JobResult {};
        }
        {
            const std::lock_guard lock(board.mutex);
            const auto snapshot = progress.snapshot();
            board.results.insert_or_assign(index, std::move(result));
            board.done[index] = true;
            board.slots[worker] = RunBoard::idle;
            ++board.files_done;
            board.bytes_done += planned.size != 0 ? planned.size : snapshot.done;
            board.bytes_found += planned.size != 0 ? 0 : snapshot.total;
            // Ready for the worker's next job at once, so that a cancel from now on is kept
            // for it rather than lost on this job's placed output.
            progress.restart();
        }
        board.watch.wake();
    }
}

// The figures of the whole run: a finished job counts its source's size, a running one what
// it has done so far.
ProgressFigures figures_of(RunBoard& board, Clock::time_point started) {
    ProgressFigures figures;
    figures.files_total = board.jobs.size();
    {
        const std::lock_guard lock(board.mutex);
        figures.files_done = board.files_done;
        figures.bytes_done = board.bytes_done;
        figures.bytes_total = board.bytes_known + board.bytes_found;
        for (std::size_t worker = 0; worker < board.slots.size(); ++worker) {
            if (board.slots[worker] == RunBoard::idle) {
                continue;
            }
            const auto snapshot = board.progress[worker].snapshot();
            figures.bytes_done += snapshot.done;
            if (board.jobs.source_size(board.slots[worker]) == 0) {
                figures.bytes_total += snapshot.total;
            }
        }
    }
    figures.name = board.only_name;
    figures.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return figures;
}

// The one line rewritten in place on the terminal; cleared before a report line is printed.
class ProgressLine {
public:
    explicit ProgressLine(std::ostream& err)
        : err_(err) { }
    void draw(const ProgressFigures& figures) {
        const auto text = progress_text(figures);
        if (terminal_takes_escapes()) {
            err_ << "\r\x1b[K" << text << std::flush;
        } else { // spaces over what the last line showed beyond this one
            err_ << '\r' << text << std::string(shown_ > text.size() ? shown_ - text.size() : 0, ' ') << std::flush;
        }
        shown_ = std::max<std::size_t>(text.size(), 1);
    }
    void clear() {
        if (shown_ != 0 && terminal_takes_escapes()) {
            err_ << "\r\x1b[K";
        } else if (shown_ != 0) {
            err_ << '\r' << std::string(shown_, ' ') << '\r';
        }
        shown_ = 0;
    }

private:
    std::ostream& err_;
    std::size_t shown_ = 0;
};

// Prints the report lines of the jobs finished since `printed`, as far as every job before
// them has finished too, so the lines come in the order of the sources; with -q only those of
// jobs that failed.
void print_finished_reports(
    RunBoard& board, std::size_t& printed, RunSummary& summary, ProgressLine& progress_line, std::ostream& err) {
    std::vector<std::string> lines;
    {
        const std::lock_guard lock(board.mutex);
        for (; printed < board.jobs.size() && board.done[printed]; ++printed) {
            auto result = std::move(board.results.extract(printed).mapped());
            if (!result.started || result.cancelled) {
                summary.cancelled_any = true;
            }
            if (!result.started) {
                continue;
            }
            if (result.skipped) {
                ++summary.skipped;
                continue;
            }
            summary.all_succeeded = summary.all_succeeded && result.success;
            ++(result.success ? summary.succeeded : summary.failed);
            if (!(result.success && board.job.quiet)) {
                lines.push_back(std::move(result.line));
            }
        }
    }
    if (lines.empty()) {
        return;
    }
    progress_line.clear();
    for (const auto& line : lines) {
        err << line;
    }
    err << std::flush;
}

// How the waiting thread takes the signals: the first cancels every job and gives them a grace
// period to clean up; a second, or the grace period's end, ends the wait.
class CancelGrace {
public:
    explicit CancelGrace(RunBoard& board)
        : board_(board) { }

    void take(int signal, RunSummary& summary) {
        if (signal == 0) {
            return;
        }
        if (summary.signal != 0) {
            gave_up_ = true;
        }
        summary.signal = signal;
        board_.stopping = true;
        for (std::size_t worker = 0; worker < board_.slots.size(); ++worker) {
            board_.progress[worker].request_cancel();
        }
        give_up_at_ = Clock::now() + cancel_grace;
    }
    bool cancelling() const { return give_up_at_ != Clock::time_point::max(); }
    bool gave_up() {
        gave_up_ = gave_up_ || Clock::now() >= give_up_at_;
        return gave_up_;
    }

private:
    RunBoard& board_;
    Clock::time_point give_up_at_ = Clock::time_point::max(); // max: no cancel yet
    bool gave_up_ = false;
};

// How long the waiting thread may sleep: until the next progress line, a little while during a
// cancel, or until something happens.
int poll_timeout(bool show_progress, bool cancelling) {
    if (cancelling) {
        return 100;
    }
    return show_progress ? static_cast<int>(progress_interval.count()) : -1;
}

// When the call cannot watch its signals and jobs (no descriptor left for the cancel watch,
// under ulimit -n, say) or no worker thread starts, no job starts and each source says why.
RunSummary refuse_every_job(const CliJob& job, const JobPlan& plan, JobOutcome outcome, std::ostream& err) {
    for (const auto& planned : plan.jobs) {
        err << (planned.problem != SourceProblem::none
                ? report_line(job.direction, planned, source_problem_reason(planned))
                : outcome_line(job.direction, planned, outcome));
    }
    err << std::flush;
    return { false, 0 };
}

// How many jobs of `count` run at once: as many as overlap well, and no more than the free
// descriptors allow, so that every job of a call is done whenever one job alone could be; at
// least one, which then finds out for itself whether it fits.
std::size_t jobs_at_once(std::size_t count, std::size_t free) {
    const std::size_t for_jobs = free > descriptors_kept ? free - descriptors_kept : 0;
    return std::max<std::size_t>(1, std::min({ parallel_jobs, count, for_jobs / descriptors_per_job }));
}

// Starts up to `wanted` workers, as many as the system gives (a limit on threads, RLIMIT_NPROC
// in a container or a systemd slice, or on memory). When it gives fewer, only a third of those
// that started keep working, as each running job needs two threads of its own beside its
// worker; an empty result means not one started.
std::vector<std::thread> start_workers(RunBoard& board, std::size_t wanted) {
    std::vector<std::thread> workers;
    try {
        workers.reserve(wanted);
    } catch (const std::bad_alloc&) {
        return workers;
    }
    for (std::size_t i = 0; i < wanted; ++i) {
        try {
            workers.emplace_back([&board, i] { work_through(board, i); });
        } catch (const std::system_error&) {
            board.workers_wanted = std::max<std::size_t>(1, workers.size() / 3);
            return workers;
        }
    }
    board.workers_wanted = wanted;
    return workers;
}

// When the grace period ends with jobs still running: each is either still writing (its output
// was never placed, and a hidden file it holds goes with the signal) or past the point of no
// return, syncing its folder, and its output is written. The lines say which.
void report_jobs_still_running(RunBoard& board, int signal, std::ostream& err) {
    std::vector<std::size_t> placed;
    bool unplaced = false;
    {
        const std::lock_guard lock(board.mutex);
        for (std::size_t worker = 0; worker < board.slots.size(); ++worker) {
            if (board.slots[worker] == RunBoard::idle) {
                continue;
            }
            if (board.progress[worker].output_placed()) {
                placed.push_back(board.slots[worker]);
            } else {
                unplaced = true;
            }
        }
    }
    for (const auto i : placed) {
        err << outcome_line(board.job.direction, board.jobs[i], JobOutcome::success);
    }
    if (!placed.empty()) {
        err << "vaultrix-cli: " << ending_event_name(signal)
            << ": a job was still syncing its output's folder; its output was written\n";
    }
    if (unplaced) {
        err << "vaultrix-cli: " << ending_event_name(signal)
            << ": a job did not stop in time; its output was not written\n";
    }
    err << std::flush;
}

} // namespace

RunSummary run_batch(const CliJob& job, const JobPlan& plan, ByteView key, std::ostream& err, bool show_progress) {
    const std::size_t count = plan.jobs.size();
    RunSummary summary;
    CancelWatch watch;
    if (watch.error() != 0) {
        return refuse_every_job(job, plan,
            watch.error() == EMFILE || watch.error() == ENFILE ? JobOutcome::too_many_open_files
                                                               : JobOutcome::out_of_memory,
            err);
    }
    RunBoard board(job, plan, key, watch, std::max<std::size_t>(1, std::min(parallel_jobs, count)));
    const auto started = Clock::now();
    auto workers = start_workers(
        board, jobs_at_once(count, free_descriptors(parallel_jobs * descriptors_per_job + descriptors_kept)));
    if (workers.empty()) {
        return refuse_every_job(job, plan, JobOutcome::no_thread, err);
    }

    ProgressLine progress_line(err);
    CancelGrace cancel(board);
    std::size_t printed = 0;
    bool gave_up = false;
    while (printed < count && !gave_up) {
        cancel.take(watch.wait(poll_timeout(show_progress, cancel.cancelling())).signal, summary);
        print_finished_reports(board, printed, summary, progress_line, err);
        if (show_progress && printed < count && !cancel.cancelling() && Clock::now() - started >= progress_delay) {
            progress_line.draw(figures_of(board, started));
        }
        gave_up = cancel.gave_up();
    }
    progress_line.clear();
    err << std::flush;
    if (gave_up) {
        report_jobs_still_running(board, summary.signal, err);
        end_by_signal(summary.signal);
    }
    for (auto& worker : workers) {
        worker.join();
    }
    return summary;
}

} // namespace vaultrix::cli

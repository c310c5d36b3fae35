#include "cli/cli_run.h"

#include "cli/job_plan.h"
#include "cli/job_runner.h"
#include "cli/password_input.h"
#include "cli/report_lines.h"
#include "cli/source_test.h"
#include "jobs/password_bytes.h"
#include "platform/cancel_watch.h"
#include "platform/terminal.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <ostream>

namespace vaultrix::cli {
namespace {

constexpr std::string_view program = "vaultrix-cli";

struct Password {
    std::optional<SecretLine> text;
    int status = exit_success;
    std::string error;
};

std::string line_problem_text(LineProblem problem, std::string_view from) {
    switch (problem) {
    case LineProblem::no_input:
        return "no password: " + std::string(from) + " ended before its first byte";
    case LineProblem::too_long:
        return "the password line from " + std::string(from) + " is longer than " + std::to_string(max_password_length)
            + " bytes";
    case LineProblem::nul_byte:
        return "the password from " + std::string(from) + " holds a NUL byte, which no password can hold";
    case LineProblem::read_failed:
        return "cannot read the password from " + std::string(from);
    case LineProblem::no_terminal:
        break;
    }
    return "no terminal to ask for the password on; use --password-stdin or --password-file";
}

Password from_line(PasswordLine line, std::string_view from) {
    if (auto* text = std::get_if<SecretLine>(&line)) {
        return { std::move(*text), exit_success, {} };
    }
    const auto problem = std::get<LineProblem>(line);
    return { std::nullopt, problem == LineProblem::no_terminal ? exit_usage_error : exit_failure,
        line_problem_text(problem, from) };
}

Password obtain_password(const CliJob& job) {
    switch (job.password_source) {
    case PasswordSource::standard_input:
        return from_line(read_password_line(standard_input), "standard input");
    case PasswordSource::file: {
        int system_error = 0;
        auto password = from_line(
            read_password_file(job.password_file.c_str(), &system_error), "the file '" + job.password_file + "'");
        if (!password.text && system_error != 0) {
            password.error += std::string(": ") + std::strerror(system_error);
        }
        return password;
    }
    case PasswordSource::terminal:
        break;
    }
    auto password = from_line(ask_on_terminal("Password: "), "the terminal");
    if (!password.text || job.direction == JobDirection::decrypt) {
        return password;
    }
    auto repeated = from_line(ask_on_terminal("Repeat the password: "), "the terminal");
    if (!repeated.text) {
        return repeated;
    }
    if (!(*repeated.text == *password.text)) {
        return { std::nullopt, exit_failure, "the passwords do not match" };
    }
    return password;
}

// The progress line shows on a terminal, never with -q, and while the output goes to standard
// output only when --progress asks for it: a program at the other end of the pipe may be
// prompting on the same terminal. Never over plaintext shown on that terminal.
bool shows_progress(const CliJob& job, Terminals terminals) {
    if (!terminals.standard_error || job.quiet) {
        return false;
    }
    if (!writes_standard_output(job)) {
        return true;
    }
    return job.progress && !terminals.standard_output;
}

// Help, version and usage errors; nullopt for a job to run.
std::optional<int> answer_without_job(const CommandLine& line, std::ostream& out, std::ostream& err) {
    switch (line.action) {
    case CliAction::show_help:
        out << help_text();
        return exit_success;
    case CliAction::show_version:
        out << program << ' ' << VAULTRIX_VERSION << '\n';
        return exit_success;
    case CliAction::usage_error:
        err << program << ": " << line.error << "\nTry '" << program << " --help' for more information.\n";
        return exit_usage_error;
    case CliAction::run_job:
        break;
    }
    return std::nullopt;
}

// Whether -o names a terminal other than standard output (/dev/tty, /dev/fd/2 on one), which a
// stream output would write into.
bool names_a_terminal(const CliJob& job) {
    if (!job.output || writes_standard_output(job)) {
        return false;
    }
    if (const auto fd = output_descriptor(*job.output)) {
        return is_terminal(*fd);
    }
    return path_is_terminal(job.output->c_str());
}

// A call that walks folders or reads a list: its jobs end with one count line.
bool counts_jobs(const CliJob& job) {
    return job.recursive || job.files0_from.has_value();
}

std::size_t walk_failures(const JobPlan& plan) {
    return static_cast<std::size_t>(std::count_if(
        plan.walk_lines.begin(), plan.walk_lines.end(), [](const WalkLine& line) { return line.failed; }));
}

// "12 encrypted, 3 skipped (output exists), 1 failed".
std::string count_line(JobDirection direction, std::size_t done, std::size_t skipped, std::size_t failed) {
    return std::to_string(done) + (direction == JobDirection::encrypt ? " encrypted, " : " decrypted, ")
        + std::to_string(skipped) + " skipped (output exists), " + std::to_string(failed) + " failed\n";
}

// The lines of the entries the walk left out; with -q only those that count as failures.
void print_walk_lines(const CliJob& job, const JobPlan& plan, std::ostream& err) {
    for (const auto& line : plan.walk_lines) {
        if (line.failed || !job.quiet) {
            err << line.text << '\n';
        }
    }
}

// A folder run with no job left to run (nothing to take, every output there, every source
// refused) ends before the password: its lines, then its count line. nullopt when a job runs.
std::optional<int> end_run_without_jobs(const CliJob& job, const JobPlan& plan, std::ostream& err) {
    if (!counts_jobs(job)) {
        return std::nullopt;
    }
    std::size_t skipped = 0;
    std::size_t refused = 0;
    for (const auto& planned : plan.jobs) {
        if (skipped_as_done(planned)) {
            ++skipped;
        } else if (planned.problem != SourceProblem::none) {
            ++refused;
        }
    }
    if (skipped + refused < plan.jobs.size()) {
        return std::nullopt;
    }
    for (const auto& planned : plan.jobs) {
        if (!skipped_as_done(planned)) {
            err << report_line(job.direction, planned, source_problem_reason(planned));
        }
    }
    const auto failed = refused + walk_failures(plan);
    if (plan.jobs.empty() && failed == 0) {
        err << program << ": no file to " << (job.direction == JobDirection::encrypt ? "encrypt" : "decrypt")
            << (job.direction == JobDirection::decrypt && !job.all_files
                       ? " (a folder run decrypts the files whose names start with 加密过的; --all takes every file)\n"
                       : "\n");
    }
    if (failed > 0 || !job.quiet) {
        err << count_line(job.direction, 0, skipped, failed);
    }
    return failed > 0 ? exit_failure : exit_success;
}

// What stops the call before a password is asked for: encrypted output aimed at a terminal,
// colliding outputs, or no job that could start (every output exists, say).
std::optional<int> refuse_before_password(
    const CliJob& job, const JobPlan& plan, std::ostream& err, Terminals terminals) {
    const bool at_a_terminal = (writes_standard_output(job) && terminals.standard_output) || names_a_terminal(job);
    if (job.direction == JobDirection::encrypt && at_a_terminal) {
        err << program << ": encrypted output is not written to a terminal; redirect standard output or use -o FILE\n";
        return exit_usage_error;
    }
    if (!plan.collision.empty()) {
        err << program << ": " << plan.collision << "; nothing was written\n";
        return exit_failure;
    }
    print_walk_lines(job, plan, err);
    if (const auto status = end_run_without_jobs(job, plan, err)) {
        return *status;
    }
    if (std::all_of(plan.jobs.begin(), plan.jobs.end(),
            [](const PlannedJob& planned) { return planned.problem != SourceProblem::none; })) {
        for (const auto& planned : plan.jobs) {
            err << report_line(job.direction, planned, source_problem_reason(planned));
        }
        return exit_failure;
    }
    return std::nullopt;
}

} // namespace

int run_command_line(const CommandLine& line, std::ostream& out, std::ostream& err, Terminals terminals) {
    if (const auto status = answer_without_job(line, out, err)) {
        return *status;
    }
    const auto& job = line.job;
    // `test` writes nothing, so no output stands in its way: of a plan it takes only the
    // sources, those a folder run's walk or a --files0-from list gives.
    JobPlan plan;
    CliJob tested = job;
    if (!job.test_only) {
        plan = plan_jobs(job);
        if (const auto status = refuse_before_password(job, plan, err, terminals)) {
            return *status;
        }
    } else if (counts_jobs(job)) {
        plan = plan_jobs(job);
        print_walk_lines(job, plan, err);
        tested.sources.clear();
        for (const auto& planned : plan.jobs) {
            tested.sources.push_back(planned.source);
        }
    }

    const auto password = obtain_password(job);
    if (!password.text) {
        err << program << ": " << password.error << '\n';
        return password.status;
    }
    auto bytes = password_bytes(password.text->view());
    if (!bytes) {
        err << program << ": the password holds a character that code page 936 (GBK) cannot hold\n";
        return exit_failure;
    }
    const SecretBytes key = std::move(*bytes); // wipes itself when the call is done
    if (job.test_only) {
        const int status = test_sources(tested, key, out);
        return walk_failures(plan) > 0 ? exit_failure : status;
    }

    const auto summary = run_batch(job, plan, key, err, shows_progress(job, terminals));
    if (summary.signal != 0) {
        // A closed pipe ends the call as it ends any program at its end, without a word: the
        // reader that would see one has gone.
        if (!ends_silently(summary.signal)) {
            err << program << ": " << ending_event_name(summary.signal)
                << (summary.cancelled_any ? ": cancelled; output files not finished were not written\n"
                                          : ": came after every job had finished; nothing was cancelled\n")
                << std::flush;
        }
        end_by_signal(summary.signal);
    }
    if (!counts_jobs(job)) {
        return summary.all_succeeded ? exit_success : exit_failure;
    }
    const auto failed = summary.failed + walk_failures(plan);
    if (failed > 0 || !job.quiet) {
        err << count_line(job.direction, summary.succeeded, summary.skipped, failed) << std::flush;
    }
    return failed == 0 ? exit_success : exit_failure;
}

} // namespace vaultrix::cli

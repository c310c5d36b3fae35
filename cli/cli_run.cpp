#include "cli/cli_run.h"

#include "cli/job_plan.h"
#include "cli/job_runner.h"
#include "cli/password_input.h"
#include "cli/report_lines.h"
#include "jobs/password_bytes.h"

#include <algorithm>
#include <ostream>
#include <unistd.h>

namespace vaultrix::cli {
namespace {

constexpr std::string_view program = "vaultrix-cli";

struct Password {
    std::optional<SecretText> text;
    int status = exit_success;
    std::string error;
};

std::string line_problem_text(LineProblem problem, std::string_view from) {
    switch (problem) {
    case LineProblem::no_input:
        return "no password: " + std::string(from) + " ended before its first byte";
    case LineProblem::too_long:
        return "the password line from " + std::string(from) + " is longer than "
            + std::to_string(max_password_length) + " bytes";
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
    if (auto* text = std::get_if<SecretText>(&line))
        return { std::move(*text), exit_success, {} };
    const auto problem = std::get<LineProblem>(line);
    return { std::nullopt, problem == LineProblem::no_terminal ? exit_usage_error : exit_failure,
        line_problem_text(problem, from) };
}

Password obtain_password(const CliJob& job) {
    switch (job.password_source) {
    case PasswordSource::standard_input:
        return from_line(read_password_line(STDIN_FILENO), "standard input");
    case PasswordSource::file:
        return from_line(read_password_file(job.password_file.c_str()), "the file '" + job.password_file + "'");
    case PasswordSource::terminal:
        break;
    }
    auto password = from_line(ask_on_terminal("Password: "), "the terminal");
    if (!password.text || job.direction == JobDirection::decrypt)
        return password;
    auto repeated = from_line(ask_on_terminal("Repeat the password: "), "the terminal");
    if (!repeated.text)
        return repeated;
    if (!(*repeated.text == *password.text))
        return { std::nullopt, exit_failure, "the passwords do not match" };
    return password;
}

// The cipher's key bytes, wiped when the call is done.
class Key {
public:
    explicit Key(Bytes bytes)
        : bytes_(std::move(bytes)) { }
    ~Key() { wipe_secret(bytes_); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ByteView view() const { return bytes_; }

private:
    Bytes bytes_;
};

} // namespace

int run_command_line(const CommandLine& line, std::ostream& out, std::ostream& err, Terminals terminals) {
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
    const auto& job = line.job;
    if (job.direction == JobDirection::encrypt && writes_standard_output(job) && terminals.standard_output) {
        err << program << ": encrypted output is not written to a terminal; redirect standard output or use -o FILE\n";
        return exit_usage_error;
    }

    const auto plan = plan_jobs(job);
    if (!plan.collision.empty()) {
        err << program << ": " << plan.collision << "; nothing was written\n";
        return exit_failure;
    }

    // When no job can start (every output exists, say), there is nothing to ask a password for.
    if (std::all_of(plan.jobs.begin(), plan.jobs.end(), [](const PlannedJob& planned) {
            return planned.problem != SourceProblem::none;
        })) {
        for (const auto& planned : plan.jobs)
            err << report_line(job.direction, planned, source_problem_reason(planned));
        return exit_failure;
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
    const Key key(std::move(*bytes));

    // Not over the plaintext of a decryption shown on the same terminal.
    const bool show_progress
        = terminals.standard_error && !job.quiet && !(writes_standard_output(job) && terminals.standard_output);
    const auto summary = run_jobs(job, plan, key.view(), err, show_progress);
    if (summary.signal != 0) {
        err << program << ": " << signal_name(summary.signal) << ": cancelled; outputs not finished were not written\n"
            << std::flush;
        end_by_signal(summary.signal);
    }
    return summary.all_succeeded ? exit_success : exit_failure;
}

} // namespace vaultrix::cli

#include "cli/cli_run.h"

#include "cli/des_check.h"
#include "cli/job_plan.h"
#include "cli/password_input.h"
#include "jobs/file_transform.h"
#include "jobs/password_bytes.h"

#include <cstring>
#include <fcntl.h>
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
    ~Key() {
        if (!bytes_.empty())
            ::explicit_bzero(bytes_.data(), bytes_.size());
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ByteView view() const { return bytes_; }

private:
    Bytes bytes_;
};

std::string_view outcome_reason(JobOutcome outcome) {
    switch (outcome) {
    case JobOutcome::success:
        break;
    case JobOutcome::source_unreadable:
        return "the source file cannot be read";
    case JobOutcome::source_not_a_file:
        return "the source is not a regular file";
    case JobOutcome::source_changed:
        return "the source file changed while it was read";
    case JobOutcome::source_too_large:
        return "the source file is too large for the file format";
    case JobOutcome::out_of_memory:
        return "not enough memory to hold the file";
    case JobOutcome::not_decryptable:
        return "wrong password, or not a file of this tool";
    case JobOutcome::output_folder_missing:
        return "the output folder does not exist";
    case JobOutcome::output_not_writable:
        return "the output file cannot be written there";
    case JobOutcome::disk_full:
        return "the disk is full";
    case JobOutcome::write_failed:
        return "writing the output file failed";
    case JobOutcome::cancelled:
        return "cancelled; the output was left as it was";
    case JobOutcome::output_name_too_long:
        return "the output file name is too long for its file system";
    case JobOutcome::output_too_large:
        return "the output file would exceed the largest file size allowed";
    case JobOutcome::source_is_output:
        return "the source file is the output file itself";
    case JobOutcome::des_source_too_large:
        return "DES encrypts at most 2147483636 bytes (2^31 - 12)";
    }
    return {};
}

constexpr std::string_view des_container_reason = "it opens as a DES container under this password; decrypt it "
                                                  "with --algorithm des, or give --no-des-check";

std::string problem_reason(const PlannedJob& planned) {
    switch (planned.problem) {
    case SourceProblem::none:
        break;
    case SourceProblem::source_missing:
        return "the source file does not exist";
    case SourceProblem::source_not_permitted:
        return "no permission to read the source file";
    case SourceProblem::output_exists:
        return "the output '" + planned.output + "' exists (--force replaces it)";
    }
    return {};
}

std::string report_line(JobDirection direction, const PlannedJob& planned, std::string_view failure) {
    const bool encrypt = direction == JobDirection::encrypt;
    const auto source = planned.source == standard_stream ? std::string("standard input") : planned.source;
    if (failure.empty()) {
        const auto output
            = planned.output == standard_stream ? std::string("standard output") : planned.output;
        return source + ": " + (encrypt ? "encrypted to " : "decrypted to ") + output + "\n";
    }
    return source + ": " + (encrypt ? "not encrypted: " : "not decrypted: ") + std::string(failure) + "\n";
}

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

    bool all_succeeded = true;
    for (const auto& planned : plan.jobs) {
        std::string failure = problem_reason(planned);
        if (failure.empty() && job.direction == JobDirection::decrypt && selects_rc4(job.algorithm) && job.des_check) {
            const int fd = ::open(planned.source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd >= 0 && opens_as_des_container(fd, key.view()))
                failure = des_container_reason;
            if (fd >= 0)
                ::close(fd);
        }
        if (failure.empty()) {
            const auto outcome = transform_file(job.direction, planned.source, planned.output, key.view(), job.algorithm);
            failure = outcome_reason(outcome);
        }
        all_succeeded = all_succeeded && failure.empty();
        err << report_line(job.direction, planned, failure) << std::flush;
    }
    return all_succeeded ? exit_success : exit_failure;
}

} // namespace vaultrix::cli

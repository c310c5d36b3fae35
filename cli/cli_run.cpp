#include "cli/cli_run.h"

#include "cli/password_input.h"
#include "jobs/file_transform.h"
#include "jobs/output_naming.h"
#include "jobs/password_bytes.h"

#include <cstdint>
#include <ostream>
#include <unistd.h>

namespace vaultrix::cli {
namespace {

constexpr std::string_view program = "vaultrix-cli";
// Smaller files take well under a second: no progress for them.
constexpr std::uint64_t progress_threshold = std::uint64_t { 64 } << 20;

struct Password {
    std::optional<std::string> text;
    int status = exit_success;
    std::string error;
};

Password obtain_password(const CliJob& job) {
    switch (job.password_source) {
    case PasswordSource::standard_input:
        if (auto line = read_first_line(STDIN_FILENO))
            return { std::move(line), exit_success, {} };
        return { std::nullopt, exit_failure, "cannot read the password from standard input" };
    case PasswordSource::file:
        if (auto line = read_password_file(job.password_file))
            return { std::move(line), exit_success, {} };
        return { std::nullopt, exit_failure, "cannot read the password file '" + job.password_file + "'" };
    case PasswordSource::terminal:
        break;
    }
    auto password = ask_on_terminal("Password: ");
    if (!password)
        return { std::nullopt, exit_usage_error,
            "no terminal to ask for the password on; use --password-stdin or --password-file" };
    if (job.direction == JobDirection::encrypt) {
        const auto repeated = ask_on_terminal("Repeat the password: ");
        if (!repeated)
            return { std::nullopt, exit_failure, "no password repeated" };
        if (*repeated != *password)
            return { std::nullopt, exit_failure, "the passwords do not match" };
    }
    return { std::move(password), exit_success, {} };
}

// One line on the terminal, rewritten as a job goes on.
class ProgressLine {
public:
    ProgressLine(std::ostream& err, std::string_view source, JobDirection direction)
        : err_(err)
        , source_(source)
        , direction_(direction) { }
    ~ProgressLine() {
        if (shown_)
            err_ << "\r\x1b[K" << std::flush;
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void update(JobStage stage, std::uint64_t done, std::uint64_t total) {
        if (total < progress_threshold)
            return;
        // The cipher runs in one piece: its stage is shown without a share.
        const int percent = stage == JobStage::ciphering ? 0 : static_cast<int>(done * 100 / total);
        if (shown_ && stage == stage_ && percent == percent_)
            return;
        shown_ = true;
        stage_ = stage;
        percent_ = percent;
        err_ << "\r\x1b[K" << source_ << ": " << stage_word(stage);
        if (stage != JobStage::ciphering)
            err_ << ' ' << percent << '%';
        err_ << std::flush;
    }

private:
    std::string_view stage_word(JobStage stage) const {
        switch (stage) {
        case JobStage::reading:
            return "reading";
        case JobStage::ciphering:
            return direction_ == JobDirection::encrypt ? "encrypting" : "decrypting";
        case JobStage::writing:
            return "writing";
        }
        return {};
    }

    std::ostream& err_;
    std::string_view source_;
    JobDirection direction_;
    bool shown_ = false;
    JobStage stage_ = JobStage::reading;
    int percent_ = -1;
};

bool run_one(const CliJob& job, const std::string& source, ByteView key, std::ostream& err, bool show_progress) {
    const auto folder = job.output_folder ? std::string_view(*job.output_folder) : source_folder(source);
    const auto output = output_file_path(job.direction, folder, source);
    JobOutcome outcome;
    {
        ProgressLine line(err, source, job.direction);
        ProgressReport progress;
        if (show_progress)
            progress
                = [&line](JobStage stage, std::uint64_t done, std::uint64_t total) { line.update(stage, done, total); };
        outcome = transform_file(job.direction, source, output, key, job.algorithm, progress);
    }
    const bool encrypt = job.direction == JobDirection::encrypt;
    if (outcome == JobOutcome::success)
        err << source << ": " << (encrypt ? "encrypted to " : "decrypted to ") << output << '\n';
    else
        err << source << ": " << (encrypt ? "not encrypted: " : "not decrypted: ") << outcome_reason(outcome) << '\n';
    return outcome == JobOutcome::success;
}

} // namespace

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
    }
    return {};
}

int run_command_line(const CommandLine& line, std::ostream& out, std::ostream& err, bool show_progress) {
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

    const auto password = obtain_password(line.job);
    if (!password.text) {
        err << program << ": " << password.error << '\n';
        return password.status;
    }
    const auto key = password_bytes(*password.text);
    if (!key) {
        err << program << ": the password holds a character that code page 936 (GBK) cannot hold\n";
        return exit_failure;
    }
    bool all_succeeded = true;
    for (const auto& source : line.job.sources)
        all_succeeded = run_one(line.job, source, *key, err, show_progress) && all_succeeded;
    return all_succeeded ? exit_success : exit_failure;
}

} // namespace vaultrix::cli

// The command line of vaultrix-cli, parsed into what to do.
#pragma once

#include "cipher/password_cipher.h"
#include "jobs/job_types.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vaultrix::cli {

enum class PasswordSource { terminal, standard_input, file };

struct CliJob {
    JobDirection direction = JobDirection::encrypt;
    CipherAlgorithm algorithm = 1; // what the window's DES button sets
    std::optional<std::string> output_folder; // absent: each source's own folder
    PasswordSource password_source = PasswordSource::terminal;
    std::string password_file;
    std::vector<std::string> sources;
};

enum class CliAction { run_job, show_help, show_version, usage_error };

struct CommandLine {
    CliAction action = CliAction::usage_error;
    CliJob job; // for run_job
    std::string error; // for usage_error, one English sentence
};

// `arguments` without the program name: a command ("encrypt" or "decrypt") with its options and
// sources, or --help / --version. "--" ends the options.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

// The text --help prints.
std::string_view help_text();

} // namespace vaultrix::cli

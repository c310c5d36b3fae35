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

// The name that stands for standard input as a source and standard output as -o's value.
inline constexpr std::string_view standard_stream = "-";

enum class PasswordSource { terminal, standard_input, file };

struct CliJob {
    JobDirection direction = JobDirection::encrypt;
    CipherAlgorithm algorithm = des_algorithm; // what the window's DES button sets
    std::optional<std::string> output_folder; // absent: each source's own folder
    std::optional<std::string> output; // -o: the one source's output path, "-" for standard output
    bool force = false; // replace an existing output file
    bool quiet = false; // nothing on success: no progress line, no report line of a job that succeeded
    bool progress = false; // a progress line even while the output goes to standard output
    bool des_check = true; // RC4 decryption refuses a file that opens as a DES container
    bool content_check = true; // decryption refuses a result that looks like random data
    bool test_only = false; // `test`: decrypt to nowhere and say what each source holds
    PasswordSource password_source = PasswordSource::terminal;
    std::string password_file;
    std::vector<std::string> sources;
    // A folder run: a source that is a folder stands for every file of its tree the walk takes,
    // and an output that exists is skipped and counted rather than refused.
    bool recursive = false;
    bool all_files = false; // --all: the walk takes every regular file, whatever its name
    bool restore_names = false; // decrypt: "加密过的x" is written back as "x"
    std::optional<std::string> files0_from; // a file of NUL-separated sources, "-" for standard input
};

enum class CliAction { run_job, show_help, show_version, usage_error };

struct CommandLine {
    CliAction action = CliAction::usage_error;
    CliJob job; // for run_job
    std::string error; // for usage_error, one English sentence
};

// `arguments` without the program name: a command ("encrypt", "decrypt" or "test", which
// decrypts to nowhere) with its options and sources, or -h/--help, or -V/--version. "--" ends the options; "-" is a
// source like any other.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

// The descriptor an output path names as a shell's redirections would: "-" and /dev/stdout are
// standard output, /dev/stderr standard error, /dev/fd/N and /proc/self/fd/N descriptor N;
// nullopt for any other path.
std::optional<int> output_descriptor(std::string_view output);

// True when the job's output goes to standard output: "-o -" (or /dev/stdout), or standard
// input as the source without -o.
bool writes_standard_output(const CliJob& job);

// The text --help prints.
std::string_view help_text();

} // namespace vaultrix::cli

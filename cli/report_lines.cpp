#include "cli/report_lines.h"

#include "jobs/job_messages.h"

#include <algorithm>

namespace vaultrix::cli {

namespace {

bool is_control(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value < 0x20 || value == 0x7f;
}

// A control character as the shell's $'...' writes it.
std::string escaped(char byte) {
    switch (byte) {
    case '\a':
        return "\\a";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\v':
        return "\\v";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    default:
        break;
    }
    const auto value = static_cast<unsigned char>(byte);
    return { '\\', static_cast<char>('0' + (value >> 6)), static_cast<char>('0' + ((value >> 3) & 7)),
        static_cast<char>('0' + (value & 7)) };
}

// ls's shell-escape quoting: plain runs in single quotes, each control character as $'\ooo'.
std::string shell_escaped(std::string_view path) {
    std::string out;
    bool open = false;
    for (const char byte : path) {
        if (is_control(byte)) {
            if (open) {
                out += '\'';
                open = false;
            }
            out += "$'" + escaped(byte) + "'";
            continue;
        }
        if (!open) {
            out += '\'';
            open = true;
        }
        out += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
    }
    if (open) {
        out += '\'';
    }
    return out;
}

} // namespace

std::string shown_path(std::string_view path) {
    const bool plain = std::none_of(path.begin(), path.end(), is_control);
    return plain ? std::string(path) : shell_escaped(path);
}

std::string quoted_path(std::string_view path) {
    const bool plain = std::none_of(path.begin(), path.end(), is_control);
    return plain ? "'" + std::string(path) + "'" : shell_escaped(path);
}

std::string shown_source(const PlannedJob& planned) {
    return planned.source == standard_stream ? std::string("standard input") : shown_path(planned.source);
}

std::string source_problem_reason(const PlannedJob& planned) {
    switch (planned.problem) {
    case SourceProblem::none:
        break;
    case SourceProblem::source_missing:
        return "the source file does not exist";
    case SourceProblem::source_not_permitted:
        return "no permission to read the source file";
    case SourceProblem::output_exists:
        return "the output " + quoted_path(planned.output) + " exists (--force replaces it)";
    case SourceProblem::output_is_folder:
        return "the output " + quoted_path(planned.output)
            + " is a folder; give -o a file name, or use --output-folder";
    case SourceProblem::output_name_too_long:
        return std::string(command_line_failure_reason(JobOutcome::output_name_too_long));
    case SourceProblem::output_folder_missing:
        return "the output folder " + quoted_path(output_folder_of(planned.output)) + " does not exist";
    case SourceProblem::output_folder_not_folder:
        return "the output folder " + quoted_path(output_folder_of(planned.output)) + " is a file, not a folder";
    case SourceProblem::output_refused:
        return std::string(command_line_failure_reason(planned.refusal));
    }
    return {};
}

std::string report_line(JobDirection direction, const PlannedJob& planned, std::string_view failure) {
    const bool encrypt = direction == JobDirection::encrypt;
    const auto source = shown_source(planned);
    if (failure.empty()) {
        const auto output
            = planned.output == standard_stream ? std::string("standard output") : shown_path(planned.output);
        return source + ": " + (encrypt ? "encrypted to " : "decrypted to ") + output + "\n";
    }
    return source + ": " + (encrypt ? "not encrypted: " : "not decrypted: ") + std::string(failure) + "\n";
}

std::string outcome_line(
    JobDirection direction, const PlannedJob& planned, JobOutcome outcome, const JobFindings& findings) {
    return report_line(direction, planned, command_line_failure_reason(outcome, findings));
}

std::string test_finding(bool rc4, JobOutcome outcome, const JobFindings& findings) {
    switch (outcome) {
    case JobOutcome::success:
        if (!rc4) {
            return "opens with this password (DES, " + std::to_string(findings.plaintext_size) + " bytes)";
        }
        return findings.content_type.empty() ? "RC4: decrypts to bytes of no type known to this build"
                                             : "RC4: decrypts to " + findings.content_type;
    case JobOutcome::not_decryptable:
        return "wrong password";
    case JobOutcome::source_incomplete:
        return "incomplete (" + std::to_string(findings.bytes_held) + " of " + std::to_string(findings.bytes_expected)
            + " bytes)";
    case JobOutcome::content_looks_random:
        return "RC4: decrypts to random-looking data: the password is probably wrong";
    default:
        break;
    }
    return std::string(command_line_failure_reason(outcome));
}

} // namespace vaultrix::cli

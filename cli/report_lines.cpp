#include "cli/report_lines.h"

#include "jobs/job_messages.h"

namespace vaultrix::cli {

std::string_view shown_source(const PlannedJob& planned) {
    return planned.source == standard_stream ? std::string_view("standard input") : std::string_view(planned.source);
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
        return "the output '" + planned.output + "' exists (--force replaces it)";
    case SourceProblem::output_is_folder:
        return "the output '" + planned.output + "' is a folder; give -o a file name, or use --output-folder";
    case SourceProblem::output_folder_missing:
        return "the output folder '" + output_folder_of(planned.output) + "' does not exist";
    case SourceProblem::output_folder_not_folder:
        return "the output folder '" + output_folder_of(planned.output) + "' is a file, not a folder";
    case SourceProblem::output_refused:
        return std::string(command_line_failure_reason(planned.refusal));
    }
    return {};
}

std::string report_line(JobDirection direction, const PlannedJob& planned, std::string_view failure) {
    const bool encrypt = direction == JobDirection::encrypt;
    const auto source = std::string(shown_source(planned));
    if (failure.empty()) {
        const auto output = planned.output == standard_stream ? std::string("standard output") : planned.output;
        return source + ": " + (encrypt ? "encrypted to " : "decrypted to ") + output + "\n";
    }
    return source + ": " + (encrypt ? "not encrypted: " : "not decrypted: ") + std::string(failure) + "\n";
}

std::string outcome_line(JobDirection direction, const PlannedJob& planned, JobOutcome outcome) {
    return report_line(direction, planned, command_line_failure_reason(outcome));
}

} // namespace vaultrix::cli

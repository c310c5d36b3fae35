#include "cli/job_plan.h"

#include "cli/report_lines.h"
#include "jobs/job_output.h"
#include "jobs/output_naming.h"
#include "platform/file_status.h"
#include "platform/paths.h"
#include "platform/terminal.h"

#include <algorithm>
#include <cerrno>

namespace vaultrix::cli {
namespace {

// Where a path leads, to tell whether two paths name one file.
struct PathIdentity {
    std::string resolved; // empty for a stream that is no file
    bool exists = false;
    FileIdentity identity;
    std::uint64_t size = 0; // of a regular file

    bool same_as(const PathIdentity& other) const {
        if (exists && other.exists && identity.node_known && other.identity.node_known)
            return maybe_same_file(identity, other.identity);
        return !resolved.empty() && resolved == other.resolved;
    }
};

PathIdentity identity_of_stream(int fd) {
    PathIdentity identity;
    const auto status = status_of_descriptor(fd);
    if (status && status->kind == FileKind::regular) {
        identity.exists = true;
        identity.identity = status->identity;
        identity.size = status->size;
    }
    return identity;
}

PathIdentity identity_of(const std::string& path, int standard_fd) {
    if (path == standard_stream)
        return identity_of_stream(standard_fd);
    PathIdentity identity;
    identity.resolved = resolved_path(path);
    if (const auto status = status_at_path(path, true)) {
        identity.exists = true;
        identity.identity = status->identity;
        identity.size = status->kind == FileKind::regular ? status->size : 0;
    }
    return identity;
}

SourceProblem source_problem(const std::string& source) {
    if (source == standard_stream)
        return SourceProblem::none;
    const auto status = status_at_path(source, true);
    if (!status) {
        if (errno == ENOENT || errno == ENOTDIR)
            return SourceProblem::source_missing;
        return errno == EACCES ? SourceProblem::source_not_permitted : SourceProblem::none;
    }
    // Opening anything but a regular file might have effects (a device) or block (a FIFO); the
    // job refuses those itself.
    if (status->kind != FileKind::regular)
        return SourceProblem::none;
    FileDescriptor file;
    const int error = open_for_reading(source, file);
    if (error == 0)
        return SourceProblem::none;
    return error == EACCES || error == EPERM ? SourceProblem::source_not_permitted : SourceProblem::none;
}

bool names_fifo(const std::string& path) {
    const auto status = status_at_path(path, true);
    return status && status->kind == FileKind::fifo;
}

// What keeps a job from writing `output`, found before the password is asked for.
SourceProblem output_problem(const std::string& output, bool force) {
    if (output_descriptor(output))
        return SourceProblem::none;
    if (const auto status = status_at_path(output, true); status && status->kind == FileKind::folder)
        return SourceProblem::output_is_folder;
    if (status_at_path(output, false))
        return force || !output_exists(output) ? SourceProblem::none : SourceProblem::output_exists;
    const auto folder = status_at_path(output_folder_of(output), true);
    // A path longer than the system takes in one call (PATH_MAX) is no missing folder: the job
    // walks it a folder at a time.
    if (!folder && errno == ENAMETOOLONG)
        return SourceProblem::none;
    if (!folder)
        return SourceProblem::output_folder_missing;
    if (folder->kind != FileKind::folder)
        return SourceProblem::output_folder_not_folder;
    return SourceProblem::none;
}


PathIdentity identity_of_output(const std::string& output) {
    if (const auto fd = output_descriptor(output))
        return identity_of_stream(*fd);
    return identity_of(output, -1);
}

} // namespace

std::string output_folder_of(std::string_view output) {
    return folder_of_path(output);
}

bool output_exists(const std::string& output) {
    if (output_descriptor(output))
        return false;
    if (!status_at_path(output, false))
        return false;
    const auto target = status_at_path(output, true);
    return !target || target->kind == FileKind::regular || target->kind == FileKind::folder;
}

std::string output_path_for(const CliJob& job, const std::string& source) {
    if (job.output)
        return *job.output;
    if (source == standard_stream)
        return std::string(standard_stream);
    const auto folder = job.output_folder ? std::string_view(*job.output_folder) : std::string_view();
    return output_file_path(job.direction, output_folder_for(folder, source), source);
}

JobPlan plan_jobs(const CliJob& job) {
    JobPlan plan;
    std::vector<PathIdentity> sources;
    std::vector<PathIdentity> outputs;
    for (const auto& source : job.sources) {
        auto& planned = plan.jobs.emplace_back(PlannedJob { source, output_path_for(job, source) });
        sources.push_back(identity_of(planned.source, standard_input));
        planned.size = sources.back().size;
        planned.stream = source == standard_stream || names_fifo(source);
        outputs.push_back(identity_of_output(planned.output));
    }

    for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
        for (std::size_t k = 0; k < plan.jobs.size(); ++k) {
            if (outputs[i].same_as(sources[k])) {
                plan.collision = "the output " + quoted_path(plan.jobs[i].output) + " of " + quoted_path(plan.jobs[i].source)
                    + " is the source " + quoted_path(plan.jobs[k].source) + " itself";
                return plan;
            }
        }
        for (std::size_t k = 0; k < i; ++k) {
            if (outputs[i].same_as(outputs[k])) {
                plan.collision = quoted_path(plan.jobs[k].source) + " and " + quoted_path(plan.jobs[i].source)
                    + " would both be written to " + quoted_path(plan.jobs[i].output);
                return plan;
            }
        }
    }

    for (auto& planned : plan.jobs) {
        planned.problem = source_problem(planned.source);
        if (planned.problem == SourceProblem::none && !output_descriptor(planned.output)) {
            planned.refusal = owner_rule_refusal(planned.output);
            if (planned.refusal != JobOutcome::success) {
                planned.problem = SourceProblem::output_refused;
            }
        }
        if (planned.problem == SourceProblem::none)
            planned.problem = output_problem(planned.output, job.force);
    }
    return plan;
}

} // namespace vaultrix::cli

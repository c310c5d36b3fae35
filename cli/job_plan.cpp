#include "cli/job_plan.h"

#include "jobs/output_naming.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix::cli {
namespace {

// Where a path leads, to tell whether two paths name one file.
struct PathIdentity {
    std::string resolved; // empty for a stream that is no file
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0; // of a regular file

    bool same_as(const PathIdentity& other) const {
        if (exists && other.exists)
            return device == other.device && inode == other.inode;
        return !resolved.empty() && resolved == other.resolved;
    }
};

PathIdentity identity_of_stream(int fd) {
    PathIdentity identity;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        identity.exists = true;
        identity.device = status.st_dev;
        identity.inode = status.st_ino;
        identity.size = static_cast<std::uint64_t>(status.st_size);
    }
    return identity;
}

PathIdentity identity_of(const std::string& path, int standard_fd) {
    if (path == standard_stream)
        return identity_of_stream(standard_fd);
    PathIdentity identity;
    std::error_code error;
    // The longest existing part with its links resolved, the rest joined lexically.
    identity.resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error).string();
    if (error)
        identity.resolved = path;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        identity.exists = true;
        identity.device = status.st_dev;
        identity.inode = status.st_ino;
        identity.size = S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0;
    }
    return identity;
}

SourceProblem source_problem(const std::string& source) {
    if (source == standard_stream)
        return SourceProblem::none;
    struct stat status {};
    if (::stat(source.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return SourceProblem::source_missing;
        return errno == EACCES ? SourceProblem::source_not_permitted : SourceProblem::none;
    }
    // Opening anything but a regular file might have effects (a device) or block (a FIFO); the
    // job refuses those itself.
    if (!S_ISREG(status.st_mode))
        return SourceProblem::none;
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return SourceProblem::none;
    }
    return errno == EACCES || errno == EPERM ? SourceProblem::source_not_permitted : SourceProblem::none;
}

// What keeps a job from writing `output`, found before the password is asked for.
SourceProblem output_problem(const std::string& output, bool force) {
    if (output_descriptor(output))
        return SourceProblem::none;
    struct stat status {};
    if (::stat(output.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return SourceProblem::output_is_folder;
    if (::lstat(output.c_str(), &status) == 0)
        return force || !output_exists(output) ? SourceProblem::none : SourceProblem::output_exists;
    const auto folder = output_folder_of(output);
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return SourceProblem::output_folder_missing;
    return SourceProblem::none;
}

std::string in_quotes(std::string_view path) {
    std::string quoted;
    quoted.reserve(path.size() + 2);
    quoted.append(1, '\'').append(path).append(1, '\'');
    return quoted;
}

PathIdentity identity_of_output(const std::string& output) {
    if (const auto fd = output_descriptor(output))
        return identity_of_stream(*fd);
    return identity_of(output, -1);
}

} // namespace

std::string output_folder_of(std::string_view output) {
    const auto folder = std::filesystem::path(output).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

bool output_exists(const std::string& output) {
    if (output_descriptor(output))
        return false;
    struct stat status {};
    if (::lstat(output.c_str(), &status) != 0)
        return false;
    struct stat target {};
    return ::stat(output.c_str(), &target) != 0 || S_ISREG(target.st_mode) || S_ISDIR(target.st_mode);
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
        sources.push_back(identity_of(planned.source, STDIN_FILENO));
        planned.size = sources.back().size;
        outputs.push_back(identity_of_output(planned.output));
    }

    for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
        for (std::size_t k = 0; k < plan.jobs.size(); ++k) {
            if (outputs[i].same_as(sources[k])) {
                plan.collision = "the output " + in_quotes(plan.jobs[i].output) + " of " + in_quotes(plan.jobs[i].source)
                    + " is the source " + in_quotes(plan.jobs[k].source) + " itself";
                return plan;
            }
        }
        for (std::size_t k = 0; k < i; ++k) {
            if (outputs[i].same_as(outputs[k])) {
                plan.collision = in_quotes(plan.jobs[k].source) + " and " + in_quotes(plan.jobs[i].source)
                    + " would both be written to " + in_quotes(plan.jobs[i].output);
                return plan;
            }
        }
    }

    for (auto& planned : plan.jobs) {
        planned.problem = source_problem(planned.source);
        if (planned.problem == SourceProblem::none)
            planned.problem = output_problem(planned.output, job.force);
    }
    return plan;
}

} // namespace vaultrix::cli

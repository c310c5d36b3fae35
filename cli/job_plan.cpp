#include "cli/job_plan.h"

#include "cli/report_lines.h"
#include "jobs/folder_run.h"
#include "jobs/job_output.h"
#include "jobs/output_naming.h"
#include "platform/file_handle.h"
#include "platform/file_status.h"
#include "platform/paths.h"
#include "platform/terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <span>

namespace vaultrix::cli {
namespace {

// Where a path leads, to tell whether two paths name one file.
struct PathIdentity {
    std::string resolved; // empty for a stream that is no file
    bool exists = false;
    FileIdentity identity;
    std::uint64_t size = 0; // of a regular file

    bool same_as(const PathIdentity& other) const {
        if (exists && other.exists && identity.node_known && other.identity.node_known) {
            return maybe_same_file(identity, other.identity);
        }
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
    if (path == standard_stream) {
        return identity_of_stream(standard_fd);
    }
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
    if (source == standard_stream) {
        return SourceProblem::none;
    }
    const auto status = status_at_path(source, true);
    if (!status) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return SourceProblem::source_missing;
        }
        return errno == EACCES ? SourceProblem::source_not_permitted : SourceProblem::none;
    }
    // Opening anything but a regular file might have effects (a device) or block (a FIFO); the
    // job refuses those itself.
    if (status->kind != FileKind::regular) {
        return SourceProblem::none;
    }
    FileDescriptor file;
    const int error = open_for_reading(source, file);
    if (error == 0) {
        return SourceProblem::none;
    }
    return error == EACCES || error == EPERM ? SourceProblem::source_not_permitted : SourceProblem::none;
}

bool names_fifo(const std::string& path) {
    const auto status = status_at_path(path, true);
    return status && status->kind == FileKind::fifo;
}

// What keeps a job from writing `output`, found before the password is asked for.
// A folder run's output folder is made as it is needed: it may not exist yet.
SourceProblem output_problem(const std::string& output, bool force, bool folder_made_as_needed) {
    if (output_descriptor(output)) {
        return SourceProblem::none;
    }
    if (const auto status = status_at_path(output, true); status && status->kind == FileKind::folder) {
        return SourceProblem::output_is_folder;
    }
    if (status_at_path(output, false)) {
        return force || !output_exists(output) ? SourceProblem::none : SourceProblem::output_exists;
    }
    if (folder_made_as_needed) {
        return SourceProblem::none;
    }
    const auto folder = status_at_path(output_folder_of(output), true);
    // A path longer than the system takes in one call (PATH_MAX) is no missing folder: the job
    // walks it a folder at a time.
    if (!folder && errno == ENAMETOOLONG) {
        return SourceProblem::none;
    }
    if (!folder) {
        return SourceProblem::output_folder_missing;
    }
    if (folder->kind != FileKind::folder) {
        return SourceProblem::output_folder_not_folder;
    }
    return SourceProblem::none;
}

PathIdentity identity_of_output(const std::string& output) {
    if (const auto fd = output_descriptor(output)) {
        return identity_of_stream(*fd);
    }
    return identity_of(output, -1);
}

// A 64-bit key for an identity, 0 for none: equal identities have equal keys, and two keys
// that meet are checked again on the identities themselves before they count.
std::uint64_t key_of(const PathIdentity& identity) {
    constexpr std::uint64_t mix = 0x9e3779b97f4a7c15ull;
    std::uint64_t key = 0;
    if (identity.exists && identity.identity.known) {
        key = ((identity.identity.node ^ (identity.identity.node_high * 31)) * mix) ^ (identity.identity.device + 1);
    } else if (!identity.resolved.empty()) {
        key = std::hash<std::string>()(identity.resolved) * mix + 1;
    }
    return key == 0 ? 1 : key;
}

// Keys with the index of the job they belong to, sorted by key, then by index.
class KeyIndex {
public:
    void add(std::uint64_t key, std::size_t index) { entries_.push_back({ key, static_cast<std::uint32_t>(index) }); }
    void sort() { std::sort(entries_.begin(), entries_.end()); }
    // The first index with `key`, or nullopt.
    std::optional<std::size_t> first(std::uint64_t key) const {
        const auto found = std::lower_bound(entries_.begin(), entries_.end(), Entry { key, 0 });
        return found != entries_.end() && found->key == key ? std::optional<std::size_t>(found->index) : std::nullopt;
    }
    // Every pair of indexes (earlier, later) that share a key, the later of each with the first
    // of its key.
    template <typename Visit> void for_each_repeat(Visit visit) const {
        for (std::size_t i = 1; i < entries_.size(); ++i) {
            if (entries_[i].key == entries_[i - 1].key) {
                visit(first(entries_[i].key).value(), std::size_t { entries_[i].index });
            }
        }
    }

private:
    struct Entry {
        std::uint64_t key;
        std::uint32_t index;
        auto operator<=>(const Entry&) const = default;
    };
    std::vector<Entry> entries_;
};

DecryptNaming naming_of(const CliJob& job) {
    return job.restore_names ? DecryptNaming::restore : DecryptNaming::add_prefix;
}

// An output of a folder run: its folder below the tree's root may not exist yet, so its path is
// resolved from the root's, which is resolved once per tree.
PathIdentity identity_of_tree_output(FolderTree& tree, const std::string& output) {
    PathIdentity identity;
    if (const auto status = status_at_path(output, true)) {
        identity.exists = true;
        identity.identity = status->identity;
        return identity;
    }
    const auto& root = tree.output_root ? *tree.output_root : tree.source_root;
    if (tree.resolved_root.empty()) {
        tree.resolved_root = resolved_path(root);
    }
    identity.resolved = tree.resolved_root + output.substr(std::min(root.size(), output.size()));
    return identity;
}

// The longest file name the usual file systems take, in bytes (ext4, XFS, Btrfs; NTFS counts
// UTF-16 units, more than any GBK name here needs).
constexpr std::size_t longest_name = 255;

bool name_too_long(std::string_view output) {
    return source_file_name(output).size() > longest_name;
}

// Reads the NUL-separated names of --files0-from; false with plan.collision set when it cannot.
bool read_source_list(const std::string& from, std::vector<std::string>& names, JobPlan& plan) {
    const bool from_standard_input = from == standard_stream;
    FileDescriptor file;
    const int error = from_standard_input ? 0 : open_for_reading(from, file, true);
    const int fd = from_standard_input ? standard_input : file.get();
    const auto shown = from_standard_input ? std::string("standard input") : quoted_path(from);
    if (error != 0) {
        plan.collision = "cannot read the list of sources " + shown + ": " + std::strerror(error);
        return false;
    }
    std::string name;
    std::uint8_t buffer[65536];
    while (true) {
        const auto got = read_up_to(fd, buffer, std::nullopt);
        if (got < 0) {
            plan.collision = "cannot read the list of sources " + shown + ": " + std::strerror(errno);
            return false;
        }
        if (got == 0) {
            break;
        }
        for (const auto byte : std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got))) {
            if (byte != 0) {
                name.push_back(static_cast<char>(byte));
                continue;
            }
            if (name.empty()) {
                plan.collision = "the list of sources " + shown + " holds an empty name";
                return false;
            }
            // A name from a list is a file's, never standard input.
            names.push_back(name == standard_stream ? "./-" : name);
            name.clear();
        }
    }
    if (!name.empty()) {
        names.push_back(name == standard_stream ? "./-" : name);
    }
    if (names.empty()) {
        plan.collision = "the list of sources " + shown + " names no file";
    }
    return !names.empty();
}

std::string walk_notice_text(WalkNotice notice, int error) {
    switch (notice) {
    case WalkNotice::link:
        return "skipped: a link";
    case WalkNotice::fifo:
        return "skipped: a FIFO";
    case WalkNotice::device:
        return "skipped: a device";
    case WalkNotice::socket:
        return "skipped: a socket";
    case WalkNotice::unreadable:
        return std::string("skipped: cannot be read: ") + std::strerror(error);
    case WalkNotice::loop:
        return "skipped: a folder that holds itself (a bind mount?): not entered again";
    case WalkNotice::too_deep:
        return "skipped: deeper than the longest path the system takes";
    }
    return "skipped";
}

// Takes the files a folder run's walk finds as jobs of the plan.
class PlanWalk final : public FolderRunVisitor {
public:
    PlanWalk(JobPlan& plan, KeyIndex* sources, std::uint32_t tree)
        : plan_(plan)
        , sources_(sources)
        , tree_(tree) { }

    void file(const FolderRunFile& file) override {
        PlannedJob planned { std::string(file.source), std::string(file.output) };
        planned.size = file.entry.size;
        planned.tree = tree_;
        planned.relative_start = static_cast<std::uint32_t>(file.source.size() - file.relative.size());
        planned.resumable = true;
        if (sources_ != nullptr) {
            PathIdentity identity;
            identity.exists = true;
            identity.identity = file.entry.identity;
            sources_->add(key_of(identity), plan_.jobs.size());
        }
        plan_.jobs.add(planned);
    }
    void notice(std::string_view path, WalkNotice notice, int error) override {
        const bool failed = notice == WalkNotice::unreadable || notice == WalkNotice::too_deep;
        plan_.walk_lines.push_back({ std::string(path) + ": " + walk_notice_text(notice, error), failed });
    }

private:
    JobPlan& plan_;
    KeyIndex* sources_; // null: the sources need no key (see gather_sources)
    std::uint32_t tree_;
};

// Whether --output-folder can take a folder run's mirrored tree: a folder, or a name in an
// existing folder where one can be made. Sets plan.collision when it cannot.
bool output_root_usable(const std::string& output_root, JobPlan& plan) {
    if (const auto status = status_at_path(output_root, true)) {
        if (status->kind == FileKind::folder) {
            return true;
        }
        plan.collision = "the output folder " + quoted_path(output_root) + " is not a folder";
        return false;
    }
    const auto parent = output_folder_of(output_root);
    if (const auto status = status_at_path(parent, true); status && status->kind == FileKind::folder) {
        return true;
    }
    plan.collision
        = "the output folder " + quoted_path(output_root) + " does not exist, nor does " + quoted_path(parent);
    return false;
}

// The jobs of every source, with the keys of the sources' identities; false with
// plan.collision set when the call cannot run. A folder run's files need no key without
// --force: any output that is a source exists, so its job is skipped and writes nothing.
bool gather_sources(const CliJob& job, JobPlan& plan, KeyIndex& sources) {
    std::vector<std::string> listed;
    if (job.files0_from && !read_source_list(*job.files0_from, listed, plan)) {
        return false;
    }
    const auto& names = job.files0_from ? listed : job.sources;
    if (job.recursive && job.output_folder && !output_root_usable(*job.output_folder, plan)) {
        return false;
    }
    const FolderRunRules rules { job.direction, job.all_files, naming_of(job) };
    auto& trees = plan.jobs.trees;
    for (const auto& named : names) {
        std::string_view source = named;
        while (job.recursive && source.size() > 1 && source.ends_with('/')) {
            source.remove_suffix(1);
        }
        const std::string path(job.recursive ? source : std::string_view(named));
        const auto status = job.recursive && path != standard_stream ? status_at_path(path, true) : std::nullopt;
        const bool folder = status && status->kind == FileKind::folder;
        if (folder) {
            trees.push_back({ path, job.output_folder, {} });
            PlanWalk walk(plan, job.force ? &sources : nullptr, static_cast<std::uint32_t>(trees.size() - 1));
            if (walk_folder_run(path, job.output_folder, rules, walk) != WalkStart::walked) {
                plan.walk_lines.push_back({ path + ": skipped: the folder cannot be read", true });
            }
            continue;
        }
        PlannedJob planned { path, output_path_for(job, path) };
        const auto identity = identity_of(planned.source, standard_input);
        sources.add(key_of(identity), plan.jobs.size());
        planned.size = identity.size;
        planned.stream = path == standard_stream || names_fifo(path);
        planned.resumable = job.recursive;
        const auto relative_start = job.output_folder && path != standard_stream && job.files0_from
            ? listed_relative_start(path)
            : std::nullopt;
        if (relative_start) {
            // A listed name keeps its folders under the output folder, as find gave them.
            trees.push_back(
                { *relative_start > 0 && path[0] == '/' ? std::string() : std::string("."), job.output_folder, {} });
            planned.relative_start = static_cast<std::uint32_t>(*relative_start);
            const auto below = mirrored_folder(std::string_view(path).substr(*relative_start));
            planned.output = output_file_path(job.direction,
                below.empty() ? *job.output_folder : *job.output_folder + "/" + std::string(below), path,
                naming_of(job));
            planned.tree = static_cast<std::uint32_t>(trees.size() - 1);
        } else if (job.recursive && job.output_folder && path != standard_stream) {
            // A file named beside the folders goes to the top of the output folder.
            trees.push_back({ std::string(source_folder(path)), job.output_folder, {} });
            planned.relative_start = static_cast<std::uint32_t>(path.size() - source_file_name(path).size());
            planned.tree = static_cast<std::uint32_t>(trees.size() - 1);
        }
        plan.jobs.add(planned);
    }
    return true;
}

// The identity of a job's output: a folder run's is found from its tree.
PathIdentity output_identity(JobPlan& plan, const PlannedJob& planned) {
    return planned.tree == no_tree ? identity_of_output(planned.output)
                                   : identity_of_tree_output(plan.jobs.trees[planned.tree], planned.output);
}

// The identity of a job's source, found again.
PathIdentity source_identity(const PlannedJob& planned) {
    return identity_of(planned.source, standard_input);
}

// Finds the first job, in the order of the sources, whose output is a source or the output of
// an earlier job; plan.collision says which. Keys that meet are checked on the files again.
void find_collision(JobPlan& plan, KeyIndex& sources) {
    sources.sort();
    KeyIndex outputs;
    struct Candidate {
        std::size_t later;
        bool with_source; // the output of `later` is the source `earlier`; else both write one output
        std::size_t earlier;
        auto operator<=>(const Candidate&) const = default;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
        if (skipped_as_done(plan.jobs[i])) {
            continue;
        }
        const auto key = key_of(output_identity(plan, plan.jobs[i]));
        outputs.add(key, i);
        if (const auto k = sources.first(key)) {
            candidates.push_back({ i, false, *k }); // false sorts first: the source comes first
        }
    }
    outputs.sort();
    outputs.for_each_repeat([&](std::size_t earlier, std::size_t later) {
        candidates.push_back({ later, true, earlier });
    });
    std::sort(candidates.begin(), candidates.end());
    for (const auto& candidate : candidates) {
        const auto later = plan.jobs[candidate.later];
        const auto earlier = plan.jobs[candidate.earlier];
        const auto output = output_identity(plan, later);
        if (!candidate.with_source && output.same_as(source_identity(earlier))) {
            plan.collision = "the output " + quoted_path(later.output) + " of " + quoted_path(later.source)
                + " is the source " + quoted_path(earlier.source) + " itself";
            return;
        }
        if (candidate.with_source && output.same_as(output_identity(plan, earlier))) {
            plan.collision = quoted_path(earlier.source) + " and " + quoted_path(later.source)
                + " would both be written to " + quoted_path(later.output);
            return;
        }
    }
}

} // namespace

std::string output_folder_of(std::string_view output) {
    return folder_of_path(output);
}

bool output_exists(const std::string& output) {
    if (output_descriptor(output)) {
        return false;
    }
    if (!status_at_path(output, false)) {
        return false;
    }
    const auto target = status_at_path(output, true);
    return !target || target->kind == FileKind::regular || target->kind == FileKind::folder;
}

std::optional<std::size_t> listed_relative_start(std::string_view path) {
    std::size_t start = 0;
    while (true) {
        if (path.substr(start).starts_with("/")) {
            ++start;
        } else if (path.substr(start).starts_with("./")) {
            start += 2;
        } else {
            break;
        }
    }
    const auto relative = path.substr(start);
    if (relative == ".." || relative.starts_with("../") || relative.find("/../") != std::string_view::npos
        || relative.ends_with("/..")) {
        return std::nullopt;
    }
    return start;
}

std::string output_path_for(const CliJob& job, const std::string& source) {
    if (job.output) {
        return *job.output;
    }
    if (source == standard_stream) {
        return std::string(standard_stream);
    }
    const auto folder = job.output_folder ? std::string_view(*job.output_folder) : std::string_view();
    return output_file_path(job.direction, output_folder_for(folder, source), source, naming_of(job));
}

JobPlan plan_jobs(const CliJob& job) {
    JobPlan plan;
    plan.jobs = PlannedJobs(job.direction, naming_of(job));
    KeyIndex sources;
    if (!gather_sources(job, plan, sources)) {
        return plan;
    }

    // Outputs a folder run finds done are skipped: they write nothing that could collide.
    for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
        const auto planned = plan.jobs[i];
        if (planned.resumable && !job.force && output_exists(planned.output)) {
            plan.jobs.set_problem(i, SourceProblem::output_exists);
        }
    }
    find_collision(plan, sources);
    if (!plan.collision.empty()) {
        return plan;
    }

    for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
        if (plan.jobs.problem(i) != SourceProblem::none) {
            continue;
        }
        const auto planned = plan.jobs[i];
        auto problem = source_problem(planned.source);
        auto refusal = JobOutcome::success;
        if (problem == SourceProblem::none && name_too_long(planned.output)) {
            problem = SourceProblem::output_name_too_long;
        }
        if (problem == SourceProblem::none && !output_descriptor(planned.output)) {
            refusal = owner_rule_refusal(planned.output);
            if (refusal != JobOutcome::success) {
                problem = SourceProblem::output_refused;
            }
        }
        if (problem == SourceProblem::none) {
            problem = output_problem(planned.output, job.force, planned.tree != no_tree);
        }
        plan.jobs.set_problem(i, problem, refusal);
    }
    return plan;
}

} // namespace vaultrix::cli

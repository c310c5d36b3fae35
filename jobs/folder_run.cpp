/*
 * Plans a folder run: walks a tree, picks files by name, works out each output's path and makes
 * the folders those outputs need. RunWalk stands between walk_folder and the run's visitor and
 * turns each entry taken into a source and an output path. Walking makes no folders; that is a
 * separate call, which must get the same output root and the folder that mirrored_folder gives, or
 * the paths will not meet.
 */
#include "jobs/folder_run.h"

#include "platform/paths.h"
#include <cerrno>

namespace vaultrix {
namespace {

std::string joined(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append(1, preferred_separator()).append(name);
    return path;
}

// Turns the walk's entries into the run's files, with their outputs.
class RunWalk final : public FolderVisitor {
public:
    RunWalk(const std::string& root, const std::optional<std::string>& output_root, const FolderRunRules& rules,
        FolderRunVisitor& visitor)
        : root_(root)
        , output_root_(output_root)
        , rules_(rules)
        , visitor_(visitor) {
        // The folder is remembered by identity, not by path, so enter recognises it however the
        // walk's path to it is spelled.
        if (output_root_) {
            if (const auto status = status_at_path(*output_root_, true); status && status->kind == FileKind::folder) {
                output_identity_ = status->identity;
            }
        }
    }

    void file(const WalkedEntry& entry) override {
        if (!folder_run_takes(rules_, entry.name)) {
            return;
        }
        source_ = joined(root_, entry.relative);
        const auto name = output_file_name(rules_.direction, entry.name, rules_.naming);
        // For "a/b/x.txt" under "out" the name lands in "out/a/b". A file directly in the root has
        // an empty folder, and joining that too would double the separator.
        if (output_root_) {
            const auto folder = mirrored_folder(entry.relative);
            output_ = folder.empty() ? joined(*output_root_, name) : joined(joined(*output_root_, folder), name);
        } else {
            output_ = joined(source_folder(source_), name);
        }
        visitor_.file({ source_, entry.relative, output_, entry });
    }

    bool enter(const WalkedEntry& folder) override {
        return !output_identity_ || !(folder.identity == *output_identity_);
    }

    void notice(std::string_view relative, WalkNotice notice, int error) override {
        // An empty relative path means the root itself; joining it would leave a separator at the
        // end.
        visitor_.notice(relative.empty() ? root_ : joined(root_, relative), notice, error);
    }

private:
    const std::string& root_;
    const std::optional<std::string>& output_root_;
    const FolderRunRules& rules_;
    FolderRunVisitor& visitor_;
    std::optional<FileIdentity> output_identity_;
    // The views handed to the visitor point into these two strings, and the next file overwrites
    // them.
    std::string source_;
    std::string output_;
};

// Makes the folder `path` with the permission bits of `model`; true when it is there as a folder.
bool make_folder_like(const std::string& path, const std::string& model) {
    // A folder already there keeps its permission bits; only a new one takes them from the model.
    if (const auto status = status_at_path(path, true)) {
        return status->kind == FileKind::folder;
    }
    std::uint32_t mode = 0777;
    if (const auto status = status_at_path(model, true); status && status->mode) {
        mode = *status->mode & 0777;
    }
    // A model of 0555 gives 0755 here, before the umask: without the owner's write bit the run
    // could not put files into its own folder.
    const int error = make_folder(path, mode | 0700);
    // Another job may make the same folder between the look above and this call. EEXIST is
    // therefore no failure yet; the status below decides whether a folder is what stands there.
    if (error != 0 && error != EEXIST) {
        return false;
    }
    const auto made = status_at_path(path, true);
    return made && made->kind == FileKind::folder;
}

} // namespace

bool folder_run_takes(const FolderRunRules& rules, std::string_view name) {
    // This test comes before rules.all, so that even a run over all files passes a job's temporary
    // file by.
    if (is_hidden_job_file(name)) {
        return false;
    }
    if (rules.all) {
        return true;
    }
    const bool earlier_output = name.starts_with(encrypted_prefix);
    return rules.direction == JobDirection::encrypt ? !earlier_output : earlier_output;
}

bool names_folder(const std::string& path) {
    const auto status = status_at_path(path, true);
    return status && status->kind == FileKind::folder;
}

bool folder_run_output_exists(const std::string& path) {
    // The entry itself is looked at first, without following a link. A link to nowhere has a
    // status here and none below, which tells it from an empty place.
    if (!status_at_path(path, false)) {
        return false;
    }
    const auto target = status_at_path(path, true);
    return !target || target->kind == FileKind::regular || target->kind == FileKind::folder;
}

WalkStart walk_folder_run(const std::string& root, const std::optional<std::string>& output_root,
    const FolderRunRules& rules, FolderRunVisitor& visitor) {
    RunWalk walk(root, output_root, rules, visitor);
    return walk_folder(root, walk);
}

std::string_view mirrored_folder(std::string_view relative) {
    // The index runs one ahead of the character it tests, so the unsigned count can stop at 0. For
    // "a/b/x.txt" it stops at i = 4, and the first 3 characters are "a/b".
    for (std::size_t i = relative.size(); i > 0; --i) {
        if (is_path_separator(relative[i - 1])) {
            return relative.substr(0, i - 1);
        }
    }
    return {};
}

JobOutcome make_mirrored_folders(
    std::string_view source_root, std::string_view output_root, std::string_view relative_folder) {
    std::string output(output_root);
    std::string model(source_root);
    if (!make_folder_like(output, model)) {
        return JobOutcome::output_folder_missing;
    }
    std::size_t start = 0;
    // Goes from the top down, since each folder needs its parent, with output and model growing by
    // the same part. "a/b" makes "a", then "a/b"; an empty folder makes the output root alone.
    while (start < relative_folder.size()) {
        auto end = start;
        while (end < relative_folder.size() && !is_path_separator(relative_folder[end])) {
            ++end;
        }
        const auto part = relative_folder.substr(start, end - start);
        output.append(1, preferred_separator()).append(part);
        model.append(1, preferred_separator()).append(part);
        if (!make_folder_like(output, model)) {
            return JobOutcome::output_folder_missing;
        }
        start = end + 1;
    }
    return JobOutcome::success;
}

JobOutcome MirroredFolders::make(
    std::string_view source_root, std::string_view output_root, std::string_view relative_folder) {
    auto key = joined(output_root, relative_folder);
    {
        // The lock covers only the set, not the file system work. Two threads may thus make the
        // same folder at once, which make_folder_like allows for.
        const std::lock_guard lock(mutex_);
        if (made_.contains(key)) {
            return JobOutcome::success;
        }
    }
    const auto outcome = make_mirrored_folders(source_root, output_root, relative_folder);
    // A failure is not remembered, so the next job for this folder tries again.
    if (outcome == JobOutcome::success) {
        const std::lock_guard lock(mutex_);
        made_.insert(std::move(key));
    }
    return outcome;
}

} // namespace vaultrix

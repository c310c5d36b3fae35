// The rules of a folder run, shared by both programs: which files of a tree it takes, where
// each one's output goes (beside it, or at the same place in a mirrored tree under an output
// folder), and the folders of that mirrored tree, made as they are needed.
#pragma once

#include "jobs/output_naming.h"
#include "platform/folder_walk.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vaultrix {

struct FolderRunRules {
    JobDirection direction = JobDirection::encrypt;
    // Every regular file, not only those the direction takes by name (hidden job files never).
    bool all = false;
    DecryptNaming naming = DecryptNaming::add_prefix;
};

// Whether a run under `rules` takes a file named `name`: encryption leaves out earlier outputs
// (names that start with "加密过的"), decryption takes only those unless `all`; neither takes a
// job's hidden temporary file.
bool folder_run_takes(const FolderRunRules& rules, std::string_view name);

// Whether `path` names a folder (through links, as a user names one): a folder run's source.
bool names_folder(const std::string& path);

// Whether a folder run finds the output at `path` done, and skips its job: a file or folder
// is there, or a link that leads nowhere (a job would not write through it either). A FIFO or
// device there is no finished output: its job runs and is refused.
bool folder_run_output_exists(const std::string& path);

// One file a run takes; the views are valid during the call only.
struct FolderRunFile {
    std::string_view source; // the root, "/" and the file's path below it
    std::string_view relative; // below the root
    std::string_view output; // where its output goes
    const WalkedEntry& entry;
};

class FolderRunVisitor {
public:
    virtual ~FolderRunVisitor() = default;
    virtual void file(const FolderRunFile& file) = 0;
    // An entry the walk left out and says so (not the names the rules leave out): `path` is the
    // root, "/" and its path below it.
    virtual void notice(std::string_view path, WalkNotice notice, int error) = 0;
};

// Walks `root` for a run under `rules`. Without `output_root` each output goes beside its
// source; with it, to output_root + "/" + the source's folder below root + "/" + the output's
// name, and the output folder itself, where it lies inside the tree, is left out of the walk.
WalkStart walk_folder_run(const std::string& root, const std::optional<std::string>& output_root,
    const FolderRunRules& rules, FolderRunVisitor& visitor);

// The folder below `output_root` that the output of the file at `relative` (below the source's
// root) goes into: "a/b" for "a/b/x.txt", "" for "x.txt".
std::string_view mirrored_folder(std::string_view relative);

// Makes output_root and the folders of `relative_folder` below it that do not exist yet, each
// with the permission bits of the source folder at the same place below `source_root`, less the
// umask (and never without the owner's right to write and enter, which the run needs). Success,
// or output_folder_missing when one cannot be made (a file in its place, no permission).
JobOutcome make_mirrored_folders(
    std::string_view source_root, std::string_view output_root, std::string_view relative_folder);

// make_mirrored_folders for the jobs of one run, on any thread: a folder made once is not
// looked at again.
class MirroredFolders {
public:
    JobOutcome make(std::string_view source_root, std::string_view output_root, std::string_view relative_folder);

private:
    std::mutex mutex_;
    std::unordered_set<std::string> made_;
};

} // namespace vaultrix

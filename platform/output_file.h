// A job's new output file, beside the name it will take: found through the links at the path,
// created where nobody sees it until it is complete, flushed, then put in place in one step
// (replacing what was there, or not), or discarded with nothing left behind. How each system
// does this safely is its own: POSIX creates it unnamed (O_TMPFILE) or under a hidden locked name
// and renames it; Windows holds a hidden file open with no sharing and renames it by handle.
#pragma once

#include "platform/file_handle.h"
#include "platform/file_status.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vaultrix {

// What NewOutputFile::commit returns when its caller said not to place the file.
inline constexpr int commit_cancelled = -1;

enum class PlaceProblem {
    none,
    no_name, // the path ends in a separator, or a link leads to a folder's name
    link_refused, // a link another user made in a sticky, world-writable folder, at the name or on the path
    name_too_long, // the name is longer than the folder's file system takes
    failed, // `error` says why
};

// Where a path output lands once the links at it are followed.
struct OutputPlace {
    PlaceProblem problem = PlaceProblem::none;
    int error = 0; // for PlaceProblem::failed
    FileDescriptor folder; // the folder, open; -1 where the system opens no folders
    std::string folder_path;
    std::string name;
    std::optional<FileStatus> existing; // what stands at the name
    // The folder is sticky and world-writable (/tmp) and what stands at the name belongs neither
    // to this process's user nor to the folder's owner: the kernel's protected-links rule, which
    // a stream output applies to a FIFO or device there as well.
    bool existing_is_strangers = false;

    // A place that could not be reached: `problem`, with the system's error for failed.
    static OutputPlace failure(PlaceProblem problem, int error = 0) {
        OutputPlace place;
        place.problem = problem;
        place.error = error;
        return place;
    }
};

// Follows the folders of `path` and a symbolic link at its name to the file it names, link by
// link, checking at each step that the link may be followed (the protected-symlinks rule, for
// every part of the path, where the kernel checks only the last), and that the name fits.
OutputPlace find_output_place(const std::string& path);

// Opens the device or FIFO at `place`'s name for writing, as a shell's `>` would (a FIFO's open
// waits for its reader), without following a link put there meanwhile. 0 or the error.
int open_stream_output(const OutputPlace& place, FileDescriptor& stream);

// The process's file-creation mask, for the new file's mode (0 where the system has none).
std::uint32_t current_umask();

// What the new file gets from the file it replaces.
struct NewFileOwnership {
    std::optional<std::uint32_t> mode; // the permission bits to set; nullopt keeps the created ones
    bool replaces = false; // a file stands at the name
    std::uint32_t owner = 0; // of the file replaced
    std::uint32_t group = 0;
};

class NewOutputFile {
public:
    NewOutputFile() = default;
    NewOutputFile(NewOutputFile&& other) noexcept;
    NewOutputFile& operator=(NewOutputFile&& other) noexcept;
    NewOutputFile(const NewOutputFile&) = delete;
    NewOutputFile& operator=(const NewOutputFile&) = delete;
    ~NewOutputFile(); // discards a file that was not committed, closing it with close_descriptor

    // Creates the new file beside `place`'s name, readable by this user alone, after removing
    // the hidden files that dead jobs left in the folder. `unnamed` false takes the hidden named
    // file at once. 0 or the error.
    int create(OutputPlace&& place, bool replace, bool unnamed);

    int descriptor() const { return fd_; }
    // Told after every write: `written` bytes are in the file so far (for an early writeback).
    void written(std::uint64_t written);
    // Flushes the file through `device`, closes it and puts it in place, then gives it
    // `ownership`: until it has its name it is 0600 and this process's. Once the flush is done,
    // `may_place` says whether to go on: false is commit_cancelled, the file discarded; true
    // passes the point of no return. 0 or the error; EEXIST where nothing may be replaced and a
    // file came to the name.
    int commit(const NewFileOwnership& ownership, OutputDevice& device, const std::function<bool()>& may_place);
    // Closes the file through `device` and removes it; nothing is left.
    void discard(OutputDevice& device);

private:
    void release_name();
    int link_in_place(); // POSIX: names the unnamed file

    FileDescriptor folder_;
    std::string folder_path_;
    std::string name_;
    std::string temporary_name_; // the hidden file's name, while it has one
    int fd_ = -1;
    // A second descriptor of the file, taken at its creation: holds its lock through the rename,
    // when fd_ is already closed, with no descriptor to take at that late moment, and sets the
    // final mode once the file has its name.
    FileDescriptor held_;
    bool unnamed_ = false; // no name until the commit links one
    bool replace_ = true;
    bool target_exists_ = false;
    int pending_slot_ = -1; // the hidden name's slot for removal when a signal ends the program
    std::uint64_t handed_to_disk_ = 0; // bytes whose writeback was started
};

} // namespace vaultrix

// The new output file on Windows: a hidden `.vaultrix-*.tmp` beside the output, opened with no
// sharing (its lock: nobody else may open or remove it while it lives) and marked to be deleted
// when it is closed, so a job that dies leaves nothing; at the commit it is flushed, unmarked,
// unhidden and renamed by its handle over the output's name (replacing a file there only when
// allowed). The hidden files of jobs that died before their handle was marked are removed by
// DeleteFileW, which fails on a live job's file.
#include "platform/hidden_names.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/windows/wide_text.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>

namespace vaultrix {
namespace {

constexpr int temporary_name_attempts = 64;
constexpr std::size_t longest_path = 32767; // UTF-16 units of a \\?\ path

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty() || is_path_separator(folder.back())) {
        return folder + name;
    }
    return folder + '\\' + name;
}

// The longest name NTFS, FAT, exFAT and ReFS take, in UTF-16 units. (GetVolumeInformationW would
// tell the volume's own, but under wine it reads the device of the root folder and complains on
// the standard error stream where it may not.)
constexpr std::size_t longest_name = 255;

bool set_delete_on_close(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition {};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// Removes the hidden files of jobs that died in `folder`; a live job's file is held open
// without sharing, so DeleteFileW fails on it.
void remove_abandoned_files(const std::string& folder) {
    const auto pattern = long_path(join(folder, ".vaultrix-*.tmp"));
    WIN32_FIND_DATAW found {};
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    std::vector<std::string> names;
    do {
        const auto name = utf8_text(found.cFileName);
        if (name && is_hidden_name(*name) && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.push_back(*name);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    for (const auto& name : names) {
        ::DeleteFileW(long_path(join(folder, name)).c_str());
    }
}

// Renames the open file `handle` to `target`, replacing a file there only when `replace`.
int rename_by_handle(HANDLE handle, const std::wstring& target, bool replace) {
    const std::size_t name_bytes = target.size() * sizeof(wchar_t);
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(rename->FileName, target.data(), name_bytes);
    if (::SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
        return 0;
    }
    return last_error();
}

} // namespace

std::uint32_t current_umask() {
    return 0;
}

OutputPlace find_output_place(const std::string& path) {
    OutputPlace place;
    place.folder_path = folder_of_path(path);
    const auto root = path_root_length(path);
    std::size_t name_at = root;
    for (std::size_t i = path.size(); i > root; --i) {
        if (is_path_separator(path[i - 1])) {
            name_at = i;
            break;
        }
    }
    place.name = path.substr(name_at);
    if (place.name.empty()) {
        return OutputPlace::failure(PlaceProblem::no_name);
    }
    const auto folder = status_at_path(place.folder_path, true);
    if (!folder) {
        return OutputPlace::failure(PlaceProblem::failed, errno);
    }
    if (folder->kind != FileKind::folder) {
        return OutputPlace::failure(PlaceProblem::failed, ENOTDIR);
    }
    const auto wide_name = wide_text(place.name);
    const auto full = long_path(path);
    if (!wide_name || full.empty()) {
        return OutputPlace::failure(PlaceProblem::failed, EINVAL);
    }
    if (wide_name->size() > longest_name || full.size() + 1 > longest_path) {
        return OutputPlace::failure(PlaceProblem::name_too_long);
    }
    if (auto existing = status_at_path(path, true)) {
        place.existing = std::move(existing);
    } else if (errno != ENOENT) {
        return OutputPlace::failure(PlaceProblem::failed, errno);
    }
    return place;
}

int open_stream_output(const OutputPlace& place, FileDescriptor& stream) {
    const auto name = long_path(join(place.folder_path, place.name));
    const HANDLE handle = ::CreateFileW(
        name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    stream = FileDescriptor(descriptor_of(handle, _O_WRONLY));
    return stream.valid() ? 0 : errno;
}

NewOutputFile::NewOutputFile(NewOutputFile&& other) noexcept {
    *this = std::move(other);
}

NewOutputFile& NewOutputFile::operator=(NewOutputFile&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    discard(system_output_device());
    folder_path_ = std::move(other.folder_path_);
    name_ = std::move(other.name_);
    temporary_name_ = std::exchange(other.temporary_name_, {});
    fd_ = std::exchange(other.fd_, -1);
    replace_ = other.replace_;
    target_exists_ = other.target_exists_;
    return *this;
}

NewOutputFile::~NewOutputFile() {
    discard(system_output_device());
}

int NewOutputFile::create(OutputPlace&& place, bool replace, bool /*unnamed*/) {
    folder_path_ = std::move(place.folder_path);
    name_ = std::move(place.name);
    replace_ = replace;
    target_exists_ = place.existing.has_value();
    remove_abandoned_files(folder_path_);
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        temporary_name_ = random_temporary_name();
        const auto name = long_path(join(folder_path_, temporary_name_));
        const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const int error = last_error();
            temporary_name_.clear();
            if (error == EEXIST) {
                continue;
            }
            return error;
        }
        // Gone with its handle, however the process ends, until the commit unmarks it.
        set_delete_on_close(handle, true);
        fd_ = descriptor_of(handle, _O_RDWR);
        if (fd_ < 0) {
            temporary_name_.clear();
            return errno;
        }
        return 0;
    }
    return EEXIST;
}

void NewOutputFile::written(std::uint64_t /*written*/) { }

void NewOutputFile::release_name() {
    temporary_name_.clear();
}

void NewOutputFile::discard(OutputDevice& device) {
    if (fd_ >= 0) {
        set_delete_on_close(handle_of(fd_), true);
        device.close(std::exchange(fd_, -1));
    }
    if (!temporary_name_.empty()) {
        ::DeleteFileW(long_path(join(folder_path_, temporary_name_)).c_str());
    }
    release_name();
}

int NewOutputFile::commit(
    const NewFileOwnership& /*ownership*/, OutputDevice& device, const std::function<bool()>& may_place) {
    // FlushFileBuffers reports what a delayed write could not store, and puts the contents on
    // the disk before the name does.
    if (const int error = device.sync(fd_); error != 0) {
        return error;
    }
    // The point of no return: a cancel that came during the flush still keeps the old output.
    if (may_place && !may_place()) {
        return commit_cancelled;
    }
    const HANDLE handle = handle_of(fd_);
    FILE_BASIC_INFO basic {}; // zero times: left as they are
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)
        || !set_delete_on_close(handle, false)) {
        return last_error();
    }
    // The commit's last instant.
    device.before_rename(-1, temporary_name_.c_str());
    if (const int error = rename_by_handle(handle, long_path(join(folder_path_, name_)), replace_); error != 0) {
        set_delete_on_close(handle, true);
        return error;
    }
    release_name();
    // The file is in place and flushed; a close that reports an error cannot undo that.
    (void)device.close(std::exchange(fd_, -1));
    return 0;
}

} // namespace vaultrix

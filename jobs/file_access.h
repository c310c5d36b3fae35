// What every stage of a job needs of the file system: descriptors that close themselves, paths
// as the system takes them, errors as JobOutcome values, and the one seam through which an
// output's bytes reach the disk.
#pragma once

#include "cipher/password_cipher.h"
#include "jobs/job_types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vaultrix {

// Closes the descriptor it holds when it goes out of scope.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : fd_(fd) { }
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept
        : fd_(other.release()) { }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset();

private:
    int fd_ = -1;
};

// `path` as a zero-terminated string, or nullopt when it holds a zero byte and so names no file.
std::optional<std::string> system_path(std::string_view path);

// The outcome for a failure with `error` (an errno value) while creating, writing or placing
// the output.
JobOutcome output_failure(int error);

// How the output's bytes reach the disk: every write, the final flush and the close of the new
// file, and the sync of its folder once it is in place, go through one of these, so a test can
// make any of them fail or watch their order. Each returns 0 or the errno value of the failure.
// before_rename marks the commit's last instant, for a test to stop or kill the job there.
class OutputDevice {
public:
    virtual ~OutputDevice() = default;
    // All of `data`, going on after short writes and interruptions.
    virtual int write(int fd, ByteView data) = 0;
    virtual int sync(int fd) = 0;
    virtual int close(int fd) = 0;
    // All of `data` at `offset` of a regular file, where the descriptor stands unchanged.
    virtual int write_at(int fd, ByteView data, std::uint64_t offset);
    // Called once the complete new file has a hidden name (`temporary_name` in the folder
    // `folder`) and just before the rename that puts it in place.
    virtual void before_rename(int /*folder*/, const char* /*temporary_name*/) { }
};

// The plain system calls.
OutputDevice& system_output_device();

// Reads until `buffer` is full or the end of the file (or pipe) comes, from `offset` with
// pread, or from where the descriptor stands when offset is nullopt. Returns the bytes read, or
// -1 with errno set.
std::int64_t read_up_to(int fd, std::span<std::uint8_t> buffer, std::optional<std::uint64_t> offset);

} // namespace vaultrix

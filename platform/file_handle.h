// Open files as the job core sees them on every system: a descriptor number that closes itself,
// reads and writes that go on until done, and the one seam through which an output's bytes
// reach the disk. On POSIX a descriptor is the kernel's; on Windows the C runtime's number for a
// handle. Errors are error numbers (errno values; the Windows half gives the nearest one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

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

// Reads until `buffer` is full or the end of the file (or pipe) comes, from `offset` of a
// regular file, or from where the descriptor stands when offset is nullopt. Returns the bytes
// read, or -1 with errno set.
std::int64_t read_up_to(int fd, std::span<std::uint8_t> buffer, std::optional<std::uint64_t> offset);

// Writes all of `data`, from `offset` of a regular file (where the descriptor stands unchanged)
// or where the descriptor stands, going on after short writes and interruptions; 0 or the error
// number of the failure.
int write_all(int fd, std::span<const std::uint8_t> data, std::optional<std::uint64_t> offset);

// Flushes what was written to `fd` (a file, or on POSIX a folder) to the disk; 0 or the error.
int sync_descriptor(int fd);
// Closes `fd`; 0 or the error. The descriptor is released even when the close fails.
int close_descriptor(int fd);
// A second descriptor for the same open file, or -1 with errno set.
int duplicate_descriptor(int fd);
// Whether `fd` is open, and for writing.
bool open_for_writing(int fd);

// How the output's bytes reach the disk: every write, the final flush and the close of the new
// file, and the sync of its folder once it is in place, go through one of these, so a test can
// make any of them fail or watch their order. Each returns 0 or the error number of the failure.
// before_rename marks the commit's last instant, for a test to stop or kill the job there.
class OutputDevice {
public:
    virtual ~OutputDevice() = default;
    // All of `data`, going on after short writes and interruptions.
    virtual int write(int fd, std::span<const std::uint8_t> data) = 0;
    virtual int sync(int fd) = 0;
    virtual int close(int fd) = 0;
    // All of `data` at `offset` of a regular file, where the descriptor stands unchanged.
    virtual int write_at(int fd, std::span<const std::uint8_t> data, std::uint64_t offset) {
        return write_all(fd, data, offset);
    }
    // write, but where the system can, into a pipe the pages themselves go, uncopied: `data`
    // MUST be of pages that stay unchanged, and are used for nothing else, from then on
    // (MappedPages, platform/pages.h).
    virtual int write_pages(int fd, std::span<const std::uint8_t> data) { return write(fd, data); }
    // Called once the complete new file has a hidden name (`temporary_name` in the folder
    // `folder`, -1 where the system has no folder descriptors) and just before the rename that
    // puts it in place.
    virtual void before_rename(int /*folder*/, const char* /*temporary_name*/) { }
};

// The plain system calls.
OutputDevice& system_output_device();

} // namespace vaultrix

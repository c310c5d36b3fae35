#include "jobs/file_access.h"

#include "jobs/output_naming.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix {
namespace {

// Large enough that system calls cost nothing beside the copying, small enough for smooth progress.
constexpr std::size_t io_chunk = std::size_t { 16 } << 20;
constexpr std::size_t des_length_field = 4;
constexpr int temporary_name_attempts = 64;

// Closes the descriptor it holds when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd) { }
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes now and tells whether the close succeeded.
    bool close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }

private:
    int fd_;
};

// `path` as a zero-terminated string, or nullopt when it holds a zero byte and so names no file.
std::optional<std::string> system_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos)
        return std::nullopt;
    return std::string(path);
}

void report(const ProgressReport& progress, JobStage stage, std::uint64_t done, std::uint64_t total) {
    if (progress)
        progress(stage, done, total);
}

JobOutcome output_failure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return JobOutcome::output_folder_missing;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return JobOutcome::output_not_writable;
    case ENOSPC:
    case EDQUOT:
        return JobOutcome::disk_full;
    default:
        return JobOutcome::write_failed;
    }
}

// The place of a not yet existing file in the folder of `path`: its folder part (up to and with
// the last separator) and a short random name, so even a name at the length limit leaves room.
std::string temporary_path_beside(std::string_view path, std::mt19937_64& random) {
    const auto separator = path.rfind(path_separator);
    const auto folder = separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1);
    std::array<char, 40> name {};
    std::snprintf(name.data(), name.size(), ".vaultrix-%016llx.tmp", static_cast<unsigned long long>(random()));
    return std::string(folder).append(name.data());
}

struct TemporaryFile {
    int fd = -1;
    std::string path;
    JobOutcome outcome = JobOutcome::success;
};

TemporaryFile create_temporary_beside(std::string_view path) {
    std::random_device seed;
    std::mt19937_64 random((std::uint64_t { seed() } << 32) ^ seed() ^ static_cast<std::uint64_t>(::getpid()));
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        TemporaryFile file;
        file.path = temporary_path_beside(path, random);
        file.fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd >= 0)
            return file;
        if (errno != EEXIST)
            return { -1, {}, output_failure(errno) };
    }
    return { -1, {}, JobOutcome::write_failed };
}

// Filling a large buffer page by page costs a fault per 4 KiB; transparent huge pages cut
// that to one per 2 MiB. Only advice: the whole 2 MiB pages inside the block are marked.
void ask_for_huge_pages(std::uint8_t* block, std::size_t size) {
    constexpr std::uintptr_t huge_page = std::uintptr_t { 2 } << 20;
    if (size < 2 * huge_page)
        return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(block) + huge_page - 1) & ~(huge_page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(huge_page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Writes data[done, end) to `fd` in pieces of at most `chunk` bytes, going on after short writes
// and interruptions and moving `done` along; reports writing progress against all of `data`.
// Returns 0, or the errno of the write that failed (EIO for one that stored nothing).
int write_range(
    int fd, ByteView data, std::size_t& done, std::size_t end, std::size_t chunk, const ProgressReport& progress) {
    while (done < end) {
        const auto written = ::write(fd, data.data() + done, std::min(chunk, end - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        done += static_cast<std::size_t>(written);
        report(progress, JobStage::writing, done, data.size());
    }
    return 0;
}

// The leading part of `data` worth writing past the page cache: its whole pages when it starts
// on a page and is large, else nothing. Below the threshold the copy costs less than waiting
// for the device inside write().
std::size_t direct_bulk(ByteView data) {
    constexpr std::size_t threshold = std::size_t { 8 } << 20;
    constexpr auto page = FileBuffer::alignment;
    if (data.size() < threshold || reinterpret_cast<std::uintptr_t>(data.data()) % page != 0)
        return 0;
    return data.size() / page * page;
}

// Sets or clears O_DIRECT on `fd`; false when the file system refuses it.
bool set_direct_io(int fd, bool direct) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, direct ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

// Writes all of `data` to the new file `fd`: its page-aligned bulk straight from the buffer to
// the device (O_DIRECT), the rest through the page cache. For 1 GiB on ext4 this takes the
// write from about 1.5 s (copying into the page cache) to about 0.5 s and leaves no page
// cache behind for fsync to write back or for a later replacement to drop. Where the file
// system refuses direct writes (EINVAL from fcntl or from a write) it goes on through the page
// cache from where it stands.
JobOutcome write_new_file(int fd, ByteView data, const ProgressReport& progress) {
    constexpr std::size_t direct_chunk = std::size_t { 64 } << 20; // keeps the device's queue full
    std::size_t done = 0;
    report(progress, JobStage::writing, 0, data.size());
    const auto bulk = direct_bulk(data);
    if (bulk > 0 && set_direct_io(fd, true)) {
        const int error = write_range(fd, data, done, bulk, direct_chunk, progress);
        if (error != 0 && error != EINVAL)
            return output_failure(error);
        if (!set_direct_io(fd, false))
            return JobOutcome::write_failed;
    }
    const int error = write_range(fd, data, done, data.size(), io_chunk, progress);
    return error == 0 ? JobOutcome::success : output_failure(error);
}

} // namespace

std::optional<FileBuffer> FileBuffer::allocate(std::size_t front, std::size_t size, std::size_t total) {
    FileBuffer buffer;
    if (total > 0) {
        // Not value-initialised: the file's bytes are about to overwrite it.
        buffer.storage_.reset(
            static_cast<std::uint8_t*>(::operator new[](total, std::align_val_t { alignment }, std::nothrow)));
        if (!buffer.storage_)
            return std::nullopt;
        ask_for_huge_pages(buffer.storage_.get(), total);
    }
    buffer.front_ = front;
    buffer.size_ = size;
    buffer.total_ = total;
    return buffer;
}

SourceFile read_source_file(
    std::string_view path, BufferLayout layout, std::size_t max_size, const ProgressReport& progress) {
    const auto name = system_path(path);
    if (!name)
        return { JobOutcome::source_unreadable, {} };
    // O_NONBLOCK keeps the open itself from waiting on a FIFO without a writer.
    FileDescriptor file(::open(name->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return { errno == EISDIR ? JobOutcome::source_not_a_file : JobOutcome::source_unreadable, {} };
    struct stat status { };
    if (::fstat(file.get(), &status) != 0)
        return { JobOutcome::source_unreadable, {} };
    if (!S_ISREG(status.st_mode))
        return { JobOutcome::source_not_a_file, {} };
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > max_size)
        return { JobOutcome::source_too_large, {} };

    const auto size = static_cast<std::size_t>(status.st_size);
    std::size_t front = 0;
    std::size_t total = size;
    if (layout == BufferLayout::des_container && size > 0) {
        const auto container = des_container_size(size);
        if (!container)
            return { JobOutcome::source_too_large, {} };
        front = des_length_field;
        total = *container;
    } else if (layout == BufferLayout::des_sealed && size > 0) {
        front = FileBuffer::alignment - des_length_field;
        total = front + size;
    }
    auto buffer = FileBuffer::allocate(front, size, total);
    if (!buffer)
        return { JobOutcome::out_of_memory, {} };
    SourceFile source { JobOutcome::success, std::move(*buffer) };

    const auto contents = source.buffer.contents();
    // read() has the kernel copy each page-cache page to the place given. A DES container's
    // contents sit 4 bytes past a page boundary, and there every load of that copy follows a
    // store to the same low 12 address bits and waits for it (4K aliasing): 1 GiB took about
    // 0.95 s instead of 0.38. So they are read onto the page boundary and then moved 4 bytes
    // into place, which costs about 0.08 s.
    const auto landing = layout == BufferLayout::des_container ? source.buffer.whole().data() : contents.data();
    std::size_t done = 0;
    report(progress, JobStage::reading, 0, size);
    while (done < size) {
        const auto want = std::min(io_chunk, size - done);
        const auto got = ::read(file.get(), landing + done, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return { JobOutcome::source_unreadable, {} };
        if (got == 0)
            return { JobOutcome::source_changed, {} };
        done += static_cast<std::size_t>(got);
        report(progress, JobStage::reading, done, size);
    }
    // One more byte would mean the file grew after fstat.
    std::uint8_t probe = 0;
    ssize_t extra = 0;
    do
        extra = ::read(file.get(), &probe, 1);
    while (extra < 0 && errno == EINTR);
    if (extra != 0)
        return { extra > 0 ? JobOutcome::source_changed : JobOutcome::source_unreadable, {} };
    if (landing != contents.data())
        std::memmove(contents.data(), landing, size);
    return source;
}

JobOutcome write_all(int fd, ByteView data, const ProgressReport& progress) {
    std::size_t done = 0;
    report(progress, JobStage::writing, 0, data.size());
    const int error = write_range(fd, data, done, data.size(), io_chunk, progress);
    return error == 0 ? JobOutcome::success : output_failure(error);
}

JobOutcome replace_file(std::string_view path, ByteView data, const ProgressReport& progress) {
    const auto target = system_path(path);
    if (!target)
        return JobOutcome::write_failed;
    auto temporary = create_temporary_beside(*target);
    if (temporary.fd < 0)
        return temporary.outcome;

    FileDescriptor file(temporary.fd);
    auto outcome = write_new_file(file.get(), data, progress);
    // fsync reports what a delayed write could not store, and puts the contents on the disk
    // before the name does.
    if (outcome == JobOutcome::success && ::fsync(file.get()) != 0)
        outcome = output_failure(errno);
    if (!file.close() && outcome == JobOutcome::success)
        outcome = output_failure(errno);
    if (outcome == JobOutcome::success && ::rename(temporary.path.c_str(), target->c_str()) != 0)
        outcome = output_failure(errno);
    if (outcome != JobOutcome::success)
        ::unlink(temporary.path.c_str());
    return outcome;
}

} // namespace vaultrix

// What a job does to the files around its output: permissions and owners, links at the output's
// place (and another user's in a shared folder), devices and FIFOs there, a source that is the
// output, names too long, a file-size limit, too few descriptors, a source that changes while it
// is read, an output that appears meanwhile, and a job killed at any moment, the last one too.
#include "jobs/file_transform.h"
#include "jobs/job_pipeline.h"
#include "jobs/output_naming.h"
#include "test_support/fifo_reader.h"
#include "test_support/test_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vaultrix {
namespace {

using test_support::bytes_of;
using test_support::ByteVector;
using test_support::folder_entries;
using test_support::read_bytes;
using test_support::sample_data;
using test_support::write_bytes;
namespace fs = std::filesystem;

const ByteVector password = bytes_of("safety");
constexpr CipherAlgorithm des = 1;
constexpr CipherAlgorithm rc4 = 2;
constexpr auto encrypt = JobDirection::encrypt;

// Calls `on_write` before each write, `on_sync` before each sync (of the new file or of its
// folder); otherwise the real calls.
class HookedDevice final : public OutputDevice {
public:
    std::function<void(int fd, std::size_t written)> on_write = [](int, std::size_t) {};
    std::function<void(int fd)> on_sync = [](int) {};
    std::function<void(int folder, const char* name)> on_rename = [](int, const char*) {};

    int write(int fd, ByteView data) override {
        on_write(fd, written_);
        written_ += data.size();
        return system_output_device().write(fd, data);
    }
    int sync(int fd) override {
        on_sync(fd);
        return system_output_device().sync(fd);
    }
    int close(int fd) override { return system_output_device().close(fd); }
    void before_rename(int folder, const char* name) override { on_rename(folder, name); }

private:
    std::size_t written_ = 0;
};

mode_t mode_of(const fs::path& path) {
    struct stat status { };
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

class FileSafety : public test_support::TestFolder {
protected:
    fs::path output_for(const fs::path& source) const {
        return output_file_path(encrypt, root.string(), source.string());
    }
};

TEST_F(FileSafety, OutputTakesTheSourcesPermissionsNeverMoreThanTheFileItReplaces) {
    const struct {
        mode_t source;
        int existing; // -1: no output yet
        mode_t umask;
        mode_t expected;
    } cases[] = {
        { 0600, -1, 022, 0600 }, // a secret stays a secret
        { 0644, -1, 022, 0644 }, { 0666, -1, 022, 0644 }, { 0755, -1, 077, 0700 }, { 0644, 0600, 022, 0600 },
        { 0600, 0644, 022, 0600 }, { 04755, -1, 0, 0755 }, // no set-user-id bit
    };
    const auto source = root / "source";
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
            << std::oct << "source " << c.source << ", existing " << c.existing << ", umask " << c.umask);
        write_bytes(source, sample_data(5000));
        ASSERT_EQ(::chmod(source.c_str(), c.source), 0);
        const auto output = output_for(source);
        fs::remove(output);
        if (c.existing >= 0) {
            write_bytes(output, bytes_of("old"));
            ASSERT_EQ(::chmod(output.c_str(), static_cast<mode_t>(c.existing)), 0);
        }
        // The new file is 0600 while it is written.
        HookedDevice device;
        mode_t while_written = 0;
        device.on_write = [&](int fd, std::size_t) {
            struct stat status { };
            ::fstat(fd, &status);
            while_written = status.st_mode & 07777;
        };
        PipelineSettings settings;
        settings.device = &device;
        const auto previous = ::umask(c.umask);
        const auto outcome = transform_stream(settings, encrypt, source.string(), output.string(), password, des);
        ::umask(previous);
        ASSERT_EQ(outcome, JobOutcome::success);
        EXPECT_EQ(while_written, 0600u);
        EXPECT_EQ(mode_of(output), c.expected);
    }
}

TEST_F(FileSafety, ALinkAtTheOutputStaysAndItsTargetGetsTheOutput) {
    fs::create_directories(root / "elsewhere" / "deeper");
    const auto source = root / "source";
    const auto data = sample_data(3000);
    write_bytes(source, data);
    const auto output = output_for(source);
    const struct {
        const char* name;
        std::function<fs::path()> make_link; // gives the file the link leads to
    } cases[] = {
        { "absolute link",
            [&] {
                write_bytes(root / "elsewhere" / "real", bytes_of("old"));
                fs::create_symlink(root / "elsewhere" / "real", output);
                return root / "elsewhere" / "real";
            } },
        { "relative link through another link",
            [&] {
                write_bytes(root / "elsewhere" / "deeper" / "real", bytes_of("old"));
                fs::create_symlink("deeper/real", root / "elsewhere" / "hop");
                fs::create_symlink("elsewhere/hop", output);
                return root / "elsewhere" / "deeper" / "real";
            } },
        { "dangling link",
            [&] {
                fs::create_symlink("elsewhere/new", output);
                return root / "elsewhere" / "new";
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "elsewhere");
        fs::create_directories(root / "elsewhere" / "deeper");
        fs::remove(output);
        const auto target = c.make_link();
        ASSERT_EQ(transform_file(encrypt, source.string(), output.string(), password, rc4), JobOutcome::success);
        EXPECT_TRUE(fs::is_symlink(output));
        EXPECT_EQ(read_bytes(target), encrypt_data(data, password, rc4));
    }
    fs::remove(output);
    fs::create_symlink("loop", root / "loop");
    fs::create_symlink("loop", output);
    EXPECT_EQ(
        transform_file(encrypt, source.string(), output.string(), password, rc4), JobOutcome::output_not_writable);
}

TEST_F(FileSafety, ASourceThatIsItsOwnOutputIsRefused) {
    const auto kept = sample_data(3000);
    const struct {
        const char* name;
        std::function<fs::path()> make_source; // the output is output_for(source)
    } cases[] = {
        { "symbolic link to the output",
            [&] {
                fs::create_symlink("加密过的a", root / "a");
                return root / "a";
            } },
        { "hard link to the output",
            [&] {
                fs::create_hard_link(root / "加密过的a", root / "a");
                return root / "a";
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root / "a");
        write_bytes(root / "加密过的a", kept);
        const auto source = c.make_source();
        for (const CipherAlgorithm algorithm : { des, rc4 })
            EXPECT_EQ(transform_file(encrypt, source.string(), output_for(source).string(), password, algorithm),
                JobOutcome::source_is_output);
        EXPECT_EQ(read_bytes(root / "加密过的a"), kept);
    }
    // Also as an output descriptor.
    const int fd = ::open((root / "加密过的a").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(
        transform_stream(encrypt, std::string_view((root / "a").native()), OutputDescriptor { fd }, password, rc4),
        JobOutcome::source_is_output);
    ::close(fd);
    EXPECT_EQ(read_bytes(root / "加密过的a"), kept);
}

TEST_F(FileSafety, AnOutputNameTooLongFailsBeforeAnyByteIsRead) {
    // 244 bytes fit a name; the prefix adds 12 (4 characters of 3 bytes in UTF-8).
    const auto source = root / std::string(244, 'a');
    write_bytes(source, sample_data(100000));
    JobProgress progress;
    EXPECT_EQ(transform_file(encrypt, source.string(), output_for(source).string(), password, des, &progress),
        JobOutcome::output_name_too_long);
    EXPECT_EQ(progress.snapshot().stage, JobStage::preparing);
    EXPECT_EQ(folder_entries(root), std::vector<std::string> { source.filename().string() });
}

// Runs `job` in a child process and gives its wait status.
int in_child(const std::function<int()>& job) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(job());
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return status;
}

TEST_F(FileSafety, AFileSizeLimitIsAFailureWithTheOldOutputKept) {
    const auto source = root / "source";
    write_bytes(source, sample_data(3 << 20));
    const auto output = output_for(source);
    for (const CipherAlgorithm algorithm : { des, rc4 }) {
        SCOPED_TRACE(algorithm);
        write_bytes(output, bytes_of("old"));
        const int status = in_child([&] {
            const rlimit limit { 1 << 20, 1 << 20 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return static_cast<int>(transform_file(encrypt, source.string(), output.string(), password, algorithm));
        });
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(static_cast<JobOutcome>(WEXITSTATUS(status)), JobOutcome::output_too_large);
        EXPECT_EQ(read_bytes(output), bytes_of("old"));
        EXPECT_EQ(folder_entries(root), (std::vector<std::string> { "source", output.filename().string() }));
    }
}

// A folder of its own, in a mount namespace of its own, on a file system of `bytes`: as root,
// or as anyone where user namespaces are allowed. False when neither can be had.
bool mount_small_file_system(const fs::path& folder, std::size_t bytes) {
    if (::unshare(CLONE_NEWNS) != 0) {
        const auto uid = ::getuid();
        const auto gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    // Private, so that the new mount stays out of the test runner's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const auto size = "size=" + std::to_string(bytes);
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

TEST_F(FileSafety, AFullDiskIsAFailureWithTheOldOutputKept) {
    const auto source = root / "source";
    write_bytes(source, sample_data(3 << 20));
    fs::create_directory(root / "full");
    const auto output = root / "full" / "output";
    constexpr int no_namespace = 77;
    const int status = in_child([&] {
        if (!mount_small_file_system(root / "full", 1 << 20))
            return no_namespace;
        int wrong = 0;
        for (const bool unnamed : { true, false }) {
            for (const CipherAlgorithm algorithm : { des, rc4 }) {
                write_bytes(output, bytes_of("old"));
                PipelineSettings settings;
                settings.unnamed_output = unnamed;
                const auto outcome
                    = transform_stream(settings, encrypt, source.string(), output.string(), password, algorithm);
                const auto left = folder_entries(root / "full");
                const bool kept
                    = read_bytes(output) == bytes_of("old") && left == std::vector<std::string> { "output" };
                if (outcome != JobOutcome::disk_full || !kept) {
                    std::fprintf(stderr, "%s temporary file, algorithm %d: outcome %d, %zu entries, old output %s\n",
                        unnamed ? "unnamed" : "named", algorithm, static_cast<int>(outcome), left.size(),
                        kept ? "kept" : "lost");
                    ++wrong;
                }
            }
        }
        return wrong;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == no_namespace)
        GTEST_SKIP() << "no mount namespace for a small file system";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "cases wrong (their lines are above)";
}

// Runs `job` on a thread of its own and cancels it if it has not ended within a few seconds: a
// job that never sees the end of its source fails its case instead of spinning until the test
// runner gives up.
JobOutcome within_deadline(const std::function<JobOutcome(JobProgress*)>& job) {
    JobProgress progress;
    auto running = std::async(std::launch::async, [&] { return job(&progress); });
    if (running.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the job had not ended after 5 s; it is cancelled";
        progress.request_cancel();
    }
    return running.get();
}

TEST_F(FileSafety, ASourceThatChangesWhileItIsReadIsAFailure) {
    const auto source = root / "source";
    const auto output = output_for(source);
    const struct {
        const char* name;
        std::size_t size;
        std::function<void()> change;
    } cases[] = {
        { "shrinks", 256 << 10, [&] { fs::resize_file(source, 100 << 10); } },
        // The size the job expects is no chunk's start: only the short read can end the job.
        { "shrinks, no whole number of chunks", (256 << 10) + 1000, [&] { fs::resize_file(source, 100 << 10); } },
        { "grows", 256 << 10, [&] { std::ofstream(source, std::ios::binary | std::ios::app) << "more"; } },
        { "rewritten in place", 256 << 10,
            [&] {
                const timespec times[2] = { { 0, UTIME_OMIT }, { 1, 0 } };
                ::utimensat(AT_FDCWD, source.c_str(), times, 0);
            } },
        { "small file shrinks", 3000, [&] { fs::resize_file(source, 1000); } },
        { "rewritten in place, its modification time put back", 256 << 10,
            [&] {
                struct stat before { };
                ::stat(source.c_str(), &before);
                const int fd = ::open(source.c_str(), O_WRONLY);
                const auto other = sample_data(4096, 7);
                EXPECT_EQ(::pwrite(fd, other.data(), other.size(), 0), 4096);
                ::close(fd);
                const timespec times[2] = { before.st_atim, before.st_mtim };
                ::utimensat(AT_FDCWD, source.c_str(), times, 0);
            } },
    };
    for (const auto& c : cases) {
        for (const CipherAlgorithm algorithm : { des, rc4 }) {
            SCOPED_TRACE(::testing::Message() << c.name << ", algorithm " << algorithm);
            write_bytes(source, sample_data(c.size));
            write_bytes(output, bytes_of("old"));
            HookedDevice device;
            bool changed = false;
            device.on_write = [&](int, std::size_t) {
                if (!std::exchange(changed, true))
                    c.change();
            };
            PipelineSettings settings;
            settings.chunk_size = 8192;
            settings.device = &device;
            EXPECT_EQ(within_deadline([&](JobProgress* progress) {
                return transform_stream(
                    settings, encrypt, source.string(), output.string(), password, algorithm, progress);
            }),
                JobOutcome::source_changed);
            EXPECT_EQ(read_bytes(output), bytes_of("old"));
            EXPECT_EQ(folder_entries(root), (std::vector<std::string> { "source", output.filename().string() }));
        }
    }
}

// A source cut short while it is read and then put back, size and modification time and all,
// before the job ends: only the short read shows it. DES encryption writes whole chunks however
// short the read, so the job reaches the point where the source is put back.
TEST_F(FileSafety, ASourceCutShortAndPutBackWhileItIsReadIsAFailure) {
    const auto source = root / "source";
    const auto output = output_for(source);
    write_bytes(source, sample_data(256 << 10));
    write_bytes(output, bytes_of("old"));
    struct stat before { };
    ASSERT_EQ(::stat(source.c_str(), &before), 0);
    HookedDevice device;
    device.on_write = [&](int, std::size_t written) {
        if (written == 0)
            fs::resize_file(source, 100 << 10);
        if (written >= 160 << 10 && fs::file_size(source) != 256 << 10) {
            fs::resize_file(source, 256 << 10);
            const timespec times[2] = { before.st_atim, before.st_mtim };
            ::utimensat(AT_FDCWD, source.c_str(), times, 0);
        }
    };
    PipelineSettings settings;
    settings.chunk_size = 8192;
    settings.device = &device;
    EXPECT_EQ(transform_stream(settings, encrypt, source.string(), output.string(), password, des),
        JobOutcome::source_changed);
    EXPECT_EQ(read_bytes(output), bytes_of("old"));
    EXPECT_EQ(folder_entries(root), (std::vector<std::string> { "source", output.filename().string() }));
}

// The new file reaches the disk before it gets its name, and the folder after, so that both the
// contents and the name survive a power cut.
TEST_F(FileSafety, TheNewFileIsSyncedBeforeItIsInPlaceAndTheFolderAfter) {
    const auto source = root / "source";
    const auto data = sample_data(20000);
    write_bytes(source, data);
    const auto output = output_for(source);
    const auto complete = encrypt_data(data, password, rc4);
    for (const bool existing : { false, true }) {
        for (const bool unnamed : { true, false }) {
            SCOPED_TRACE(::testing::Message() << (existing ? "over an existing output" : "no output yet")
                                              << (unnamed ? "" : ", named temporary file"));
            fs::remove(output);
            if (existing)
                write_bytes(output, bytes_of("old"));
            struct Sync {
                bool folder;
                bool output_in_place;
            };
            std::vector<Sync> syncs;
            HookedDevice device;
            device.on_sync = [&](int fd) {
                struct stat status { };
                ::fstat(fd, &status);
                syncs.push_back({ S_ISDIR(status.st_mode), fs::exists(output) && read_bytes(output) == complete });
            };
            PipelineSettings settings;
            settings.device = &device;
            settings.unnamed_output = unnamed;
            ASSERT_EQ(transform_stream(settings, encrypt, source.string(), output.string(), password, rc4),
                JobOutcome::success);
            ASSERT_EQ(syncs.size(), 2u);
            EXPECT_FALSE(syncs[0].folder);
            EXPECT_FALSE(syncs[0].output_in_place);
            EXPECT_TRUE(syncs[1].folder);
            EXPECT_TRUE(syncs[1].output_in_place);
        }
    }
}

// A job killed by SIGKILL at some moment leaves the old output or the complete new one, and no
// other file. The child kills itself at exact points through the device, or is killed by the
// parent after a random delay.
TEST_F(FileSafety, KillNineLeavesTheOldOutputOrTheNewOneAndNothingElse) {
    const auto source = root / "source";
    const auto data = sample_data(24 << 20);
    write_bytes(source, data);
    const auto output = output_for(source);
    const auto old = sample_data(1000, 99);
    const auto complete = encrypt_data(data, password, rc4);
    struct Point {
        std::size_t after_bytes; // SIZE_MAX: at the sync; 0 with delay: a timed kill
        int delay_ms;
    };
    const Point points[]
        = { { 0, 0 }, { 1 << 20, 0 }, { 20 << 20, 0 }, { SIZE_MAX, 0 }, { 0, 5 }, { 0, 40 }, { 0, 120 }, { 0, 300 } };
    for (const auto& point : points) {
        SCOPED_TRACE(::testing::Message() << "after " << point.after_bytes << " bytes, delay " << point.delay_ms);
        write_bytes(output, old);
        const pid_t child = ::fork();
        if (child == 0) {
            HookedDevice device;
            if (point.delay_ms == 0) {
                device.on_write = [&](int, std::size_t written) {
                    if (point.after_bytes != SIZE_MAX && written >= point.after_bytes)
                        ::raise(SIGKILL);
                };
                device.on_sync = [&](int) {
                    if (point.after_bytes == SIZE_MAX)
                        ::raise(SIGKILL);
                };
            }
            PipelineSettings settings;
            settings.chunk_size = 1 << 20;
            settings.device = &device;
            ::_exit(
                static_cast<int>(transform_stream(settings, encrypt, source.string(), output.string(), password, rc4)));
        }
        if (point.delay_ms > 0) {
            ::usleep(static_cast<useconds_t>(point.delay_ms * 1000));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const auto now = read_bytes(output);
        const bool is_old = now == old;
        const bool is_new = now == complete;
        EXPECT_TRUE(is_old || is_new) << "a mix of " << now.size() << " bytes";
        if (point.delay_ms == 0) {
            EXPECT_TRUE(is_old);
        }
        EXPECT_EQ(folder_entries(root), (std::vector<std::string> { "source", output.filename().string() }));
    }
}

// Where the file system has no unnamed files, the named temporary file goes when a signal ends
// the program midway.
TEST_F(FileSafety, ASignalRemovesTheNamedTemporaryFile) {
    const auto source = root / "source";
    write_bytes(source, sample_data(4 << 20));
    const auto output = output_for(source);
    for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
        SCOPED_TRACE(signal);
        write_bytes(output, bytes_of("old"));
        const int status = in_child([&] {
            HookedDevice device;
            device.on_write = [&](int, std::size_t written) {
                if (written > 0)
                    ::raise(signal);
            };
            PipelineSettings settings;
            settings.chunk_size = 1 << 20;
            settings.device = &device;
            settings.unnamed_output = false;
            return static_cast<int>(
                transform_stream(settings, encrypt, source.string(), output.string(), password, rc4));
        });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(read_bytes(output), bytes_of("old"));
        EXPECT_EQ(folder_entries(root), (std::vector<std::string> { "source", output.filename().string() }));
    }
}

constexpr uid_t other_user = 65534; // nobody, standing for another user of the machine

bool is_root() {
    return ::geteuid() == 0;
}

std::vector<std::string> hidden_files(const fs::path& folder) {
    std::vector<std::string> hidden;
    for (const auto& name : folder_entries(folder))
        if (name.starts_with(".vaultrix-"))
            hidden.push_back(name);
    return hidden;
}

JobOutcome transform_with_rules(const PipelineSettings& settings, const fs::path& source, const fs::path& output,
    bool replace, bool streams, CipherAlgorithm algorithm = rc4) {
    const auto path = output.string();
    return transform_stream(settings, encrypt, source.string(), JobOutput { OutputPath { path, replace, streams } },
        password, algorithm);
}

// What stands at the output's name when it is no regular file: the window's jobs, and outputs
// named after their source, refuse it whatever it is; a stream output writes into a character
// device or FIFO (through a link too) and still refuses a block device or socket. What is
// refused is never opened, so a FIFO without a reader cannot hold the job.
TEST_F(FileSafety, ANonRegularFileAtTheOutputIsRefusedOrWrittenInto) {
    const auto source = root / "source";
    const auto data = sample_data(50000);
    write_bytes(source, data);
    const auto complete = encrypt_data(data, password, rc4);
    enum class Kind { fifo, socket, character_device, block_device };
    const struct {
        Kind kind;
        bool streams;
        bool through_link;
        JobOutcome expected;
    } cases[] = {
        { Kind::fifo, false, false, JobOutcome::output_not_regular },
        { Kind::fifo, false, true, JobOutcome::output_not_regular },
        { Kind::fifo, true, false, JobOutcome::success },
        { Kind::fifo, true, true, JobOutcome::success },
        { Kind::socket, false, false, JobOutcome::output_not_regular },
        { Kind::socket, true, false, JobOutcome::output_not_regular },
        { Kind::character_device, false, false, JobOutcome::output_not_regular },
        { Kind::character_device, true, false, JobOutcome::success },
        { Kind::character_device, true, true, JobOutcome::success },
        { Kind::block_device, false, false, JobOutcome::output_not_regular },
        { Kind::block_device, true, true, JobOutcome::output_not_regular },
    };
    const auto node = root / "node";
    const auto link = root / "link";
    const auto make_node = [&](Kind kind) {
        switch (kind) {
        case Kind::fifo:
            return ::mkfifo(node.c_str(), 0600) == 0;
        case Kind::socket: {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", node.c_str());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            return bound;
        }
        case Kind::character_device: // the numbers of /dev/null; it must open (no nodev mount)
            if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
                return false;
            if (const int fd = ::open(node.c_str(), O_WRONLY); fd >= 0)
                return ::close(fd) == 0;
            return false;
        case Kind::block_device: // never opened
            return ::mknod(node.c_str(), S_IFBLK | 0600, ::makedev(7, 250)) == 0;
        }
        return false;
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.kind) << (c.streams ? ", as a stream" : "")
                                          << (c.through_link ? ", through a link" : ""));
        fs::remove(node);
        fs::remove(link);
        if (!make_node(c.kind))
            continue; // devices need root and a file system that allows them
        ++made;
        if (c.through_link)
            fs::create_symlink(node, link);
        struct stat before { };
        ASSERT_EQ(::lstat(node.c_str(), &before), 0);
        std::optional<test_support::FifoReader> reader;
        if (c.kind == Kind::fifo)
            reader.emplace(node);
        PipelineSettings settings;
        const auto outcome = transform_with_rules(settings, source, c.through_link ? link : node, true, c.streams);
        if (reader) {
            if (outcome != JobOutcome::success)
                ::close(::open(node.c_str(), O_WRONLY | O_NONBLOCK)); // a writer that comes and goes ends the reader
            const auto got = reader->take();
            EXPECT_EQ(ByteVector(got.begin(), got.end()), c.streams ? complete : ByteVector {});
        }
        EXPECT_EQ(outcome, c.expected);
        struct stat after { };
        ASSERT_EQ(::lstat(node.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(hidden_files(root), std::vector<std::string> {});
    }
    EXPECT_GE(made, 5) << "FIFOs and sockets can be made anywhere";
}

// The kernel's protected-symlinks rule, applied by the job itself as it follows links: in a
// sticky, world-writable folder (/tmp) only this process's user's links, or the folder owner's,
// are followed. The links are given another user's ownership with lchown, so root is needed.
TEST_F(FileSafety, ALinkInAStickySharedFolderIsFollowedOnlyAsTheKernelWould) {
    if (!is_root())
        GTEST_SKIP() << "a link of another user needs root";
    const auto source = root / "source";
    const auto data = sample_data(20000);
    write_bytes(source, data);
    const auto complete = encrypt_data(data, password, rc4);
    const auto victim = root / "victim";
    const struct {
        mode_t folder_mode;
        uid_t folder_owner;
        uid_t link_owner;
        bool followed;
    } cases[] = {
        { 01777, 0, other_user, false }, // /tmp: a link another user planted
        { 01777, 0, 0, true }, // our own link
        { 01777, other_user, other_user, true }, // the folder owner's link
        { 00777, 0, other_user, true }, // not sticky
        { 01775, 0, other_user, true }, // sticky, but only its owner and group write there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "folder " << std::oct << c.folder_mode << std::dec << " of "
                                          << c.folder_owner << ", link of " << c.link_owner);
        const auto shared = root / "shared";
        fs::remove_all(shared);
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
        write_bytes(victim, bytes_of("victim"));
        const auto output = shared / "out";
        fs::create_symlink(victim, output);
        ASSERT_EQ(::lchown(output.c_str(), c.link_owner, c.link_owner), 0);
        const auto outcome = transform_file(encrypt, source.string(), output.string(), password, rc4);
        EXPECT_EQ(outcome, c.followed ? JobOutcome::success : JobOutcome::output_link_refused);
        EXPECT_EQ(read_bytes(victim), c.followed ? complete : bytes_of("victim"));
        EXPECT_TRUE(fs::is_symlink(output));
        EXPECT_EQ(folder_entries(shared), std::vector<std::string> { "out" });
    }
}

// Runs a job into `output` in a child that does `at_rename` at the commit's last instant.
int job_in_child_with_last_instant(const fs::path& source, const fs::path& output, bool unnamed,
    const std::function<void()>& at_rename, bool replace = true) {
    return in_child([&] {
        HookedDevice device;
        device.on_rename = [&](int, const char*) { at_rename(); };
        PipelineSettings settings;
        settings.device = &device;
        settings.unnamed_output = unnamed;
        return static_cast<int>(transform_with_rules(settings, source, output, replace, false));
    });
}

// A job killed between the link of its hidden name and the rename leaves that hidden file, the
// whole new output; the next job that writes into the folder removes it, whatever its output.
TEST_F(FileSafety, AKillAtTheLastInstantLeavesAHiddenFileThatTheNextJobRemoves) {
    const auto source = root / "source";
    const auto data = sample_data(200000);
    write_bytes(source, data);
    const auto complete = encrypt_data(data, password, rc4);
    for (const bool unnamed : { true, false }) {
        SCOPED_TRACE(unnamed ? "unnamed new file" : "named temporary file");
        const auto folder = root / (unnamed ? "unnamed" : "named");
        fs::create_directory(folder);
        const auto output = folder / "out";
        write_bytes(output, bytes_of("old"));
        const int status = job_in_child_with_last_instant(source, output, unnamed, [] { ::raise(SIGKILL); });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        EXPECT_EQ(read_bytes(output), bytes_of("old"));
        const auto left = hidden_files(folder);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(read_bytes(folder / left.front()), complete);

        EXPECT_EQ(transform_file(encrypt, source.string(), (folder / "other").string(), password, rc4),
            JobOutcome::success);
        EXPECT_EQ(folder_entries(folder), (std::vector<std::string> { "other", "out" }));
    }
}

// A signal at the last instant ends the program by the signal, and the hidden name goes first.
TEST_F(FileSafety, ASignalAtTheLastInstantRemovesTheHiddenName) {
    const auto source = root / "source";
    write_bytes(source, sample_data(100000));
    for (const bool unnamed : { true, false }) {
        for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
            SCOPED_TRACE(::testing::Message() << (unnamed ? "unnamed" : "named") << ", signal " << signal);
            const auto folder = root / ("f" + std::to_string(unnamed) + "-" + std::to_string(signal));
            fs::create_directory(folder);
            const auto output = folder / "out";
            write_bytes(output, bytes_of("old"));
            const int status = job_in_child_with_last_instant(source, output, unnamed, [&] { ::raise(signal); });
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(read_bytes(output), bytes_of("old"));
            EXPECT_EQ(folder_entries(folder), std::vector<std::string> { "out" });
        }
    }
}

// The next job's sweep takes only what no live job holds: a job stopped at its last instant
// keeps its hidden file while another job writes into the folder, and then completes.
TEST_F(FileSafety, TheNextJobLeavesALiveJobsHiddenFileAlone) {
    const auto source = root / "source";
    const auto data = sample_data(100000);
    write_bytes(source, data);
    for (const bool unnamed : { true, false }) {
        SCOPED_TRACE(unnamed ? "unnamed new file" : "named temporary file");
        const auto folder = root / (unnamed ? "unnamed" : "named");
        fs::create_directory(folder);
        const auto output = folder / "out";
        write_bytes(output, bytes_of("old"));
        int at_instant[2];
        int go_on[2];
        ASSERT_EQ(::pipe(at_instant), 0);
        ASSERT_EQ(::pipe(go_on), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            HookedDevice device;
            device.on_rename = [&](int, const char*) {
                char byte = 1;
                [[maybe_unused]] const auto wrote = ::write(at_instant[1], &byte, 1);
                [[maybe_unused]] const auto got = ::read(go_on[0], &byte, 1);
            };
            PipelineSettings settings;
            settings.device = &device;
            settings.unnamed_output = unnamed;
            ::_exit(static_cast<int>(transform_with_rules(settings, source, output, true, false)));
        }
        ::close(at_instant[1]);
        ::close(go_on[0]);
        char byte = 0;
        ASSERT_EQ(::read(at_instant[0], &byte, 1), 1) << "the child never reached the last instant";
        const auto held = hidden_files(folder);
        EXPECT_EQ(held.size(), 1u);
        EXPECT_EQ(transform_file(encrypt, source.string(), (folder / "other").string(), password, rc4),
            JobOutcome::success);
        EXPECT_EQ(hidden_files(folder), held);
        EXPECT_EQ(::write(go_on[1], &byte, 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(at_instant[0]);
        ::close(go_on[1]);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(static_cast<JobOutcome>(WEXITSTATUS(status)), JobOutcome::success);
        EXPECT_EQ(read_bytes(output), encrypt_data(data, password, rc4));
        EXPECT_EQ(folder_entries(folder), (std::vector<std::string> { "other", "out" }));
    }
}

// Without replace (the command line without --force) the last step never replaces: a file that
// appears at the output's name before the job, while it writes, or at its last instant is kept
// and the job says so. With replace (the window) it is replaced, as before.
TEST_F(FileSafety, WithoutReplaceAnOutputThatAppearsMeanwhileIsKept) {
    const auto source = root / "source";
    const auto data = sample_data(256 << 10);
    write_bytes(source, data);
    const auto complete = encrypt_data(data, password, rc4);
    enum class When { before, while_written, at_the_last_instant };
    for (const bool unnamed : { true, false }) {
        for (const When when : { When::before, When::while_written, When::at_the_last_instant }) {
            for (const bool replace : { false, true }) {
                if (when == When::at_the_last_instant && unnamed)
                    continue; // with nothing there at the start, an unnamed file is linked straight in
                SCOPED_TRACE(::testing::Message() << (unnamed ? "unnamed" : "named") << ", appears at "
                                                  << static_cast<int>(when) << (replace ? ", replace" : ""));
                const auto folder = root / ("f" + std::to_string(unnamed) + std::to_string(static_cast<int>(when))
                    + std::to_string(replace));
                fs::create_directory(folder);
                const auto output = folder / "out";
                const auto appear = [&] { write_bytes(output, bytes_of("theirs")); };
                if (when == When::before)
                    appear();
                HookedDevice device;
                device.on_write = [&](int, std::size_t written) {
                    if (when == When::while_written && written == 8192)
                        appear();
                };
                device.on_rename = [&](int, const char*) {
                    if (when == When::at_the_last_instant)
                        appear();
                };
                PipelineSettings settings;
                settings.chunk_size = 8192;
                settings.device = &device;
                settings.unnamed_output = unnamed;
                const auto outcome = transform_with_rules(settings, source, output, replace, false);
                EXPECT_EQ(outcome, replace ? JobOutcome::success : JobOutcome::output_appeared);
                EXPECT_EQ(read_bytes(output), replace ? complete : bytes_of("theirs"));
                EXPECT_EQ(folder_entries(folder), std::vector<std::string> { "out" });
            }
        }
    }
}

// Root replacing another user's file (through her link, say) leaves it hers, group and all; a
// new output is the creator's.
TEST_F(FileSafety, AReplacedFileKeepsItsOwnerAndGroup) {
    if (!is_root())
        GTEST_SKIP() << "giving a file to another user needs root";
    const auto source = root / "source";
    const auto data = sample_data(30000);
    write_bytes(source, data);
    ASSERT_EQ(::chmod(source.c_str(), 0644), 0);
    const auto owner_of = [](const fs::path& path) {
        struct stat status { };
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return std::pair { status.st_uid, status.st_gid };
    };
    for (const bool unnamed : { true, false }) {
        SCOPED_TRACE(unnamed ? "unnamed new file" : "named temporary file");
        const auto theirs = root / "theirs";
        write_bytes(theirs, bytes_of("old"));
        ASSERT_EQ(::chmod(theirs.c_str(), 0640), 0);
        ASSERT_EQ(::chown(theirs.c_str(), other_user, other_user), 0);
        const auto link = root / "link";
        fs::remove(link);
        fs::create_symlink(theirs, link);
        const auto fresh = root / "fresh";
        fs::remove(fresh);
        PipelineSettings settings;
        settings.unnamed_output = unnamed;
        const auto previous = ::umask(022);
        EXPECT_EQ(transform_with_rules(settings, source, link, true, false), JobOutcome::success);
        EXPECT_EQ(transform_with_rules(settings, source, fresh, true, false), JobOutcome::success);
        ::umask(previous);
        EXPECT_EQ(read_bytes(theirs), encrypt_data(data, password, rc4));
        EXPECT_EQ(owner_of(theirs), (std::pair { other_user, static_cast<gid_t>(other_user) }));
        EXPECT_EQ(mode_of(theirs), 0640u);
        EXPECT_EQ(owner_of(fresh), (std::pair { ::geteuid(), ::getegid() }));
    }
}

// Each descriptor a job needs in turn (the source, the output's folder, the new file) missing
// under RLIMIT_NOFILE is a failure of its own, with the old output kept.
TEST_F(FileSafety, TooFewDescriptorsIsAFailureOfItsOwn) {
    const auto source = root / "source";
    write_bytes(source, sample_data(20000));
    const auto output = root / "out";
    write_bytes(output, bytes_of("old"));
    const int status = in_child([&] {
        const int first_free = ::open("/dev/null", O_RDONLY);
        ::close(first_free);
        rlimit original { };
        ::getrlimit(RLIMIT_NOFILE, &original);
        int wrong = 0;
        for (int spare = 0; spare < 3; ++spare) {
            const rlimit low { static_cast<rlim_t>(first_free + spare), original.rlim_max };
            ::setrlimit(RLIMIT_NOFILE, &low);
            const auto outcome = transform_file(encrypt, source.string(), output.string(), password, rc4);
            ::setrlimit(RLIMIT_NOFILE, &original);
            if (outcome != JobOutcome::too_many_open_files) {
                std::fprintf(stderr, "%d spare descriptors: outcome %d\n", spare, static_cast<int>(outcome));
                ++wrong;
            }
        }
        return wrong;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "cases wrong (their lines are above)";
    EXPECT_EQ(read_bytes(output), bytes_of("old"));
    EXPECT_EQ(folder_entries(root), (std::vector<std::string> { "out", "source" }));
}

} // namespace
} // namespace vaultrix

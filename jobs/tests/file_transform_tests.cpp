// The job core on real files in a temporary folder: every way a job can fail leaves the file
// system as it was; every way it succeeds writes exactly the cipher's output.
#include "cipher/password_cipher.h"
#include "jobs/file_transform.h"
#include "jobs/job_pipeline.h"
#include "jobs/output_naming.h"
#include "test_support/file_test_names.h"
#include "test_support/test_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vaultrix {
namespace {

using namespace test_support::file_test_names;

const ByteVector password = bytes_of("pass word");

// Goes by the effective user id, since that is the one the kernel's permission checks follow, not
// the real user id.
bool running_as_root() {
    return ::geteuid() == 0;
}

// Put at the output path before a job that must fail; reading it back unchanged shows the job
// neither truncated nor replaced the file.
const ByteVector old_output = bytes_of("earlier output");

// Sources lie in root and outputs in out, so listing out shows exactly what a job left there,
// including a stray temporary file.
class FileTransform : public test_support::TestFolder {
protected:
    void SetUp() override {
        TestFolder::SetUp();
        // create_directory makes only the last level of a path, so root has to exist by now; that
        // is why the base's SetUp goes first.
        out = root / "out";
        fs::create_directory(out);
    }

    // Derives the output path by the naming rules and leaves it in the output member, where a test
    // finds the result: encrypting root/data.bin gives out/加密过的data.bin. Each call replaces that
    // path, so a test reads or moves the earlier output first.
    JobOutcome run(
        JobDirection direction, const fs::path& source, CipherAlgorithm algorithm, const ByteVector& key = password) {
        output = output_file_path(direction, out.string(), source.string());
        return transform_file(direction, source.string(), output.string(), key, algorithm);
    }

    fs::path out;
    fs::path output;
};

// A situation the job must refuse: it prepares the source (and may spoil the output folder)
// and names the outcome expected.
struct FailureCase {
    const char* name;
    JobDirection direction;
    CipherAlgorithm algorithm;
    // Runs after the output folder is made afresh and before the loop looks at it, so it may
    // remove or spoil dest. The returned text reaches the job as it stands, trailing separator
    // included.
    std::function<std::string(const fs::path& dir, const fs::path& dest)> prepare; // gives the source path
    JobOutcome expected;
    bool needs_non_root = false; // permissions do not bind root
};

TEST_F(FileTransform, FailuresWriteNothingAndKeepAnExistingOutput) {
    constexpr auto encrypt = JobDirection::encrypt;
    constexpr auto decrypt = JobDirection::decrypt;
    const auto plain_file = [](const fs::path& dir, std::size_t size) {
        write_bytes(dir / "plain.bin", sample_data(size));
        return (dir / "plain.bin").string();
    };
    const FailureCase cases[] = {
        { "missing source", encrypt, des, [](auto& dir, auto&) { return (dir / "absent").string(); },
            JobOutcome::source_unreadable },
        { "empty path", encrypt, rc4, [](auto&, auto&) { return std::string(); }, JobOutcome::source_unreadable },
        { "folder", encrypt, des, [](auto&, auto& dest) { return dest.string(); }, JobOutcome::source_not_a_file },
        { "folder path ending in a separator", decrypt, rc4, [](auto& dir, auto&) { return dir.string() + "/"; },
            JobOutcome::source_not_a_file },
        { "file path ending in a separator", encrypt, des, [&](auto& dir, auto&) { return plain_file(dir, 10) + "/"; },
            JobOutcome::source_unreadable },
        { "character device", encrypt, rc4, [](auto&, auto&) { return std::string("/dev/zero"); },
            JobOutcome::source_not_a_file },
        { "no read permission", encrypt, des,
            [&](auto& dir, auto&) {
                auto path = plain_file(dir, 10);
                fs::permissions(path, fs::perms::none);
                return path;
            },
            JobOutcome::source_unreadable, true },
        { "grows while read (size 0 on fstat)", encrypt, rc4,
            [](auto&, auto&) { return std::string("/proc/self/status"); }, JobOutcome::source_changed },
        { "DES too large to encrypt", encrypt, des,
            [](auto& dir, auto&) {
                std::ofstream(dir / "huge").close();
                fs::resize_file(dir / "huge", max_des_plaintext + 1); // sparse: nothing is stored
                return (dir / "huge").string();
            },
            JobOutcome::des_source_too_large },
        { "DES 5 GiB", decrypt, des,
            [](auto& dir, auto&) {
                std::ofstream(dir / "huge").close();
                fs::resize_file(dir / "huge", std::uintmax_t { 5 } << 30);
                return (dir / "huge").string();
            },
            JobOutcome::source_too_large },
        { "DES wrong password", decrypt, des,
            [](auto& dir, auto&) {
                write_bytes(dir / "sealed", encrypt_data(sample_data(100), bytes_of("other"), des));
                return (dir / "sealed").string();
            },
            JobOutcome::not_decryptable },
        { "DES length no multiple of 8", decrypt, des, [&](auto& dir, auto&) { return plain_file(dir, 17); },
            JobOutcome::not_decryptable },
        { "DES one block whose length field is 0", decrypt, des,
            [](auto& dir, auto&) {
                ByteVector block(8, 0); // the length field and four bytes of fill
                des_ecb(block, fold_des_key(password), DesDirection::encipher);
                write_bytes(dir / "empty", block);
                return (dir / "empty").string();
            },
            JobOutcome::not_decryptable },
        { "output folder missing", encrypt, des,
            [&](auto& dir, auto& dest) {
                fs::remove_all(dest);
                return plain_file(dir, 10);
            },
            JobOutcome::output_folder_missing },
        { "output folder is a file", encrypt, rc4,
            [&](auto& dir, auto& dest) {
                fs::remove_all(dest);
                write_bytes(dest, { 1 });
                return plain_file(dir, 10);
            },
            JobOutcome::output_folder_missing },
        { "output folder read-only", encrypt, des,
            [&](auto& dir, auto& dest) {
                auto path = plain_file(dir, 10);
                write_bytes(dest / "加密过的plain.bin", old_output);
                fs::permissions(dest, fs::perms::owner_read | fs::perms::owner_exec);
                return path;
            },
            JobOutcome::output_not_writable, true },
        { "a folder in the output's place", encrypt, des,
            [&](auto& dir, auto& dest) {
                auto path = plain_file(dir, 10);
                fs::create_directory(dest / "加密过的plain.bin");
                return path;
            },
            JobOutcome::output_not_writable },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_non_root && running_as_root()) {
            continue;
        }
        fs::remove_all(root / "plain.bin");
        fs::remove_all(root / "huge");
        fs::remove_all(out);
        fs::create_directory(out);
        const auto prefix = c.direction == JobDirection::encrypt ? encrypted_prefix : decrypted_prefix;
        const auto source = c.prepare(root, out);
        const auto existing = out / (std::string(prefix) + std::string(source_file_name(source)));
        const bool keep_check = fs::is_directory(out) && !fs::is_directory(existing);
        if (keep_check && !fs::exists(existing)) {
            write_bytes(existing, old_output);
        }

        EXPECT_EQ(run(c.direction, source, c.algorithm), c.expected);

        if (keep_check) {
            EXPECT_EQ(read_bytes(existing), old_output);
            EXPECT_EQ(folder_entries(out), std::vector<std::string> { existing.filename().string() });
        } else if (fs::is_directory(out)) {
            EXPECT_EQ(folder_entries(out).size(), 1u); // only the folder in the output's place
        }
        std::error_code ignored;
        fs::permissions(out, fs::perms::owner_all, ignored);
    }
}

// DES encrypts at most 2^31 - 12 bytes: a sparse source of exactly that size is taken (its job
// starts and ends at the cancel asked before it), one byte more is refused before the start.
TEST_F(FileTransform, DesEncryptsASourceOfTheLargestSizeAndNoByteMore) {
    // The limit is 2147483636 bytes; with the 4-byte length field that makes 2147483640, exactly
    // 268435455 blocks of 8. The stage tells how far a job came: a cancel is only honoured once
    // the size check has passed, so the larger source gives its own refusal although a cancel is
    // pending.
    const struct {
        std::uintmax_t size;
        JobOutcome expected;
        JobStage stage;
    } cases[] = {
        { max_des_plaintext, JobOutcome::cancelled, JobStage::transforming },
        { max_des_plaintext + 1, JobOutcome::des_source_too_large, JobStage::preparing },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const auto source = root / "huge";
        std::ofstream(source).close();
        fs::resize_file(source, c.size); // sparse: nothing is stored
        const auto sealed = out / "huge.des";
        write_bytes(sealed, old_output);
        JobProgress progress;
        progress.request_cancel();
        EXPECT_EQ(transform_file(JobDirection::encrypt, source.string(), sealed.string(), password, des, &progress),
            c.expected);
        EXPECT_EQ(progress.snapshot().stage, c.stage);
        EXPECT_EQ(read_bytes(sealed), old_output);
        EXPECT_EQ(folder_entries(out), std::vector<std::string> { "huge.des" });
    }
}

TEST_F(FileTransform, FifoSourceDoesNotBlock) {
    const auto fifo = root / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto job = std::async(std::launch::async, [&] { return run(JobDirection::encrypt, fifo, des); });
    if (job.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "reading a FIFO blocked";
        ::close(::open(fifo.c_str(), O_WRONLY)); // release the reader so the test can end
    }
    EXPECT_EQ(job.get(), JobOutcome::source_not_a_file);
    EXPECT_TRUE(folder_entries(out).empty());
}

// The sanitizers reserve more address space than the limit leaves, so this runs in plain builds only.
#ifndef __SANITIZE_ADDRESS__
TEST_F(FileTransform, NoMemoryForTheBuffersIsAFailure) {
    std::ofstream(root / "large").close();
    fs::resize_file(root / "large", std::uintmax_t { 1 } << 30);
    // In a child whose address space cannot hold the ring of (here oversized) chunk buffers.
    const pid_t child = ::fork();
    if (child == 0) {
        const rlim_t bytes = rlim_t { 256 } << 20;
        const rlimit limit { bytes, bytes };
        ::setrlimit(RLIMIT_AS, &limit);
        PipelineSettings settings;
        settings.chunk_size = std::size_t { 128 } << 20;
        output = output_file_path(JobDirection::encrypt, out.string(), (root / "large").string());
        ::_exit(static_cast<int>(transform_stream(
            settings, JobDirection::encrypt, (root / "large").string(), output.string(), password, rc4)));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(static_cast<JobOutcome>(WEXITSTATUS(status)), JobOutcome::out_of_memory);
    EXPECT_TRUE(folder_entries(out).empty());
}
#endif

// The values 0, 3 and -1 are compared with encrypt_data under the same number, so the job must
// settle on the same cipher as the whole-buffer code for them too.
TEST_F(FileTransform, RoundTripsEveryAlgorithmValueAndWritesTheCipherOutput) {
    for (const CipherAlgorithm algorithm : { 0, 1, 2, 3, -1 }) {
        // With the 4-byte length field, 4 and 12 bytes make 8 and 16, whole DES blocks, while 5
        // and 13 go one byte past the edge.
        for (const std::size_t size : { 1u, 4u, 5u, 12u, 13u, 4099u }) {
            SCOPED_TRACE(::testing::Message() << "algorithm " << algorithm << ", " << size << " bytes");
            const auto data = sample_data(size, static_cast<std::uint32_t>(size));
            write_bytes(root / "data.bin", data);
            ASSERT_EQ(run(JobDirection::encrypt, root / "data.bin", algorithm), JobOutcome::success);
            const auto sealed = read_bytes(output);
            EXPECT_EQ(sealed, encrypt_data(data, password, algorithm));

            // Moved out of the output folder to serve as the next source; run() then points output
            // at the decrypted file.
            fs::rename(output, root / "sealed.bin");
            ASSERT_EQ(run(JobDirection::decrypt, root / "sealed.bin", algorithm), JobOutcome::success);
            EXPECT_EQ(read_bytes(output), data);
            fs::remove(output);
        }
    }
}

// An empty source is a success in both directions: encrypting with DES adds no length field, and
// decrypting zero bytes is not refused as a broken container. The file itself must still be
// created.
TEST_F(FileTransform, EmptySourceGivesEmptyOutputBothWays) {
    write_bytes(root / "empty", {});
    for (const auto direction : { JobDirection::encrypt, JobDirection::decrypt }) {
        for (const CipherAlgorithm algorithm : { des, rc4 }) {
            SCOPED_TRACE(::testing::Message() << "algorithm " << algorithm);
            ASSERT_EQ(run(direction, root / "empty", algorithm), JobOutcome::success);
            EXPECT_TRUE(fs::is_regular_file(output));
            EXPECT_EQ(fs::file_size(output), 0u);
        }
    }
}

// RC4 only combines the data with a key stream and carries nothing to check a password by, so the
// job succeeds where DES reports not_decryptable.
TEST_F(FileTransform, Rc4UnderWrongPasswordGivesSameLengthNoise) {
    const auto data = sample_data(777);
    write_bytes(root / "stream", encrypt_data(data, password, rc4));
    ASSERT_EQ(run(JobDirection::decrypt, root / "stream", rc4, bytes_of("wrong")), JobOutcome::success);
    const auto result = read_bytes(output);
    EXPECT_EQ(result.size(), data.size());
    EXPECT_NE(result, data);
}

TEST_F(FileTransform, OverwritesAnExistingOutputKeepingItsNarrowerPermissions) {
    const auto data = sample_data(300);
    write_bytes(root / "report.doc", data);
    write_bytes(out / "加密过的report.doc", bytes_of("old"));
    fs::permissions(out / "加密过的report.doc", fs::perms::owner_read | fs::perms::owner_write);
    // Under this mask a newly made file could be readable by group and others, so finding 0600
    // afterwards shows the mode came from the old output. The mask belongs to the whole process
    // and is put back before the first ASSERT, which may leave the test early.
    const auto previous_umask = ::umask(022);
    const auto outcome = run(JobDirection::encrypt, root / "report.doc", rc4);
    ::umask(previous_umask);
    ASSERT_EQ(outcome, JobOutcome::success);
    EXPECT_EQ(read_bytes(output), encrypt_data(data, password, rc4));
    EXPECT_EQ(fs::status(output).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(folder_entries(out), std::vector<std::string> { "加密过的report.doc" });
}

// Both paths are built by hand and passed straight to transform_file, so the check does not depend
// on the naming code. A name changed on the way would leave nothing at the path looked up here.
TEST_F(FileTransform, NonAsciiNamesReachTheFileSystemUnchanged) {
    for (const std::string name : { "报告.doc", "Отчёт.txt", "café déjà.txt", "🔒 файл 文件.bin" }) {
        SCOPED_TRACE(name);
        const auto folder = root / ("输出 " + name);
        fs::create_directory(folder);
        const auto source = root / name;
        const auto data = sample_data(50);
        write_bytes(source, data);
        const auto sealed = folder / ("加密过的" + name);
        ASSERT_EQ(transform_file(JobDirection::encrypt, source.string(), sealed.string(), password, des),
            JobOutcome::success);
        ASSERT_TRUE(fs::exists(sealed));
        const auto opened = folder / ("解密过的加密过的" + name);
        ASSERT_EQ(transform_file(JobDirection::decrypt, sealed.string(), opened.string(), password, des),
            JobOutcome::success);
        EXPECT_EQ(read_bytes(opened), data);
    }
}

// The length, 16777221 bytes, is odd, so the last chunk is a partial one for an even chunk size.
// RC4 keeps the length, hence done and total both equal the source's size, and the snapshot still
// shows the last stage the job entered.
TEST_F(FileTransform, LargeFileGoesThroughManyChunksWithProgress) {
    const auto data = sample_data((std::size_t { 16 } << 20) + 5); // beyond several chunks
    write_bytes(root / "large", data);
    JobProgress progress;
    output = out / "large.rc4";
    ASSERT_EQ(
        transform_file(JobDirection::encrypt, (root / "large").string(), output.string(), password, rc4, &progress),
        JobOutcome::success);
    const auto seen = progress.snapshot();
    EXPECT_EQ(seen.stage, JobStage::syncing);
    EXPECT_EQ(seen.done, data.size());
    EXPECT_EQ(seen.total, data.size());
    EXPECT_EQ(read_bytes(output), encrypt_data(data, password, rc4));
}

} // namespace
} // namespace vaultrix

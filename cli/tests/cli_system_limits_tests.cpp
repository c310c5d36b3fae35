// vaultrix-cli where the system holds it back: a file-size limit, a file system without modes,
// no /proc or an old kernel's linkat, and too few open files.
#include "cipher/password_cipher.h"
#include "cli_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix::cli_testing {
namespace {

// From a pipe, past the file-size limit (ulimit -f), a job fails with the limit's own reason, not
// a kill by SIGXFSZ: into a file as it writes it, into standard output (a file here) as it writes
// it or, for DES, as its spool grows.
TEST_F(CliProcess, FileSizeLimitFromAPipeIsTheOutputsOwnFailure) {
    file_size_limit = 16 * 1024;
    const auto before = work_files();
    for (const auto* output : { "out", "-" }) {
        for (const auto* algorithm : { "des", "rc4" }) {
            const auto result = run(
                { "encrypt", "--algorithm", algorithm, "--password-file", (root / "pw").string(), "-o", output, "-" },
                { sample_text(64 * 1024, 7), "", true });
            EXPECT_EQ(result.status, 1) << output << " " << algorithm << ": " << result.err;
            EXPECT_NE(result.err.find("standard input: not encrypted: the output file would exceed the largest file "
                                      "size allowed"),
                std::string::npos)
                << output << " " << algorithm << ": " << result.err;
            EXPECT_EQ(work_files(), before);
        }
    }
}

// On a file system without permission bits fchmod fails (ENOSYS under FUSE, EPERM for vfat);
// the job still succeeds, and the file keeps the mode it was made with.
TEST_F(CliProcess, AFileSystemWithoutModesIsNoFailure) {
    preload(VAULTRIX_SYSTEM_FAULTS_PATH);
    for (const int error : { ENOSYS, EPERM, EOPNOTSUPP }) {
        SCOPED_TRACE(error);
        environment["VAULTRIX_FAULT_FCHMOD"] = std::to_string(error);
        fs::remove(work("out"));
        const auto result = run({ "encrypt", "--password-file", (root / "pw").string(), "-o", "out", "plain.txt" });
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(decrypt_data(read_bytes(work("out")), bytes_of("pw"), des), read_bytes(work("plain.txt")));
        EXPECT_EQ(mode_of(work("out")), 0600u);
    }
}

// Where the file system has no RENAME_NOREPLACE (NFS, many FUSE mounts) and no unnamed files, the
// hidden file is linked in under the output's name instead: the output is in place and the hidden
// name gone.
TEST_F(CliProcess, WithoutRenameNoReplaceTheOutputIsLinkedInAndTheHiddenNameGoes) {
    preload(VAULTRIX_SYSTEM_FAULTS_PATH);
    environment["LD_PRELOAD"] = std::string(VAULTRIX_NO_UNNAMED_FILES_PATH) + ":" + VAULTRIX_SYSTEM_FAULTS_PATH;
    environment["VAULTRIX_FAULT_NO_RENAME_NOREPLACE"] = "1";
    const auto placed = run({ "encrypt", "--password-file", (root / "pw").string(), "-o", "out", "plain.txt" });
    EXPECT_EQ(placed.status, 0) << placed.err;
    EXPECT_EQ(decrypt_data(read_bytes(work("out")), bytes_of("pw"), des), read_bytes(work("plain.txt")));
    EXPECT_EQ(hidden_files(root / "work"), std::vector<std::string> {});
}

// Without /proc the umask still holds, and a user whose kernel refuses AT_EMPTY_PATH (before
// 6.10) still gets the output: the job takes the named temporary file from the start.
TEST_F(CliProcess, WithoutProcTheUmaskHoldsAndTheOutputIsPlaced) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "hiding /proc needs root";
    }
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers read their options and the process's threads from /proc";
#endif
    if (!can_hide_proc()) {
        GTEST_SKIP() << "no mount namespace can be had here (a chroot or a container)";
    }
    without_proc = true;
    ASSERT_EQ(::chmod(work("plain.txt").c_str(), 0644), 0);
    for (const auto& [mask, expected] :
        { std::pair { 077, 0600u }, std::pair { 027, 0640u }, std::pair { 022, 0644u } }) {
        SCOPED_TRACE(mask);
        umask_in_child = mask;
        fs::remove(work("out"));
        const auto result = run({ "encrypt", "--password-file", (root / "pw").string(), "-o", "out", "plain.txt" });
        ASSERT_NE(result.status, 126) << "no mount namespace";
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(mode_of(work("out")), expected);
    }

    constexpr uid_t nobody = 65534;
    umask_in_child = 022;
    preload(VAULTRIX_SYSTEM_FAULTS_PATH);
    environment["VAULTRIX_FAULT_OLD_LINKAT"] = "1";
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((root / "pw").c_str(), 0644), 0);
    fs::remove(work("out"));
    ASSERT_EQ(::chown(work("").c_str(), nobody, nobody), 0);
    for (const bool existing : { false, true }) {
        SCOPED_TRACE(existing ? "over an existing output" : "a new output");
        const auto result
            = run({ "encrypt", "-f", "--password-file", (root / "pw").string(), "-o", "out", "plain.txt" }, {}, nobody);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(decrypt_data(read_bytes(work("out")), bytes_of("pw"), des), read_bytes(work("plain.txt")));
        EXPECT_EQ(hidden_files(root / "work"), std::vector<std::string> {});
    }
}

// However few descriptors the process may open, the call ends: with its output, or with exit
// status 1 and a line that says so, and nothing written.
TEST_F(CliProcess, TooFewOpenFilesIsAClearFailure) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' checks need descriptors of their own (a pipe to test memory)";
#endif
    int failed = 0;
    for (rlim_t limit = 4; limit <= 10; ++limit) {
        SCOPED_TRACE(limit);
        open_files_limit = limit;
        fs::remove(work("out"));
        const auto result = run({ "encrypt", "--password-file", (root / "pw").string(), "-o", "out", "plain.txt" });
        ASSERT_NE(result.status, -1);
        if (result.status == 0) {
            EXPECT_EQ(decrypt_data(read_bytes(work("out")), bytes_of("pw"), des), read_bytes(work("plain.txt")));
            continue;
        }
        ++failed;
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "plain.txt: not encrypted: too many open files (see ulimit -n)\n");
        EXPECT_FALSE(fs::exists(work("out")));
    }
    EXPECT_GE(failed, 1) << "four descriptors are too few for a job";
}

} // namespace
} // namespace vaultrix::cli_testing

// A signal that comes while a job commits its output: during the sync of the new file (a slow
// disk), when the old output can still be kept, and during the sync of its folder, once the new
// one is in place, when the call tells what happened rather than "not written". And a closed
// pipe on standard error (`| head -c1`) ends a batch as the other ending signals do: the
// finished outputs stay, the rest are cancelled, no hidden file is left. The slow syncs come
// from the preloaded system_faults library.
#include "cipher/password_cipher.h"
#include "cli_child.h"
#include "test_support/files.h"

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace vaultrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::bytes_of;
using test_support::read_text;
using test_support::write_text;

constexpr CipherAlgorithm rc4 = 2;

class SignalAtCommit : public ::testing::Test {
protected:
    void SetUp() override {
        auto pattern = (fs::temp_directory_path() / "vaultrix-commit-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directory(work());
        write_text(root / "pw", "pw\n");
        write_text(work() / "plain", plain);
        ::signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path work() const { return root / "work"; }

    cli_test::ChildSetup slow_sync(const char* which, int milliseconds) const {
        cli_test::ChildSetup setup;
        setup.folder = work();
        setup.arguments = { "encrypt", "--algorithm", "rc4", "-f", "--password-file", (root / "pw").string(), "-o",
            "out", "plain" };
        setup.environment = { { "LD_PRELOAD", VAULTRIX_SYSTEM_FAULTS_PATH }, { which, std::to_string(milliseconds) },
            { "VAULTRIX_FAULT_SYNC_MARK", (root / "in-sync").string() } };
        return setup;
    }

    // Starts the call, sends SIGTERM once it is inside the slow sync (the preload marks it), and
    // waits for its end.
    cli_test::ChildResult terminated_during(const cli_test::ChildSetup& setup) const {
        write_text(work() / "out", "old");
        fs::remove(root / "in-sync");
        cli_test::CliChild child(setup);
        for (int i = 0; i < 500 && !fs::exists(root / "in-sync"); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(fs::exists(root / "in-sync")) << "the job never reached the slow sync";
        ::kill(child.pid(), SIGTERM);
        return child.finish();
    }

    std::vector<std::string> hidden_files() const {
        std::vector<std::string> hidden;
        for (const auto& entry : fs::directory_iterator(work())) {
            if (entry.path().filename().string().starts_with(".vaultrix-")) {
                hidden.push_back(entry.path().filename().string());
            }
        }
        return hidden;
    }

    std::string sealed() const {
        const auto bytes = encrypt_data(bytes_of(plain), bytes_of("pw"), rc4);
        return { bytes.begin(), bytes.end() };
    }

    fs::path root;
    const std::string plain = std::string(50000, 'p');
};

TEST_F(SignalAtCommit, DuringTheFileSyncTheOldOutputIsKept) {
    const auto result = terminated_during(slow_sync("VAULTRIX_FAULT_FILE_SYNC_MS", 1500));
    EXPECT_EQ(result.status, 143) << result.err;
    EXPECT_EQ(read_text(work() / "out"), "old");
    EXPECT_NE(result.err.find("plain: not encrypted: cancelled; the output file was left as it was"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("vaultrix-cli: SIGTERM: cancelled; output files not finished were not written"),
        std::string::npos)
        << result.err;
    EXPECT_EQ(hidden_files(), std::vector<std::string> {});
}

// The folder's sync outlasts the cancel's grace period: the call ends by the signal while the
// job still syncs, and says its output was written, which it was.
TEST_F(SignalAtCommit, DuringALongFolderSyncTheWrittenOutputIsToldAsWritten) {
    const auto result = terminated_during(slow_sync("VAULTRIX_FAULT_FOLDER_SYNC_MS", 4500));
    EXPECT_EQ(result.status, 143) << result.err;
    EXPECT_EQ(read_text(work() / "out"), sealed());
    EXPECT_NE(result.err.find("plain: encrypted to out"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("its output was written"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("not written"), std::string::npos) << result.err;
}

TEST_F(SignalAtCommit, DuringAShortFolderSyncTheJobFinishesAndNothingIsCalledCancelled) {
    const auto result = terminated_during(slow_sync("VAULTRIX_FAULT_FOLDER_SYNC_MS", 1000));
    EXPECT_EQ(result.status, 143) << result.err;
    EXPECT_EQ(read_text(work() / "out"), sealed());
    EXPECT_NE(result.err.find("plain: encrypted to out"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("vaultrix-cli: SIGTERM: came after every job had finished; nothing was cancelled"),
        std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("not written"), std::string::npos) << result.err;
}

// Without unnamed files every job writes a hidden file from the start, which a SIGPIPE taken by
// its default action would leave behind.
TEST_F(SignalAtCommit, AClosedPipeEndsABatchCleanly) {
    // More sources than the jobs that run at once: those still waiting when the pipe closes
    // never start.
    constexpr int sources = 40;
    std::vector<std::string> arguments { "encrypt", "--algorithm", "rc4", "--password-file", (root / "pw").string(),
        "--output-folder", "out" };
    fs::create_directory(work() / "out");
    for (int i = 0; i < sources; ++i) {
        write_text(work() / ("s" + std::to_string(i)), plain);
        arguments.push_back("s" + std::to_string(i));
    }
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    cli_test::ChildSetup setup;
    setup.folder = work();
    setup.arguments = arguments;
    setup.environment
        = { { "LD_PRELOAD", std::string(VAULTRIX_SYSTEM_FAULTS_PATH) + ":" + VAULTRIX_NO_UNNAMED_FILES_PATH },
              // Each job's sync outlasts a busy machine's delay in reading the first line.
              { "VAULTRIX_FAULT_FILE_SYNC_MS", "1000" } };
    setup.error_output = ends[1];
    cli_test::CliChild child(setup);
    char first = 0;
    EXPECT_EQ(::read(ends[0], &first, 1), 1); // as head -c1 does, then goes
    ::close(ends[0]);
    const auto result = child.finish();
    EXPECT_EQ(result.status, 128 + SIGPIPE);
    int complete = 0;
    for (const auto& entry : fs::directory_iterator(work() / "out")) {
        const auto name = entry.path().filename().string();
        EXPECT_FALSE(name.starts_with(".vaultrix-")) << name;
        EXPECT_EQ(read_text(entry.path()), sealed()) << name;
        ++complete;
    }
    EXPECT_LT(complete, sources) << "the pipe closed after the first line, before the last job ended";
}

} // namespace
} // namespace vaultrix

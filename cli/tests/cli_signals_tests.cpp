// Signals that reach vaultrix-cli while a job runs: one ignored from the start cancels nothing,
// one that ends a wait removes the hidden output.
#include "cipher/password_cipher.h"
#include "cli_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include <signal.h>
#include <unistd.h>

namespace vaultrix::cli_testing {
namespace {

// A signal the program was started ignoring (SIGHUP under nohup) cancels nothing: the job
// streaming from a pipe goes on to its end and writes its whole output, also where its output
// is a named hidden file until then (no handler that removes it is put over the ignored signal).
TEST_F(CliProcess, SignalIgnoredAtStartDoesNotCancel) {
    ignored_in_child = SIGHUP;
    for (const bool named : { false, true }) {
        SCOPED_TRACE(named ? "named hidden file" : "unnamed new file");
        if (named) {
            preload(VAULTRIX_NO_UNNAMED_FILES_PATH);
        }
        fs::remove(work("out"));
        auto started
            = start({ "encrypt", "--algorithm", "rc4", "--password-file", (root / "pw").string(), "-o", "out", "-" },
                { "", "", true });
        const auto chunk = sample_text(1 << 20, 5);
        ASSERT_TRUE(feed(started, chunk)); // returns once the job has read most of it
        ::kill(started.pid, SIGHUP);
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(feed(started, chunk));
        const auto result = finish(started);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "standard input: encrypted to out\n");
        EXPECT_EQ(read_text(work("out")), text_of(encrypt_data(bytes_of(chunk + chunk), bytes_of("pw"), rc4)));
    }
}

// Where the file system has no unnamed files, a job blocked on a pipe that never delivers holds
// a named hidden file; the signal that ends the wait removes it, as it does for the window.
TEST_F(CliProcess, SignalThatEndsTheWaitRemovesTheHiddenOutput) {
    const auto before = work_files();
    const std::string asan_options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    ::setenv("LD_PRELOAD", VAULTRIX_NO_UNNAMED_FILES_PATH, 1);
    ::setenv("ASAN_OPTIONS", (asan_options + ":verify_asan_link_order=0").c_str(), 1);
    auto started
        = start({ "decrypt", "--algorithm", "rc4", "--password-file", (root / "pw").string(), "-o", "out", "-" },
            { "", "", true });
    ::unsetenv("LD_PRELOAD");
    ::setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    ASSERT_TRUE(feed(started, "a few bytes, and then nothing"));
    const auto hidden_file_shown = [&] {
        for (int i = 0; i < 300; ++i) {
            for (const auto& [name, contents] : work_files()) {
                if (name.starts_with(".vaultrix-")) {
                    return true;
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    EXPECT_TRUE(hidden_file_shown()) << "the job made no named hidden file";
    wait_until_reading_a_pipe(started.pid);

    ::kill(started.pid, SIGINT); // the job, blocked reading, cannot stop
    std::this_thread::sleep_for(100ms);
    ::kill(started.pid, SIGINT); // ends the wait
    const int status = wait_with_deadline(started.pid);
    ::close(std::exchange(started.feed, -1));
    EXPECT_EQ(status, 128 + SIGINT);
    EXPECT_NE(read_text(root / "stderr").find("a job did not stop in time"), std::string::npos)
        << read_text(root / "stderr");
    EXPECT_EQ(work_files(), before);
}

} // namespace
} // namespace vaultrix::cli_testing

// vaultrix-cli's progress line: on a terminal unless --quiet, and into a pipe when asked for.
#include "cipher/password_cipher.h"
#include "cli_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace vaultrix::cli_testing {
namespace {

// --progress asks for the progress line while the output goes down a pipe; the program after
// it here holds the job up until the line has shown.
TEST_F(CliProcess, ProgressIntoAPipeWhenAskedFor) {
    write_text(work("old.bin"), text_of(encrypt_data(bytes_of(sample_text(3 << 20, 12)), bytes_of("pw"), rc4)));
    const std::string script = "'" VAULTRIX_CLI_PATH "' decrypt --progress --algorithm rc4 --password-file '"
        + (root / "pw").string() + "' -o - old.bin | { head -c 1 > /dev/null; read line < /dev/tty; cat > /dev/null; }";
    int terminal = -1;
    const pid_t shell = shell_on_a_terminal(root / "work", script, terminal);
    ASSERT_GT(shell, 0);
    std::string shown;
    read_until(terminal, "MB/s", shown);
    EXPECT_NE(shown.find("old.bin: "), std::string::npos) << shown;
    EXPECT_EQ(::write(terminal, "\n", 1), 1);
    read_until(terminal, "\x04", shown);
    EXPECT_EQ(wait_with_deadline(shell), 0) << shown;
    ::close(terminal);
    EXPECT_TRUE(shown.ends_with("\r\x1b[Kold.bin: decrypted to standard output\r\n")) << shown;
}

// On a terminal a job that takes a while shows a progress line, cleared before the report
// line; --quiet shows none.
TEST_F(CliProcess, ProgressLineOnATerminalUnlessQuiet) {
    ::signal(SIGPIPE, SIG_IGN);
    for (const bool quiet : { false, true }) {
        int feed[2];
        ASSERT_EQ(::pipe2(feed, O_CLOEXEC), 0);
        std::vector<std::string> arguments { "encrypt", "--algorithm", "rc4", "--password-file", (root / "pw").string(),
            "-f", "-o", "out", "-" };
        if (quiet) {
            arguments.insert(arguments.begin() + 1, "--quiet");
        }
        TerminalSession session(root / "work", arguments, feed[0]);
        ::close(feed[0]);
        const std::string piece(1 << 20, 'x');
        EXPECT_TRUE(feed_pipe(feed[1], piece));
        if (!quiet) {
            session.wait_for(" MB/s");
            EXPECT_NE(session.shown().find("standard input: "), std::string::npos) << session.shown();
        } else {
            std::this_thread::sleep_for(1s); // twice the time after which a progress line shows
        }
        ::close(feed[1]);
        EXPECT_EQ(session.finish(), 0) << session.shown();
        if (quiet) {
            EXPECT_EQ(session.shown().find("MB/s"), std::string::npos) << session.shown();
        } else {
            EXPECT_TRUE(session.shown().ends_with("\r\x1b[Kstandard input: encrypted to out\r\n")) << session.shown();
        }
        EXPECT_EQ(read_bytes(work("out")).size(), piece.size());
    }

    // Standard error on a file: no progress line, however long the job takes.
    auto started
        = start({ "encrypt", "--algorithm", "rc4", "--password-file", (root / "pw").string(), "-f", "-o", "out", "-" },
            { "", "", true });
    EXPECT_TRUE(feed(started, std::string(1 << 20, 'x')));
    std::this_thread::sleep_for(1s);
    const auto to_file = finish(started);
    EXPECT_EQ(to_file.status, 0);
    EXPECT_EQ(to_file.err, "standard input: encrypted to out\n");
}

} // namespace
} // namespace vaultrix::cli_testing

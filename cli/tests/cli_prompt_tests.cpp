// vaultrix-cli asking for the password on its terminal: no echo, echo back on at a signal or a
// stop, a signal ignored from the start, the end of input, and a pipe to another asking program.
#include "cipher/password_cipher.h"
#include "cli_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include <signal.h>
#include <unistd.h>

namespace vaultrix::cli_testing {
namespace {

TEST_F(CliProcess, AsksOnTheTerminalWithoutEcho) {
    {
        TerminalSession session(root / "work", { "encrypt", "plain.txt" });
        session.wait_for("Password: ");
        EXPECT_FALSE(session.echo());
        session.type("s3cret\n");
        session.wait_for("Repeat the password: ");
        session.type("s3cret\n");
        EXPECT_EQ(session.finish(), 0) << session.shown();
        EXPECT_EQ(session.shown().find("s3cret"), std::string::npos) << session.shown();
        EXPECT_TRUE(session.echo());
    }
    EXPECT_EQ(
        decrypt_data(read_bytes(work("加密过的plain.txt")), bytes_of("s3cret"), des), read_bytes(work("plain.txt")));

    fs::remove(work("加密过的plain.txt"));
    TerminalSession differing(root / "work", { "encrypt", "plain.txt" });
    differing.wait_for("Password: ");
    differing.type("s3cret\n");
    differing.wait_for("Repeat the password: ");
    differing.type("S3cret\n");
    EXPECT_EQ(differing.finish(), 1);
    EXPECT_NE(differing.shown().find("the passwords do not match"), std::string::npos) << differing.shown();
    EXPECT_FALSE(fs::exists(work("加密过的plain.txt")));
}

// Ctrl-C, SIGTERM or SIGHUP at the prompt: echo is back on before the program ends by the signal.
TEST_F(CliProcess, SignalAtThePromptTurnsEchoBackOn) {
    const std::pair<int, const char*> cases[] = { { SIGINT, "\x03" }, { SIGTERM, nullptr }, { SIGHUP, nullptr } };
    for (const auto& [signal, keys] : cases) {
        TerminalSession session(root / "work", { "decrypt", "plain.txt" });
        session.wait_for("Password: ");
        EXPECT_FALSE(session.echo());
        session.type("half");
        if (keys) {
            session.type(keys);
        } else {
            ::kill(session.cli(), signal);
        }
        EXPECT_EQ(session.finish(), 128 + signal) << session.shown();
        EXPECT_TRUE(session.echo()) << signal;
    }
    EXPECT_FALSE(fs::exists(work("解密过的plain.txt")));
}

// A signal the program was started ignoring (SIGHUP under nohup, SIGINT in a background job)
// stays ignored at the prompt: the password typed after it is taken and the job runs.
TEST_F(CliProcess, SignalIgnoredAtStartIsIgnoredAtThePrompt) {
    const std::pair<int, const char*> cases[]
        = { { SIGHUP, nullptr }, { SIGINT, "\x03" }, { SIGTERM, nullptr }, { SIGTSTP, "\x1a" } };
    for (const auto& [signal, keys] : cases) {
        fs::remove(work("解密过的plain.txt"));
        TerminalSession session(
            root / "work", { "decrypt", "--algorithm", "rc4", "--no-content-check", "plain.txt" }, -1, signal);
        session.wait_for("Password: ");
        if (keys) {
            session.type("s3");
            session.type(keys); // the terminal drops the line typed so far
        } else {
            ::kill(session.cli(), signal);
        }
        EXPECT_FALSE(session.echo()) << signal;
        session.type("s3cret\n");
        EXPECT_EQ(session.finish(), 0) << signal << ": " << session.shown();
        EXPECT_EQ(
            read_bytes(work("解密过的plain.txt")), decrypt_data(read_bytes(work("plain.txt")), bytes_of("s3cret"), rc4))
            << signal;
    }
}

// Ctrl-Z at the prompt stops the program with echo on; continued, echo is off again and the
// prompt takes the password typed then.
TEST_F(CliProcess, StopAtThePromptTurnsEchoOnUntilContinued) {
    TerminalSession session(root / "work", { "decrypt", "--algorithm", "rc4", "--no-content-check", "plain.txt" });
    session.wait_for("Password: ");
    session.type("s3");
    session.type("\x1a"); // Ctrl-Z; the terminal drops the line typed so far
    ASSERT_TRUE(session.reaches_stopped(true));
    EXPECT_TRUE(session.echo_becomes(true));
    ::kill(session.cli(), SIGCONT);
    ASSERT_TRUE(session.reaches_stopped(false));
    EXPECT_TRUE(session.echo_becomes(false));
    session.type("s3cret\n");
    EXPECT_EQ(session.finish(), 0) << session.shown();
    EXPECT_EQ(session.shown().find("cret"), std::string::npos) << session.shown();
    EXPECT_EQ(
        read_bytes(work("解密过的plain.txt")), decrypt_data(read_bytes(work("plain.txt")), bytes_of("s3cret"), rc4));
}

// Ctrl-D at the prompt ends the prompt's line, so the error starts a line of its own.
TEST_F(CliProcess, EndOfInputAtThePromptEndsThePromptsLine) {
    TerminalSession session(root / "work", { "decrypt", "plain.txt" });
    session.wait_for("Password: ");
    session.type("\x04");
    EXPECT_EQ(session.finish(), 1);
    EXPECT_NE(session.shown().find("Password: \r\nvaultrix-cli: no password: the terminal ended before its first byte"),
        std::string::npos)
        << session.shown();
    EXPECT_TRUE(session.echo());
}

// The README's pipe to a program that also asks on the terminal, run as typed on a pseudo
// terminal: this program asks first and gives the terminal back, echo restored, before the
// first byte goes down the pipe; the program after the pipe asks once its input starts, as a
// converter does, and gets its own line. No progress line is drawn over its prompt, and the
// terminal ends as it began.
TEST_F(CliProcess, PipeToAProgramThatAlsoAsksOnTheTerminal) {
    const auto plain = sample_text(3 << 20, 11); // more than a pipe holds, so the job waits on the prompt below
    write_text(work("plain"), plain);
    write_text(work("old.bin"), text_of(encrypt_data(bytes_of(plain), bytes_of("old secret"), des)));
    // The program after the pipe: once its first byte has come, it asks for a passphrase on the
    // terminal without echo and puts the terminal back as it found it.
    write_text(work("asks"),
        "head -c 1 > first\n"
        "saved=$(stty -g < /dev/tty)\n"
        "stty -echo < /dev/tty\n"
        "printf 'Passphrase: ' > /dev/tty\n"
        "IFS= read -r line < /dev/tty\n"
        "stty \"$saved\" < /dev/tty\n"
        "printf '\\n' > /dev/tty\n"
        "printf '%s' \"$line\" > passphrase\n"
        "cat first - > new.out\n");
    const std::string script = "stty -a > before; '" VAULTRIX_CLI_PATH "' decrypt -o - old.bin | sh asks; "
                               "status=$?; stty -a > after; exit $status";
    int terminal = -1;
    const pid_t shell = shell_on_a_terminal(root / "work", script, terminal);
    ASSERT_GT(shell, 0);
    std::string shown;
    const auto type = [&](std::string_view text) {
        EXPECT_EQ(::write(terminal, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    read_until(terminal, "Password: ", shown);
    type("old secret\n");
    read_until(terminal, "Passphrase: ", shown);
    std::this_thread::sleep_for(800ms); // longer than a progress line waits before it shows
    type("new secret\n");
    read_until(terminal, "\x04", shown); // to the end
    EXPECT_EQ(wait_with_deadline(shell), 0) << shown;
    ::close(terminal);

    EXPECT_EQ(read_text(work("passphrase")), "new secret");
    EXPECT_TRUE(read_text(work("new.out")) == plain);
    EXPECT_EQ(shown.find("secret"), std::string::npos) << shown; // neither line was echoed
    EXPECT_EQ(shown.find("MB/s"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('%'), std::string::npos) << shown;
    EXPECT_EQ(read_text(work("after")), read_text(work("before")));
    EXPECT_FALSE(read_text(work("before")).empty());
}

} // namespace
} // namespace vaultrix::cli_testing

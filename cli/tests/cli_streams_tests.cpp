// vaultrix-cli on standard input and output ("-"): the bytes the file jobs give, no encrypted
// output on a terminal, DES from a pipe into a file without a spool, and FIFO sources (a named
// pipe, a shell's <(...)) read as streams.
#include "cipher/password_cipher.h"
#include "cli_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix::cli_testing {
namespace {

TEST_F(CliProcess, EncryptedOutputIsNotWrittenToATerminal) {
    // -o /dev/tty names the terminal as a device, which a stream output would write into.
    for (const auto* output : { "-", "/dev/stdout", "/dev/tty" }) {
        SCOPED_TRACE(output);
        TerminalSession session(
            root / "work", { "encrypt", "--password-file", (root / "pw").string(), "-o", output, "plain.txt" });
        EXPECT_EQ(session.finish(), 2);
        EXPECT_NE(session.shown().find("encrypted output is not written to a terminal"), std::string::npos)
            << session.shown();
    }
}

// "-" as standard input and output gives byte for byte what the file jobs write.
TEST_F(CliProcess, StandardStreamsGiveWhatTheFileJobsGive) {
    const auto data = sample_text(300'000, 7);
    write_text(work("data"), data);
    const auto pw = (root / "pw").string();
    fs::create_directory(root / "files");
    const auto files = (root / "files").string();
    for (const auto* algorithm : { "des", "rc4" }) {
        ASSERT_EQ(
            run({ "encrypt", "-f", "--algorithm", algorithm, "--password-file", pw, "--output-folder", files, "data" })
                .status,
            0);
        const auto sealed = read_text(root / "files" / "加密过的data");
        write_text(work(std::string("sealed.") + algorithm), sealed);
        const std::string name = algorithm;
        struct Case {
            std::vector<std::string> arguments;
            Input input;
            std::string expected; // on standard output, or in the file "out"
        };
        const Case cases[] = {
            { { "encrypt", "-o", "-", "-" }, { data, "", true }, sealed }, // DES: through an unnamed spool
            { { "encrypt", "-" }, { data, "", true }, sealed }, // standard input goes to standard output
            { { "encrypt", "-o", "-", "-" }, { data }, sealed }, // a regular file as standard input
            { { "encrypt", "-o", "out", "-" }, { data, "", true }, sealed },
            { { "encrypt", "-o", "-", "data" }, {}, sealed },
            { { "decrypt", "-o", "-", "sealed." + name }, {}, data },
            { { "decrypt", "-o", "-", "-" }, { sealed, "", true }, data },
            { { "decrypt", "-o", "out", "-" }, { sealed, "", true }, data },
        };
        for (const auto& c : cases) {
            fs::remove(work("out"));
            auto arguments = c.arguments;
            arguments.insert(arguments.begin() + 1, { "--algorithm", algorithm, "--password-file", pw });
            const auto result = run(arguments, c.input);
            const auto shown = name + " " + c.arguments[0] + " " + c.arguments.back() + (c.input.pipe ? " (pipe)" : "");
            ASSERT_EQ(result.status, 0) << shown << ": " << result.err;
            const bool to_file = std::find(c.arguments.begin(), c.arguments.end(), "out") != c.arguments.end();
            EXPECT_TRUE((to_file ? read_text(work("out")) : result.out) == c.expected) << shown;
            if (!to_file) {
                EXPECT_NE(result.err.find("to standard output\n"), std::string::npos) << result.err;
            }
        }
    }
}

// DES encryption from a pipe into a file writes the container as the plaintext comes, its first
// block last, with no spool: it works with no $TMPDIR, and the file gets the mode of every job
// from a pipe (0666 less the umask). Into standard output its container waits in a spool, in
// memory while it is small (the job core's tests take one past the bound to $TMPDIR).
TEST_F(CliProcess, DesFromAPipeIntoAFileNeedsNoSpool) {
    const char* old_tmpdir = std::getenv("TMPDIR");
    const std::string saved = old_tmpdir ? old_tmpdir : "";
    ::setenv("TMPDIR", (root / "no such folder").c_str(), 1);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const auto data = sample_text(300'000, 5);
    const auto pw = (root / "pw").string();
    for (const auto* algorithm : { "des", "rc4" }) {
        const auto sealed
            = text_of(encrypt_data(bytes_of(data), bytes_of("pw"), std::string_view(algorithm) == "des" ? des : rc4));
        for (const auto* direction : { "encrypt", "decrypt" }) {
            const bool encrypting = std::string_view(direction) == "encrypt";
            fs::remove(work("out"));
            const auto result = run({ direction, "--algorithm", algorithm, "--password-file", pw, "-o", "out", "-" },
                { encrypting ? data : sealed, "", true });
            const auto shown = std::string(algorithm) + " " + direction;
            ASSERT_EQ(result.status, 0) << shown << ": " << result.err;
            EXPECT_TRUE(read_text(work("out")) == (encrypting ? sealed : data)) << shown;
            EXPECT_EQ(fs::status(work("out")).permissions(), static_cast<fs::perms>(0666 & ~mask)) << shown;
        }
    }
    const auto streamed = run({ "encrypt", "--password-file", pw, "-o", "-", "-" }, { data, "", true });
    EXPECT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_TRUE(streamed.out == text_of(encrypt_data(bytes_of(data), bytes_of("pw"), 1)));
    if (old_tmpdir) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

// Writes `data` into the FIFO at `path` on a thread of its own once a reader has opened it, and
// closes it; gives up after the child deadline when no reader comes, so a refused FIFO fails
// the test instead of holding it.
class FifoWriter {
public:
    FifoWriter(fs::path path, std::string data)
        : thread_([path = std::move(path), data = std::move(data)] {
            const auto deadline = std::chrono::steady_clock::now() + child_deadline;
            int fd = -1;
            // Without a reader a non-blocking open for writing fails (ENXIO): wait for one.
            while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0
                && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(5ms);
            }
            if (fd < 0) {
                return;
            }
            ::fcntl(fd, F_SETFL, 0);
            feed_pipe(fd, data);
            ::close(fd);
        }) { }
    ~FifoWriter() { thread_.join(); }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

private:
    std::thread thread_;
};

// A FIFO named as the source is read to its end as standard input is, whichever the cipher and
// the direction: the bytes the file jobs give, DES encryption into a file included (the
// container's length is known only at the end).
TEST_F(CliProcess, AFifoSourceIsReadAsAStream) {
    const auto data = sample_text(300'000, 11);
    const auto pw = (root / "pw").string();
    ASSERT_EQ(::mkfifo(work("fifo").c_str(), 0600), 0);
    for (const CipherAlgorithm algorithm : { CipherAlgorithm { 1 }, rc4_algorithm }) {
        const std::string name = algorithm == rc4_algorithm ? "rc4" : "des";
        const auto sealed = text_of(encrypt_data(bytes_of(data), bytes_of("pw"), algorithm));
        for (const bool encrypting : { true, false }) {
            const auto shown = name + (encrypting ? " encrypt" : " decrypt");
            fs::remove(work("out"));
            ProcessRun result;
            {
                const FifoWriter writer(work("fifo"), encrypting ? data : sealed);
                result = run({ encrypting ? "encrypt" : "decrypt", "--algorithm", name, "--password-file", pw, "-o",
                    "out", "fifo" });
            }
            ASSERT_EQ(result.status, 0) << shown << ": " << result.err;
            EXPECT_EQ(result.err, std::string("fifo: ") + (encrypting ? "encrypted" : "decrypted") + " to out\n");
            EXPECT_TRUE(read_text(work("out")) == (encrypting ? sealed : data)) << shown;
        }
    }
}

// The call a user types in bash: process substitution hands the program /dev/fd/N, a pipe.
TEST_F(CliProcess, AProcessSubstitutionIsASource) {
    const auto script = "cd '" + (root / "work").string()
        + "' && timeout 6 '" VAULTRIX_CLI_PATH
          "' encrypt --algorithm rc4 --password-file ../pw -o out <(cat plain.txt) 2>../stderr";
    const auto command = "bash -c \"" + script + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_text(root / "stderr");
    EXPECT_EQ(read_bytes(work("out")), encrypt_data(read_bytes(work("plain.txt")), bytes_of("pw"), rc4_algorithm));
    EXPECT_NE(read_text(root / "stderr").find(": encrypted to out\n"), std::string::npos) << read_text(root / "stderr");
}

} // namespace
} // namespace vaultrix::cli_testing

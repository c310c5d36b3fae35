// What vaultrix-cli does at an output's name: an existing file replaced only with --force, an
// output that cannot be written found before the password, devices and FIFOs written into, and
// an output that appears while the job runs kept.
#include "cipher/password_cipher.h"
#include "cli_process.h"
#include "test_support/fifo_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace vaultrix::cli_testing {
namespace {

TEST_F(CliProcess, ExistingOutputIsReplacedOnlyWithForce) {
    write_text(work("加密过的plain.txt"), "edited by hand");
    const auto kept = run({ "encrypt", "--password-stdin", "plain.txt", "报告 Отчёт.bin" }, { "pw\n" });
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err,
        "plain.txt: not encrypted: the output './加密过的plain.txt' exists (--force replaces it)\n"
        "报告 Отчёт.bin: encrypted to ./加密过的报告 Отчёт.bin\n");
    EXPECT_EQ(read_text(work("加密过的plain.txt")), "edited by hand");

    for (const auto* force : { "--force", "-f" }) {
        const auto replaced = run({ "encrypt", force, "--password-stdin", "plain.txt" }, { "pw\n" });
        EXPECT_EQ(replaced.status, 0) << replaced.err;
        EXPECT_EQ(
            decrypt_data(read_bytes(work("加密过的plain.txt")), bytes_of("pw"), des), read_bytes(work("plain.txt")));
    }
    write_text(work("out"), "old");
    EXPECT_EQ(run({ "encrypt", "--password-stdin", "-o", "out", "plain.txt" }, { "pw\n" }).status, 1);
    EXPECT_EQ(read_text(work("out")), "old");
    // With no job left to run, no password is asked for (here there is no terminal to ask on).
    const auto unasked = run({ "encrypt", "-o", "out", "plain.txt" });
    EXPECT_EQ(unasked.status, 1);
    EXPECT_EQ(unasked.err, "plain.txt: not encrypted: the output 'out' exists (--force replaces it)\n");

    // An output that appears while the password is awaited is kept too.
    auto waiting = start({ "encrypt", "--password-stdin", "-o", "late", "plain.txt" }, { "", "", true });
    wait_until_reading_a_pipe(waiting.pid);
    write_text(work("late"), "written meanwhile");
    feed(waiting, "pw\n");
    const auto late = finish(waiting);
    EXPECT_EQ(late.status, 1);
    EXPECT_EQ(late.err, "plain.txt: not encrypted: the output 'late' exists (--force replaces it)\n");
    EXPECT_EQ(read_text(work("late")), "written meanwhile");
}

// An output that cannot be written is found before the password is asked for, like a missing
// source: here there is no terminal to ask on, so a prompt would end the call with status 2.
TEST_F(CliProcess, OutputThatCannotBeWrittenIsFoundBeforeThePassword) {
    fs::create_directory(root / "work" / "d");
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const Case cases[] = {
        { { "--output-folder", "nosuch" }, "plain.txt: not encrypted: the output folder 'nosuch' does not exist\n" },
        { { "-o", "nosuch/out" }, "plain.txt: not encrypted: the output folder 'nosuch' does not exist\n" },
        { { "-o", "plain.txt/out" },
            "plain.txt: not encrypted: the output folder 'plain.txt' is a file, not a folder\n" },
        { { "--output-folder", "plain.txt" },
            "plain.txt: not encrypted: the output folder 'plain.txt' is a file, not a folder\n" },
        { { "--output-folder", "plain.txt/d" },
            "plain.txt: not encrypted: the output folder 'plain.txt/d' does not exist\n" },
        { { "-o", "d" },
            "plain.txt: not encrypted: the output 'd' is a folder; give -o a file name, or use --output-folder\n" },
        { { "-f", "-o", "d" },
            "plain.txt: not encrypted: the output 'd' is a folder; give -o a file name, or use --output-folder\n" },
    };
    const auto before = work_files();
    for (const auto& c : cases) {
        auto arguments = c.options;
        arguments.insert(arguments.begin(), "encrypt");
        arguments.push_back("plain.txt");
        const auto result = run(arguments);
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_EQ(result.err, c.message);
    }
    EXPECT_EQ(work_files(), before);
    EXPECT_TRUE(fs::is_empty(root / "work" / "d"));
}

// A character device or FIFO named by -o is written into as a shell's `>` would, with or without
// --force, and stays what it was; /dev/stdout and /dev/fd/1 are standard output. A socket named
// by -o, or anything but a regular file at a name made from the source's, is refused with its
// own reason. As root the device is a node of the test's own, never the system's /dev/null.
TEST_F(CliProcess, DevicesAndFifosNamedByOutputAreWrittenInto) {
    const auto password = root / "pw";
    const auto encrypted = text_of(encrypt_data(read_bytes(work("plain.txt")), bytes_of("pw"), rc4));
    const auto encrypt = [&](const std::string& output, bool force) {
        std::vector<std::string> arguments { "encrypt", "--algorithm", "rc4", "--password-file", password.string(),
            "-o", output, "plain.txt" };
        if (force) {
            arguments.insert(arguments.begin() + 1, "-f");
        }
        return run(arguments);
    };

    std::string device = "/dev/null";
    if (::geteuid() == 0) {
        device = work("null").string();
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    }
    for (const bool force : { false, true }) {
        SCOPED_TRACE(force ? "with --force" : "without --force");
        const auto into_device = encrypt(device, force);
        EXPECT_EQ(into_device.status, 0) << into_device.err;
        EXPECT_EQ(into_device.err, "plain.txt: encrypted to " + device + "\n");
        struct stat status { };
        ASSERT_EQ(::stat(device.c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));

        ASSERT_EQ(::mkfifo(work("fifo").c_str(), 0600), 0);
        test_support::FifoReader reader(work("fifo"));
        const auto into_fifo = encrypt("fifo", force);
        EXPECT_EQ(into_fifo.status, 0) << into_fifo.err;
        EXPECT_EQ(reader.take(), encrypted);
        EXPECT_TRUE(fs::is_fifo(work("fifo")));
        fs::remove(work("fifo"));

        for (const auto* name : { "/dev/stdout", "/dev/fd/1" }) {
            const auto into_stdout = encrypt(name, force);
            EXPECT_EQ(into_stdout.status, 0) << into_stdout.err;
            EXPECT_EQ(into_stdout.out, encrypted) << name;
        }
    }

    // DES encryption from a pipe into a FIFO: the container waits in the spool, then goes whole.
    ASSERT_EQ(::mkfifo(work("fifo").c_str(), 0600), 0);
    {
        test_support::FifoReader reader(work("fifo"));
        const auto piped = run({ "encrypt", "--password-file", password.string(), "-o", "fifo", "-" },
            { read_text(work("plain.txt")), "", true });
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(reader.take(), text_of(encrypt_data(read_bytes(work("plain.txt")), bytes_of("pw"), des)));
    }

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", work("socket").c_str());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(socket);
    const auto into_socket = encrypt("socket", true);
    EXPECT_EQ(into_socket.status, 1);
    EXPECT_EQ(
        into_socket.err, "plain.txt: not encrypted: the output is a device, FIFO or socket, not a regular file\n");

    // Folder mode: a FIFO at the output's name is refused, not opened (no reader would come).
    fs::create_directory(work("o"));
    ASSERT_EQ(::mkfifo(work("o/加密过的plain.txt").c_str(), 0600), 0);
    for (const bool force : { false, true }) {
        std::vector<std::string> arguments { "encrypt", "--password-file", password.string(), "--output-folder", "o",
            "plain.txt" };
        if (force) {
            arguments.insert(arguments.begin() + 1, "-f");
        }
        const auto refused = run(arguments);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(
            refused.err, "plain.txt: not encrypted: the output is a device, FIFO or socket, not a regular file\n");
        EXPECT_TRUE(fs::is_fifo(work("o/加密过的plain.txt")));
    }
}

// Without --force, an output that another program writes while the job runs is kept, and the job
// says so; nothing else is left.
TEST_F(CliProcess, AnOutputThatAppearsWhileTheJobRunsIsKept) {
    auto started
        = start({ "encrypt", "--algorithm", "rc4", "--password-file", (root / "pw").string(), "-o", "out", "-" },
            { "", "", true });
    ASSERT_TRUE(feed(started, sample_text(1 << 20, 4)));
    write_text(work("out"), "theirs");
    ASSERT_TRUE(feed(started, sample_text(1 << 20, 5)));
    const auto result = finish(started);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
        "standard input: not encrypted: the output file appeared while the job ran and was left as it is (--force "
        "replaces it)\n");
    EXPECT_EQ(read_text(work("out")), "theirs");
    EXPECT_EQ(hidden_files(root / "work"), std::vector<std::string> {});
}

} // namespace
} // namespace vaultrix::cli_testing

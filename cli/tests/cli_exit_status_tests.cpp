// vaultrix-cli's exit statuses and report lines: --version and --help, usage errors, sources
// that are missing or unreadable, --quiet, and every status the help documents.
#include "cipher/password_cipher.h"
#include "cli/command_line.h"
#include "cli_process.h"
#include "help_sections.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace vaultrix::cli_testing {
namespace {

TEST_F(CliProcess, VersionAndHelp) {
    for (const auto* option : { "--version", "-V" }) {
        const auto version = run({ option });
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, "vaultrix-cli 5.0.5.0\n");
    }
    for (const auto* option : { "--help", "-h" }) {
        const auto help = run({ "encrypt", option });
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out, cli::help_text());
    }
}

TEST_F(CliProcess, UsageErrorsExitWithTwoAndWriteNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {}, { "encrypt" }, { "shred", "plain.txt" },
        { "encrypt", "--algorithm", "3des", "--password-stdin", "plain.txt" },
        { "encrypt", "--password-stdin", "--password-file", "pw", "plain.txt" },
        { "encrypt", "--password-stdin", "-o", "out", "plain.txt", "报告 Отчёт.bin" },
        { "decrypt", "plain.txt" }, // no terminal to ask on and no other password source
    };
    const auto before = work_files();
    for (const auto& arguments : cases) {
        const auto result = run(arguments, { "pw\n" });
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find("vaultrix-cli: "), std::string::npos);
    }
    EXPECT_EQ(work_files(), before);
}

// -q prints nothing on success; a failure is reported as without it.
TEST_F(CliProcess, QuietIsSilentOnSuccess) {
    const auto pw = (root / "pw").string();
    for (const auto* quiet : { "-q", "--quiet" }) {
        fs::remove(work("加密过的plain.txt"));
        const auto success = run({ "encrypt", quiet, "--password-file", pw, "plain.txt" });
        EXPECT_EQ(success.status, 0) << success.err;
        EXPECT_EQ(success.err, "");
        EXPECT_EQ(success.out, "");
        const auto mixed = run({ "encrypt", quiet, "-f", "--password-file", pw, "plain.txt", "missing.txt" });
        EXPECT_EQ(mixed.status, 1);
        EXPECT_EQ(mixed.err, "missing.txt: not encrypted: the source file does not exist\n");
    }
    const auto to_standard_output = run({ "decrypt", "-q", "--password-file", pw, "-o", "-", "加密过的plain.txt" });
    EXPECT_EQ(to_standard_output.status, 0);
    EXPECT_EQ(to_standard_output.err, "");
    EXPECT_EQ(to_standard_output.out, read_text(work("plain.txt")));
}

TEST_F(CliProcess, MissingAndUnreadableSourcesHaveTheirOwnMessages) {
    write_text(work("secret"), "no one may read this");
    fs::permissions(work("secret"), fs::perms::none);
    fs::permissions(root, fs::perms::all);
    fs::permissions(root / "work", fs::perms::all);
    fs::permissions(root / "pw", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // As root every file is readable: the run then takes the unprivileged user "nobody".
    const uid_t user = ::geteuid() == 0 ? 65534 : 0;
    const auto result
        = run({ "encrypt", "--password-file", (root / "pw").string(), "secret", "absent", "d/absent" }, {}, user);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
        "secret: not encrypted: no permission to read the source file\n"
        "absent: not encrypted: the source file does not exist\n"
        "d/absent: not encrypted: the source file does not exist\n");
}

// Every status the help documents is the one the program gives in that case.
TEST_F(CliProcess, ExitStatusesAreTheOnesTheHelpDocuments) {
    const std::set<int> documented = cli::testing::help_exit_statuses();
    EXPECT_EQ(documented, (std::set<int> { 0, 1, 2, 129, 130, 141, 143 }));

    write_text(work("sealed"), text_of(encrypt_data(bytes_of("data"), bytes_of("right"), des)));
    write_text(work("out"), "old output");
    const auto pw = (root / "pw").string();
    for (const int status : documented) {
        if (status < 128) {
            const std::vector<std::string> arguments[] = {
                { "encrypt", "--password-file", pw, "plain.txt" },
                { "decrypt", "--password-file", pw, "sealed" },
                { "encrypt", "--password-file", pw, "--frobnicate", "plain.txt" },
            };
            EXPECT_EQ(run(arguments[status], {}).status, status);
            continue;
        }
        // A job streaming from a pipe: cancelled while it runs, it writes nothing, and an existing
        // output stays as it was.
        const int signal = status - 128;
        auto started = start(
            { "encrypt", "-f", "--algorithm", "rc4", "--password-file", pw, "-o", "out", "-" }, { "", "", true });
        const auto chunk = sample_text(1 << 20, 3);
        ASSERT_TRUE(feed(started, chunk)); // returns once the job has read most of it
        ::kill(started.pid, signal);
        while (feed(started, chunk)) { } // the job ends between two pieces
        const auto result = finish(started);
        EXPECT_EQ(result.status, status) << result.err;
        EXPECT_NE(result.err.find(": cancelled"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("MB/s"), std::string::npos) << "a progress line on a file: " << result.err;
        EXPECT_EQ(read_text(work("out")), "old output");
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / "work")) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string> { "plain.txt", "报告 Отчёт.bin", "sealed", "out", "加密过的plain.txt" }));
}

} // namespace
} // namespace vaultrix::cli_testing

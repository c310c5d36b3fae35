// Several sources in one call of vaultrix-cli: each reported on its own line and in the order
// given, and outputs that would meet each other or a source refused before anything is written.
#include "cipher/password_cipher.h"
#include "cli_process.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vaultrix::cli_testing {
namespace {

TEST_F(CliProcess, SeveralSourcesEachOnItsOwnLine) {
    const auto result
        = run({ "encrypt", "--password-stdin", "plain.txt", "missing.txt", "报告 Отчёт.bin" }, { "pw\r\nrest" });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
        "plain.txt: encrypted to ./加密过的plain.txt\n"
        "missing.txt: not encrypted: the source file does not exist\n"
        "报告 Отчёт.bin: encrypted to ./加密过的报告 Отчёт.bin\n");
    EXPECT_FALSE(fs::exists(work("加密过的missing.txt")));
    for (const auto* name : { "plain.txt", "报告 Отчёт.bin" }) {
        const auto sealed = read_bytes(work(std::string("加密过的") + name));
        EXPECT_EQ(decrypt_data(sealed, bytes_of("pw"), des), read_bytes(work(name))) << name;
    }
}

// Outputs that would meet each other or a source stop the whole call before any job starts.
TEST_F(CliProcess, CollidingOutputsAreRefusedBeforeAnythingIsWritten) {
    fs::create_directories(root / "work" / "s1");
    fs::create_directories(root / "work" / "s2");
    fs::create_directories(root / "work" / "c");
    write_text(work("s1/r.txt"), "one");
    write_text(work("s2/r.txt"), "two");
    write_text(work("加密过的x"), "second source");
    write_text(work("x"), "first source");
    fs::create_symlink("加密过的a", work("a")); // a -> 加密过的a
    write_text(work("加密过的a"), "target");
    const std::vector<std::string> cases[] = {
        { "--output-folder", "c", "s1/r.txt", "s2/r.txt" }, // one name from two folders
        { "x", "加密过的x" }, // the first output is the second source
        { "-f", "x", "加密过的x" },
        { "plain.txt", "./plain.txt" }, // one source twice
        { "-f", "a" }, // the source is its own output through a link
        { "-f", "-o", "x", "x" },
        { "-f", "-o", "s1/../x", "x" },
        { "-f", "--output-folder", "s1", "s2/../s1/加密过的r.txt", "s1/r.txt" },
    };
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::recursive_directory_iterator(root / "work")) {
        if (fs::is_regular_file(entry)) {
            before[entry.path().string()] = read_text(entry.path());
        }
    }
    for (const auto& options : cases) {
        auto arguments = options;
        arguments.insert(arguments.begin(), { "encrypt", "--password-stdin" });
        const auto result = run(arguments, { "pw\n" });
        EXPECT_EQ(result.status, 1) << options.back();
        EXPECT_NE(result.err.find("; nothing was written\n"), std::string::npos) << result.err;
        std::map<std::string, std::string> after;
        for (const auto& entry : fs::recursive_directory_iterator(root / "work")) {
            if (fs::is_regular_file(entry)) {
                after[entry.path().string()] = read_text(entry.path());
            }
        }
        EXPECT_EQ(after, before) << options.back();
    }
    const auto pair
        = run({ "encrypt", "--password-stdin", "--output-folder", "c", "s1/r.txt", "s2/r.txt" }, { "pw\n" });
    EXPECT_EQ(pair.err,
        "vaultrix-cli: 's1/r.txt' and 's2/r.txt' would both be written to 'c/加密过的r.txt'; "
        "nothing was written\n");
}

// Many sources run a few at a time, yet report in the order given.
TEST_F(CliProcess, ManySourcesReportInTheirOrder) {
    std::vector<std::string> arguments { "encrypt", "--password-file", (root / "pw").string(), "--output-folder", "o" };
    fs::create_directory(root / "work" / "o");
    std::string expected;
    for (int i = 0; i < 60; ++i) {
        const auto name = std::string(1, 'f').append(std::to_string(i));
        if (i % 7 == 3) {
            expected += name + ": not encrypted: the source file does not exist\n";
        } else {
            write_text(work(name), sample_text(static_cast<std::size_t>(i) * 977, static_cast<std::uint32_t>(i)));
            expected += name + ": encrypted to o/加密过的" + name + "\n";
        }
        arguments.push_back(name);
    }
    const auto result = run(arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected);
    for (int i = 0; i < 60; ++i) {
        const auto name = std::string(1, 'f').append(std::to_string(i));
        if (i % 7 != 3) {
            EXPECT_EQ(decrypt_data(read_bytes(work("o/加密过的" + name)), bytes_of("pw"), des), read_bytes(work(name)))
                << name;
        }
    }
}

} // namespace
} // namespace vaultrix::cli_testing

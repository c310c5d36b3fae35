// vaultrix-cli run as a process, as a user runs it: exit statuses, password sources, several
// sources per call, and files that the cipher itself opens again.
#include "cipher/password_cipher.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vaultrix {
namespace {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

ByteVector read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void write_bytes(const fs::path& path, std::string_view data) {
    std::ofstream(path, std::ios::binary) << data;
}

ByteVector bytes_of(std::string_view text) {
    return { text.begin(), text.end() };
}

// In a forked child: becomes vaultrix-cli with `arguments`, or exits with 127.
[[noreturn]] void exec_cli(std::vector<std::string>& arguments) {
    std::vector<char*> argv { const_cast<char*>(VAULTRIX_CLI_PATH) };
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(VAULTRIX_CLI_PATH, argv.data());
    ::_exit(127);
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

struct ProcessRun {
    int status = -1;
    std::string out;
    std::string err;
};

class CliProcess : public ::testing::Test {
protected:
    void SetUp() override {
        auto pattern = (fs::temp_directory_path() / "vaultrix-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directory(root / "work");
        write_bytes(root / "work" / "plain.txt", "The quick brown fox jumps over the lazy dog.");
        write_bytes(root / "work" / "报告 Отчёт.bin", std::string(5000, '\x7f'));
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs vaultrix-cli in root/work without a controlling terminal, `input` on its standard input.
    ProcessRun run(std::vector<std::string> arguments, std::string_view input = {}) {
        write_bytes(root / "stdin", input);
        const pid_t child = ::fork();
        if (child == 0) {
            ::setsid();
            if (::chdir((root / "work").c_str()) != 0)
                ::_exit(127);
            const int in = ::open((root / "stdin").c_str(), O_RDONLY);
            const int out = ::open((root / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open((root / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            exec_cli(arguments);
        }
        ProcessRun result;
        int status = 0;
        ::waitpid(child, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = read_text(root / "stdout");
        result.err = read_text(root / "stderr");
        return result;
    }

    fs::path work(std::string_view name) const { return root / "work" / name; }

    fs::path root;
};

TEST_F(CliProcess, VersionAndHelp) {
    const auto version = run({ "--version" });
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vaultrix-cli 5.0.5.0\n");
    const auto help = run({ "encrypt", "--help" });
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: vaultrix-cli encrypt"), std::string::npos);
}

TEST_F(CliProcess, UsageErrorsExitWithTwoAndWriteNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {}, { "encrypt" }, { "shred", "plain.txt" },
        { "encrypt", "--algorithm", "3des", "--password-stdin", "plain.txt" },
        { "encrypt", "--password-stdin", "--password-file", "pw", "plain.txt" },
        { "decrypt", "plain.txt" }, // no terminal to ask on and no other password source
    };
    for (const auto& arguments : cases) {
        const auto result = run(arguments, "pw\n");
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find("vaultrix-cli: "), std::string::npos);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "work"), fs::directory_iterator()), 2);
}

TEST_F(CliProcess, SeveralSourcesEachOnItsOwnLine) {
    const auto result
        = run({ "encrypt", "--password-stdin", "plain.txt", "missing.txt", "报告 Отчёт.bin" }, "pw\r\nrest");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
        "plain.txt: encrypted to ./加密过的plain.txt\n"
        "missing.txt: not encrypted: the source file cannot be read\n"
        "报告 Отчёт.bin: encrypted to ./加密过的报告 Отчёт.bin\n");
    EXPECT_FALSE(fs::exists(work("加密过的missing.txt")));
    for (const auto* name : { "plain.txt", "报告 Отчёт.bin" }) {
        const auto sealed = read_bytes(work(std::string("加密过的") + name));
        EXPECT_EQ(decrypt_data(sealed, bytes_of("pw"), 1), read_bytes(work(name))) << name;
    }
}

TEST_F(CliProcess, PasswordFileRc4AndOutputFolderRoundTrip) {
    fs::create_directory(root / "out");
    write_bytes(root / "pw.txt", "中文密码\n");
    const auto password_file = (root / "pw.txt").string();
    const auto out = (root / "out").string();
    const auto encrypted = run(
        { "encrypt", "--algorithm", "rc4", "--password-file", password_file, "--output-folder", out, "plain.txt" });
    ASSERT_EQ(encrypted.status, 0) << encrypted.err;
    const auto sealed = root / "out" / "加密过的plain.txt";
    const Bytes key { 0xD6, 0xD0, 0xCE, 0xC4, 0xC3, 0xDC, 0xC2, 0xEB }; // the CP936 bytes
    EXPECT_EQ(decrypt_data(read_bytes(sealed), key, 2), read_bytes(work("plain.txt")));

    const auto decrypted = run({ "decrypt", "--algorithm=rc4", "--password-file=" + password_file,
        "--output-folder=" + out, sealed.string() });
    ASSERT_EQ(decrypted.status, 0) << decrypted.err;
    EXPECT_EQ(read_bytes(root / "out" / "解密过的加密过的plain.txt"), read_bytes(work("plain.txt")));
}

TEST_F(CliProcess, PasswordFailuresExitWithOneAndWriteNothing) {
    write_bytes(work("sealed"),
        std::string(reinterpret_cast<const char*>(encrypt_data(bytes_of("data"), bytes_of("right"), 1).data()), 8));
    const auto wrong = run({ "decrypt", "--password-stdin", "sealed" }, "wrong\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "sealed: not decrypted: wrong password, or not a file of this tool\n");
    const auto unusable = run({ "encrypt", "--password-stdin", "plain.txt" }, "ÿ\n");
    EXPECT_EQ(unusable.status, 1);
    const auto missing_file = run({ "encrypt", "--password-file", "absent", "plain.txt" });
    EXPECT_EQ(missing_file.status, 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "work"), fs::directory_iterator()), 3);

    const auto right = run({ "decrypt", "--password-stdin", "sealed" }, "right");
    EXPECT_EQ(right.status, 0) << right.err;
    EXPECT_EQ(read_bytes(work("解密过的sealed")), bytes_of("data"));
}

// Reads what the terminal shows until `wanted` appears (or the child closes it).
std::string read_until(int terminal, std::string_view wanted, std::string& seen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready { terminal, POLLIN, 0 };
        if (::poll(&ready, 1, 200) <= 0)
            continue;
        char buffer[256];
        const auto got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break;
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    return seen;
}

struct TerminalRun {
    int status = -1;
    std::string shown;
};

// Runs vaultrix-cli on a fresh pseudo terminal and types each answer after its prompt.
TerminalRun run_on_terminal(const fs::path& folder, std::vector<std::string> arguments,
    const std::vector<std::pair<std::string, std::string>>& dialogue) {
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        exec_cli(arguments);
    }
    TerminalRun result;
    for (const auto& [prompt, answer] : dialogue) {
        read_until(terminal, prompt, result.shown);
        const auto line = answer + "\n";
        if (::write(terminal, line.data(), line.size()) < 0)
            break;
    }
    read_until(terminal, "\x04", result.shown); // everything up to the end of the output
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(terminal);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST_F(CliProcess, AsksOnTheTerminalWithoutEcho) {
    const auto typed = run_on_terminal(root / "work", { "encrypt", "plain.txt" },
        { { "Password: ", "s3cret" }, { "Repeat the password: ", "s3cret" } });
    EXPECT_EQ(typed.status, 0) << typed.shown;
    EXPECT_EQ(typed.shown.find("s3cret"), std::string::npos) << typed.shown;
    EXPECT_EQ(
        decrypt_data(read_bytes(work("加密过的plain.txt")), bytes_of("s3cret"), 1), read_bytes(work("plain.txt")));

    fs::remove(work("加密过的plain.txt"));
    const auto differing = run_on_terminal(root / "work", { "encrypt", "plain.txt" },
        { { "Password: ", "s3cret" }, { "Repeat the password: ", "S3cret" } });
    EXPECT_EQ(differing.status, 1);
    EXPECT_NE(differing.shown.find("the passwords do not match"), std::string::npos) << differing.shown;
    EXPECT_FALSE(fs::exists(work("加密过的plain.txt")));
}

} // namespace
} // namespace vaultrix

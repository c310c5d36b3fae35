// vaultrix-cli.exe run as a process under wine, as a Windows user runs it: UTF-16 arguments with
// CJK names, Windows paths, binary pipes, no replace without -f, the source-is-output refusal,
// the exit statuses, and a console event mid-job leaving nothing.
#include "cipher/password_cipher.h"
#include "test_support/files.h"
#include "test_support/windows_test_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace vaultrix {
namespace {

namespace fs = std::filesystem;
using test_support::bytes_of;
using test_support::read_bytes;
using test_support::write_bytes;

struct Run {
    DWORD status = 0;
    Bytes out;
    std::string err;
    bool interrupted = false; // the console event was sent
};

// One end of a pipe for the child, the other for us.
struct Pipe {
    HANDLE ours = nullptr;
    HANDLE theirs = nullptr;
};

Pipe make_pipe(bool child_reads) {
    SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ::CreatePipe(&read, &write, &inherit, 0);
    Pipe pipe { child_reads ? write : read, child_reads ? read : write };
    ::SetHandleInformation(pipe.ours, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

std::string read_all(HANDLE handle) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    return text;
}

std::wstring quoted(const std::wstring& argument) {
    return L"\"" + argument + L"\"";
}

enum class Interruption { none, ctrl_break, kill };

// Starts vaultrix-cli.exe with `arguments`, hands it `input` on standard input, and waits. With
// an interruption, the child runs in a process group of its own and, with its standard input
// still open, gets Ctrl-Break or is killed (TerminateProcess) after `interrupt_after_ms`.
Run run_cli(const std::vector<std::wstring>& arguments, const Bytes& input = {},
    Interruption interruption = Interruption::none, int interrupt_after_ms = 0, const fs::path* input_file = nullptr) {
    std::wstring command = quoted(fs::absolute(VAULTRIX_CLI_NAME).wstring());
    for (const auto& argument : arguments) {
        command += L" " + quoted(argument);
    }
    auto in = make_pipe(true);
    auto out = make_pipe(false);
    auto err = make_pipe(false);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.theirs;
    // Standard input open on a file, as a shell's `< file` gives it: wine then tells the file's
    // number but no volume serial.
    SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
    const HANDLE file = input_file == nullptr
        ? INVALID_HANDLE_VALUE
        : ::CreateFileW(
            input_file->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        startup.hStdInput = file;
    }
    startup.hStdOutput = out.theirs;
    startup.hStdError = err.theirs;
    PROCESS_INFORMATION process {};
    const DWORD flags = interruption != Interruption::none ? CREATE_NEW_PROCESS_GROUP : 0;
    Run run;
    if (!::CreateProcessW(
            nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "vaultrix-cli.exe did not start: " << ::GetLastError();
        return run;
    }
    for (const HANDLE handle : { in.theirs, out.theirs, err.theirs, file }) {
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
    std::string out_text;
    std::thread out_reader([&] { out_text = read_all(out.ours); });
    std::thread err_reader([&] { run.err = read_all(err.ours); });
    DWORD written = 0;
    ::WriteFile(in.ours, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    if (interruption != Interruption::none) {
        ::Sleep(static_cast<DWORD>(interrupt_after_ms));
        run.interrupted = interruption == Interruption::kill
            ? ::TerminateProcess(process.hProcess, 137) != 0
            : ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId) != 0;
    }
    ::CloseHandle(in.ours);
    ::WaitForSingleObject(process.hProcess, 60'000);
    ::GetExitCodeProcess(process.hProcess, &run.status);
    out_reader.join();
    err_reader.join();
    run.out = bytes_of(out_text);
    for (const HANDLE handle : { out.ours, err.ours, process.hProcess, process.hThread }) {
        ::CloseHandle(handle);
    }
    return run;
}

class WindowsCli : public test_support::WindowsTestFolder {
protected:
    void SetUp() override {
        WindowsTestFolder::SetUp();
        write_bytes(root_ / L"pw", bytes_of("密码\n"));
    }
    std::wstring at(const wchar_t* name) const { return (root_ / name).wstring(); }

    // "密码" in code page 936: the key on Windows as on Linux.
    const Bytes key_ { 0xC3, 0xDC, 0xC2, 0xEB };
};

TEST_F(WindowsCli, AChineseNameInAWindowsFolderGetsItsPrefixAndTheKeyOf936) {
    const auto plain = bytes_of("报告 report\r\n\x1a binary");
    write_bytes(root_ / L"报告.doc", plain);
    const auto run = run_cli(
        { L"encrypt", L"-q", L"--password-file", at(L"pw"), L"--output-folder", root_.wstring(), at(L"报告.doc") });
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(read_bytes(root_ / L"加密过的报告.doc"), encrypt_data(plain, key_, 1));
    EXPECT_EQ(hidden_files(), 0u);
}

TEST_F(WindowsCli, PipesCarryBinaryBytesBothWays) {
    std::mt19937 random(9);
    Bytes plain(70'000);
    for (auto& byte : plain) {
        byte = static_cast<std::uint8_t>(random());
    }
    for (const CipherAlgorithm algorithm : { 1, rc4_algorithm }) {
        const std::wstring name = algorithm == rc4_algorithm ? L"rc4" : L"des";
        const auto sealed
            = run_cli({ L"encrypt", L"--algorithm", name, L"--password-file", at(L"pw"), L"-o", L"-", L"-" }, plain);
        EXPECT_EQ(sealed.status, 0u) << sealed.err;
        EXPECT_EQ(sealed.out, encrypt_data(plain, key_, algorithm)) << "the \\n and \\x1a bytes pass unchanged";
        const auto opened = run_cli(
            { L"decrypt", L"--algorithm", name, L"--password-file", at(L"pw"), L"-o", L"-", L"-" }, sealed.out);
        EXPECT_EQ(opened.status, 0u) << opened.err;
        EXPECT_EQ(opened.out, plain);
    }
}

TEST_F(WindowsCli, AnExistingOutputIsKeptWithoutForceAndReplacedWithIt) {
    write_bytes(root_ / L"plain", bytes_of("plain"));
    write_bytes(root_ / L"out", bytes_of("kept"));
    const std::vector<std::wstring> encrypt { L"encrypt", L"--password-file", at(L"pw"), L"-o", at(L"out"),
        at(L"plain") };
    const auto kept = run_cli(encrypt);
    EXPECT_EQ(kept.status, 1u);
    EXPECT_NE(kept.err.find("exists"), std::string::npos) << kept.err;
    EXPECT_EQ(read_bytes(root_ / L"out"), bytes_of("kept"));
    auto forced = encrypt;
    forced.insert(forced.begin() + 1, L"-f");
    EXPECT_EQ(run_cli(forced).status, 0u);
    EXPECT_EQ(read_bytes(root_ / L"out"), encrypt_data(bytes_of("plain"), key_, 1));
    EXPECT_EQ(hidden_files(), 0u);
}

TEST_F(WindowsCli, ASourceNamedAsItsOwnOutputIsRefusedEvenWithForce) {
    write_bytes(root_ / L"same.txt", bytes_of("source"));
    auto slashed = at(L"same.txt");
    for (auto& c : slashed) {
        c = c == L'\\' ? L'/' : c;
    }
    for (const auto& output : { at(L"same.txt"), slashed }) {
        const auto run = run_cli({ L"encrypt", L"-f", L"--password-file", at(L"pw"), L"-o", output, at(L"same.txt") });
        EXPECT_EQ(run.status, 1u) << run.err;
        EXPECT_EQ(read_bytes(root_ / L"same.txt"), bytes_of("source"));
    }
}

TEST_F(WindowsCli, StandardInputOnTheOutputItselfIsRefused) {
    write_bytes(root_ / L"same.txt", bytes_of("source"));
    const fs::path source = root_ / L"same.txt";
    const auto run = run_cli({ L"encrypt", L"-f", L"--password-file", at(L"pw"), L"-o", at(L"same.txt"), L"-" }, {},
        Interruption::none, 0, &source);
    EXPECT_EQ(run.status, 1u) << run.err;
    EXPECT_EQ(read_bytes(source), bytes_of("source"));
    write_bytes(root_ / L"other.txt", bytes_of("other"));
    const auto other = run_cli({ L"encrypt", L"-f", L"--password-file", at(L"pw"), L"-o", at(L"other.txt"), L"-" }, {},
        Interruption::none, 0, &source);
    EXPECT_EQ(run.status, 1u) << run.err;
    EXPECT_EQ(other.status, 0u) << other.err << " (another file is no source)";
    EXPECT_EQ(read_bytes(root_ / L"other.txt"), encrypt_data(bytes_of("source"), key_, 1));
}

TEST_F(WindowsCli, WithoutAConsoleThePasswordIsAskedForElsewhere) {
    write_bytes(root_ / L"plain", bytes_of("plain"));
    const auto run = run_cli({ L"encrypt", at(L"plain") });
    EXPECT_EQ(run.status, 2u);
    EXPECT_NE(run.err.find("--password-stdin"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(root_ / L"加密过的plain"));
}

// A job that waits for more of standard input gets Ctrl-Break: it ends with 128 + the event's
// number, as a script expects of a cancel (wine's own handler would end it with 0), and leaves
// no output and no hidden file.
TEST_F(WindowsCli, ACtrlBreakMidJobEndsItWithNothingWritten) {
    ::AllocConsole(); // the child shares it, and the event goes through it
    const auto run
        = run_cli({ L"encrypt", L"--algorithm", L"rc4", L"--password-file", at(L"pw"), L"-o", at(L"out"), L"-" },
            Bytes(100'000, 7), Interruption::ctrl_break, 1500);
    if (!run.interrupted) {
        GTEST_SKIP() << "no console here to send Ctrl-Break through";
    }
    EXPECT_EQ(run.status, 128u + 21u) << run.err;
    EXPECT_FALSE(fs::exists(root_ / L"out"));
    EXPECT_EQ(hidden_files(), 0u);
}

// A job killed while it waits for more of its source leaves no hidden file: the system removes
// it with the job's handle, however the process ends. An existing output stays as it was.
TEST_F(WindowsCli, AKillMidJobLeavesTheOutputAsItWas) {
    for (const bool existing : { false, true }) {
        SCOPED_TRACE(existing ? "over an existing output" : "a new output");
        if (existing) {
            write_bytes(root_ / L"out", bytes_of("kept"));
        }
        const auto run = run_cli({ L"encrypt", L"-f", L"--password-file", at(L"pw"), L"-o", at(L"out"), L"-" },
            Bytes(100'000, 7), Interruption::kill, 1500);
        ASSERT_TRUE(run.interrupted);
        EXPECT_EQ(run.status, 137u);
        EXPECT_EQ(fs::exists(root_ / L"out"), existing);
        if (existing) {
            EXPECT_EQ(read_bytes(root_ / L"out"), bytes_of("kept"));
        }
        EXPECT_EQ(hidden_files(), 0u);
    }
}

} // namespace
} // namespace vaultrix

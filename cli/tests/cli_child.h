// vaultrix-cli run as a child process for the tests of one behaviour each: arguments, an
// environment and limits of its own, another user, standard output and error caught in files,
// and a deadline past which the child is killed and the test fails.
#pragma once

#include "test_support/reachable_copy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vaultrix::cli_test {

struct ChildSetup {
    std::filesystem::path folder; // the working folder; stdout and stderr files go beside it
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment; // added to the test's own
    uid_t user = 0; // 0: the test's own user
    std::optional<rlim_t> threads; // RLIMIT_NPROC
    std::optional<rlim_t> open_files; // RLIMIT_NOFILE
    std::chrono::milliseconds deadline { 8000 };
    int input = -1; // standard input: this descriptor (the parent closes its copy), else /dev/null
    int error_output = -1; // standard error: this descriptor (closed here too), else a file
};

struct ChildResult {
    int status = -1; // as a shell shows it: the exit code or 128 + the signal; -1: killed at the deadline
    std::string out;
    std::string err;
};

inline std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

class CliChild {
public:
    explicit CliChild(ChildSetup setup)
        : setup_(std::move(setup))
        , out_(setup_.folder.parent_path() / (setup_.folder.filename().string() + ".out"))
        , err_(setup_.folder.parent_path() / (setup_.folder.filename().string() + ".err")) {
        if (setup_.user != 0) {
            program_copy_ = std::make_unique<test_support::ReachableCopy>(VAULTRIX_CLI_PATH);
            program_ = program_copy_->path().string();
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            become_cli();
        }
        for (const int given : { setup_.input, setup_.error_output }) {
            if (given >= 0) {
                ::close(given);
            }
        }
    }
    CliChild(const CliChild&) = delete;
    CliChild& operator=(const CliChild&) = delete;
    ~CliChild() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    ChildResult finish() {
        ChildResult result;
        const auto deadline = std::chrono::steady_clock::now() + setup_.deadline;
        int raw = 0;
        while (!waited_) {
            const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
            if (done == pid_) {
                waited_ = true;
                result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            } else if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "vaultrix-cli did not end within the deadline and was killed";
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &raw, 0);
                waited_ = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        result.out = file_text(out_);
        result.err = file_text(err_);
        return result;
    }

private:
    [[noreturn]] void become_cli() {
        ::setsid();
        const int in = setup_.input >= 0 ? setup_.input : ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err
            = setup_.error_output >= 0 ? setup_.error_output : ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (in < 0 || out < 0 || err < 0 || ::chdir(setup_.folder.c_str()) != 0) {
            ::_exit(127);
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::close_range(STDERR_FILENO + 1, ~0U, 0);
        for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGPIPE }) {
            ::signal(signal, SIG_DFL);
        }
        if (setup_.user != 0 && (::setgid(setup_.user) != 0 || ::setuid(setup_.user) != 0)) {
            ::_exit(127);
        }
        if (setup_.threads) {
            const rlimit limit { *setup_.threads, *setup_.threads };
            ::setrlimit(RLIMIT_NPROC, &limit);
        }
        if (setup_.open_files) {
            const rlimit limit { *setup_.open_files, *setup_.open_files };
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        for (const auto& [name, value] : setup_.environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        if (setup_.environment.contains("LD_PRELOAD")) {
            // A preloaded library comes before the sanitizers' runtime, which it need not be.
            const char* asan = std::getenv("ASAN_OPTIONS");
            ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
        }
        std::vector<char*> argv { program_.data() };
        for (auto& argument : setup_.arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ::execv(program_.c_str(), argv.data());
        ::_exit(127);
    }

    ChildSetup setup_;
    std::string program_ = VAULTRIX_CLI_PATH; // another user runs a copy it can reach
    std::unique_ptr<test_support::ReachableCopy> program_copy_;
    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = -1;
    bool waited_ = false;
};

inline ChildResult run_cli(ChildSetup setup) {
    CliChild child(std::move(setup));
    return child.finish();
}

} // namespace vaultrix::cli_test

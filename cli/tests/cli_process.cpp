// The fixture and helpers that run vaultrix-cli as a process, shared by the tests of its promises.
#include "cli_process.h"

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace vaultrix::cli_testing {

std::string text_of(const ByteVector& bytes) {
    return { bytes.begin(), bytes.end() };
}

// The newline overwrites a drawn byte but the seed still advances, so size and seed alone fix the
// result. 300 bytes hold newlines at 63, 127, 191 and 255.
std::string sample_text(std::size_t size, std::uint32_t seed) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps modulo 2^32 by definition. The top byte is taken because the
        // low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        data[i] = i % 64 == 63 ? '\n' : static_cast<char>(seed >> 24);
    }
    return data;
}

// argv points into the caller's strings, hence the non-const reference. execv returns only on
// failure, and _exit then keeps the forked copy of the test program from running its exit handlers
// or flushing its buffers.
[[noreturn]] void exec_cli(std::vector<std::string>& arguments, const char* program) {
    std::vector<char*> argv { const_cast<char*>(program) };
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ::execv(program, argv.data());
    ::_exit(127);
}

// An exit code of 2 stays 2, and an end by SIGINT (2) gives 130.
int shell_status(int raw) {
    if (WIFEXITED(raw)) {
        return WEXITSTATUS(raw);
    }
    return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
}

int wait_with_deadline(pid_t child, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int raw = 0;
    while (true) {
        // waitpid has no timeout, so this polls: 0 means the child still runs, and an interrupted
        // call falls through to the deadline check.
        const pid_t done = ::waitpid(child, &raw, WNOHANG);
        if (done == child) {
            return shell_status(raw);
        }
        // With no such child left to wait for, the result is -1 without a recorded failure.
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        // The blocking waitpid after SIGKILL reaps the child, so no zombie stays behind.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &raw, 0);
            ADD_FAILURE() << "vaultrix-cli did not end within the deadline and was killed";
            return -1;
        }
        std::this_thread::sleep_for(2ms);
    }
}

bool feed_pipe(int fd, std::string_view data) {
    // A Started that never got a pipe carries -1 here.
    if (fd < 0) {
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + child_deadline;
    // The descriptor is non-blocking, so a piece larger than the pipe's free room is written in
    // part and the rest goes round again. A blocking write could sleep past the deadline.
    while (!data.empty()) {
        pollfd ready { fd, POLLOUT, 0 };
        if (::poll(&ready, 1, 50) <= 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            continue;
        }
        const auto written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EAGAIN) {
            continue;
        }
        // A reader that has gone shows up here as EPIPE, because SetUp() ignores SIGPIPE.
        if (written <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void wait_until_reading_a_pipe(pid_t child) {
    const auto tasks = fs::path("/proc") / std::to_string(child) / "task";
    const auto reading = [&] {
        // With the error code, a process that has already ended gives an empty range instead of an
        // exception.
        std::error_code error;
        for (const auto& task : fs::directory_iterator(tasks, error)) {
            // wchan names the kernel function the thread sleeps in. Every thread is looked at,
            // since the reader need not be the main one.
            if (read_text(task.path() / "wchan").find("pipe_read") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    // Running out of tries looks the same to the caller as success.
    for (int i = 0; i < 200 && !reading(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
}

void read_until(int terminal, std::string_view wanted, std::string& seen) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The search covers all of `seen`, which callers carry from call to call: text shown earlier
    // satisfies it at once, so waiting for a second copy of the same prompt does not wait.
    while (seen.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready { terminal, POLLIN, 0 };
        if (::poll(&ready, 1, 50) <= 0) {
            continue;
        }
        char buffer[256];
        const auto got = ::read(terminal, buffer, sizeof buffer);
        // On Linux, reading the controller end fails with EIO once the other end is closed
        // everywhere, which ends the loop like an end of file.
        if (got <= 0) {
            break;
        }
        seen.append(buffer, static_cast<std::size_t>(got));
    }
}

pid_t shell_on_a_terminal(const fs::path& folder, const std::string& script, int& terminal) {
    // The child gets the new terminal as its controlling terminal and as its three standard
    // streams. The caller has to close `terminal` and wait for the shell.
    const pid_t shell = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (shell == 0) {
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return shell;
}

mode_t mode_of(const fs::path& path) {
    struct stat status { };
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // The mask drops the file type and keeps the permission, set-id and sticky bits. After a
    // failed stat the zeroed struct gives 0.
    return status.st_mode & 07777;
}

std::vector<std::string> hidden_files(const fs::path& folder) {
    std::vector<std::string> hidden;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".vaultrix-")) {
            hidden.push_back(entry.path().filename().string());
        }
    }
    return hidden;
}

void CliProcess::SetUp() {
    // mkdtemp replaces the X's in place, so it needs a string it can modify.
    auto pattern = (fs::temp_directory_path() / "vaultrix-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    // Jobs run in "work", while the password and the captured streams sit beside it, so
    // work_files() sees none of them.
    fs::create_directory(root / "work");
    write_text(root / "work" / "plain.txt", "The quick brown fox jumps over the lazy dog.");
    write_text(root / "work" / "报告 Отчёт.bin", std::string(5000, '\x7f'));
    write_text(root / "pw", "pw\n");
    ::signal(SIGPIPE, SIG_IGN); // a child that stops reading its pipe must not end the test
}

void CliProcess::TearDown() {
    fs::remove_all(root);
    // This folder lies outside root and exists only if reachable_copy() made it.
    if (!reachable_folder.empty()) {
        fs::remove_all(reachable_folder);
    }
}

std::string CliProcess::reachable_copy(const fs::path& file) {
    constexpr auto anyone_runs = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
        | fs::perms::others_read | fs::perms::others_exec;
    if (reachable_folder.empty()) {
        auto pattern = (fs::temp_directory_path() / "vaultrix-cli-bin-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return file.string();
        }
        reachable_folder = pattern;
        // mkdtemp creates the folder with mode 0700, which would still shut other users out; this
        // widens it to 0755.
        fs::permissions(reachable_folder, anyone_runs);
    }
    const auto copy = reachable_folder / file.filename();
    // Copies are keyed by file name alone and made once per test; later calls reuse them.
    if (!fs::exists(copy)) {
        fs::copy_file(file, copy);
        fs::permissions(copy, anyone_runs);
    }
    return copy.string();
}

CliProcess::Started CliProcess::start(std::vector<std::string> arguments, const Input& input, uid_t user) {
    if (hung) {
        return {}; // after one hang the test has failed: start nothing more to wait for
    }
    if (input.path.empty() && !input.pipe) {
        write_text(root / "stdin", input.text);
    }
    int pipe_ends[2] = { -1, -1 };
    if (input.pipe && ::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        return {};
    }
    // Another user runs copies it can reach, of the preloaded library too.
    const auto program = user != 0 ? reachable_copy(VAULTRIX_CLI_PATH) : std::string(VAULTRIX_CLI_PATH);
    // A copy, so the fixture keeps the original library path for the next run.
    auto child_environment = environment;
    if (user != 0 && child_environment.contains("LD_PRELOAD")) {
        child_environment["LD_PRELOAD"] = reachable_copy(child_environment["LD_PRELOAD"]);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        if (::chdir((root / "work").c_str()) != 0) {
            ::_exit(127);
        }
        const auto in_path = input.path.empty() ? (root / "stdin").string() : input.path;
        const int in = input.pipe ? pipe_ends[0] : ::open(in_path.c_str(), O_RDONLY);
        const int out = ::open((root / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open((root / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // Only the three standard streams, whatever the test runner left open (ctest does).
        ::close_range(STDERR_FILENO + 1, ~0U, 0);
        // This comes before the change of user, which would give up the right to mount.
        if (without_proc && !hide_proc()) {
            ::_exit(126);
        }
        // The group goes first: once setuid has given up root, setgid would be refused.
        if (user != 0 && (::setgid(user) != 0 || ::setuid(user) != 0)) {
            ::_exit(127);
        }
        if (umask_in_child >= 0) {
            ::umask(static_cast<mode_t>(umask_in_child));
        }
        for (const auto& [name, value] : child_environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        // Whatever the test program was started with (nohup, a script's background job).
        for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGPIPE }) {
            ::signal(signal, signal == ignored_in_child ? SIG_IGN : SIG_DFL);
        }
        // The limits also survive execv. Soft and hard limit are equal, so an unprivileged program
        // cannot raise them again.
        if (file_size_limit != 0) {
            const rlimit limit { file_size_limit, file_size_limit };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (open_files_limit != 0) {
            const rlimit limit { open_files_limit, open_files_limit };
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        exec_cli(arguments, program.c_str());
    }
    // With the read end held by the child alone, its exit makes further writes fail; otherwise
    // they would fill the pipe and wait for the deadline.
    if (input.pipe) {
        ::close(pipe_ends[0]);
    }
    return { child, pipe_ends[1] };
}

ProcessRun CliProcess::finish(Started& started) {
    // Closing comes before waiting: a child that reads to the end of its input would otherwise run
    // into the deadline. The exchange prevents a second close.
    if (started.feed >= 0) {
        ::close(std::exchange(started.feed, -1));
    }
    ProcessRun result;
    if (started.pid < 0) {
        return result;
    }
    result.status = wait_with_deadline(started.pid);
    // Once set, this makes every later start() in the same test return at once.
    hung = hung || result.status == -1;
    result.out = read_text(root / "stdout");
    result.err = read_text(root / "stderr");
    return result;
}

ProcessRun CliProcess::run(std::vector<std::string> arguments, const Input& input, uid_t user) {
    // The result of feed() is dropped, so a child that ends without reading all its input still
    // has its status reported.
    auto started = start(std::move(arguments), input, user);
    if (input.pipe) {
        feed(started, input.text); // the child's output goes to files, so it never stalls
    }
    return finish(started);
}

std::map<std::string, std::string> CliProcess::work_files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(root / "work")) {
        // Folders, FIFOs and devices appear with empty contents; opening a FIFO here could block.
        files[entry.path().filename().string()] = fs::is_regular_file(entry) ? read_text(entry.path()) : "";
    }
    return files;
}

void CliProcess::preload(const char* path) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment["LD_PRELOAD"] = path;
    // The caller's options are kept and this one is appended: "a=1" becomes
    // "a=1:verify_asan_link_order=0". Without it the AddressSanitizer runtime refuses to start
    // behind a preloaded library.
    environment["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
}

bool CliProcess::hide_proc() {
    if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    // Mounts are made private first, so that the tmpfs over /proc does not spread to the namespace
    // the test runs in.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount("tmpfs", "/proc", "tmpfs", 0, "size=64k") == 0;
}

bool CliProcess::can_hide_proc() {
    // Tried in a throwaway child, because success changes the namespace of the calling process.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(hide_proc() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TerminalSession::TerminalSession(const fs::path& folder, std::vector<std::string> arguments, int input, int ignored) {
    // The shell reports the process id of its own child through this pipe, as forkpty returns only
    // the shell's.
    int report[2];
    if (::pipe(report) != 0) {
        return;
    }
    shell_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (shell_ == 0) {
        ::close(report[0]);
        ::signal(SIGTTOU, SIG_IGN);
        const pid_t cli = ::fork();
        // Both sides set the process group and the foreground, so it holds whichever runs first.
        // SIGTTOU is ignored meanwhile, since tcsetpgrp from a background group would raise it.
        if (cli == 0) {
            ::setpgid(0, 0);
            ::tcsetpgrp(STDIN_FILENO, ::getpid());
            ::signal(SIGTTOU, SIG_DFL);
            for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGTSTP }) {
                ::signal(signal, signal == ignored ? SIG_IGN : SIG_DFL);
            }
            // Only now may standard input be replaced: tcsetpgrp above needs it to be the
            // terminal.
            if (input >= 0) {
                ::dup2(input, STDIN_FILENO);
            }
            if (::chdir(folder.c_str()) != 0) {
                ::_exit(127);
            }
            exec_cli(arguments);
        }
        ::setpgid(cli, cli);
        ::tcsetpgrp(STDIN_FILENO, cli);
        if (::write(report[1], &cli, sizeof cli) != sizeof cli) {
            ::_exit(127);
        }
        ::close_range(3, ~0U, 0); // no pipe end of the test stays open here
        int raw = 0;
        // Without WUNTRACED a stopped child does not end this wait. A death by SIGINT leaves the
        // shell exiting with 130, which finish() returns unchanged.
        while (::waitpid(cli, &raw, 0) < 0 && errno == EINTR) { }
        ::_exit(shell_status(raw));
    }
    ::close(report[1]);
    // The parent's write end is closed by now, so a shell that dies early gives end of file here
    // instead of a hang.
    if (::read(report[0], &cli_, sizeof cli_) != sizeof cli_) {
        cli_ = -1;
    }
    ::close(report[0]);
}

TerminalSession::~TerminalSession() {
    // -2 means finish() has not stored a status, so the shell still has to be reaped.
    if (shell_ > 0 && status_ == -2) {
        ::kill(cli_, SIGKILL);
        ::kill(shell_, SIGKILL);
        ::waitpid(shell_, nullptr, 0);
    }
    if (terminal_ >= 0) {
        ::close(terminal_);
    }
}

void TerminalSession::type(std::string_view text) {
    // Bytes written to the controller end arrive as keystrokes, so "\x03" can raise SIGINT through
    // the terminal.
    if (::write(terminal_, text.data(), text.size()) < 0) {
        ADD_FAILURE() << "cannot type on the terminal";
    }
}

bool TerminalSession::echo() const {
    termios attributes {};
    ::tcgetattr(terminal_, &attributes);
    return (attributes.c_lflag & ECHO) != 0;
}

bool TerminalSession::reaches_stopped(bool stopped) const {
    for (int i = 0; i < 500; ++i) {
        const auto stat = read_text("/proc/" + std::to_string(cli_) + "/stat");
        // The state letter follows the name in parentheses: in "42 (vaultrix-cli) T 1" it stands
        // two characters after the match.
        const auto state = stat.find(") ");
        if (state != std::string::npos && (stat[state + 2] == 'T') == stopped) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

bool TerminalSession::echo_becomes(bool wanted) const {
    for (int i = 0; i < 500 && echo() != wanted; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return echo() == wanted;
}

int TerminalSession::finish() {
    // Draining comes first, because a full terminal buffer would block the program's last writes.
    // The byte 4 stands for text that is not expected, so reading normally goes on until the
    // terminal closes.
    read_until(terminal_, "\x04", shown_);
    status_ = wait_with_deadline(shell_);
    if (status_ == -1) {
        ::kill(cli_, SIGKILL); // the shell was killed; its child must not outlive the test
    }
    return status_;
}

} // namespace vaultrix::cli_testing

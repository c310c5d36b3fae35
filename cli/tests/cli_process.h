// vaultrix-cli run as a process, as a user runs it: the fixture that starts it in a folder of
// its own without a terminal, a session that runs it on a pseudo terminal, and the helpers the
// tests of its promises share. Every child is waited for with a deadline and killed past it, so
// a fault fails in seconds.
#pragma once

#include "test_support/file_test_names.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

namespace vaultrix::cli_testing {

using namespace std::chrono_literals;
using namespace test_support::file_test_names;

constexpr auto child_deadline = 6s; // runs take milliseconds; a hang fails soon

std::string text_of(const ByteVector& bytes);

// Deterministic, varied bytes, in lines of 64: of every value, but not as evenly spread as a
// cipher's output, which decryption refuses as the sign of a wrong password.
std::string sample_text(std::size_t size, std::uint32_t seed);

// In a forked child: becomes vaultrix-cli (the built one unless `program` names a copy) with
// `arguments`, or exits with 127.
[[noreturn]] void exec_cli(std::vector<std::string>& arguments, const char* program = VAULTRIX_CLI_PATH);

// The status as a shell shows it: the exit code, or 128 + the signal that ended the child;
// -1 when it had to be killed at the deadline (which fails the test).
int shell_status(int raw);

// Waits for `child` until `limit` has passed, then kills it.
int wait_with_deadline(pid_t child, std::chrono::steady_clock::duration limit = child_deadline);

// Writes all of `data` into the pipe `fd`; false once the reader has gone or has not taken it
// within the child deadline.
bool feed_pipe(int fd, std::string_view data);

// Waits up to 2 s for a thread of `child` to block reading a pipe (the password, or a job's
// standard input).
void wait_until_reading_a_pipe(pid_t child);

// Reads what the terminal shows until `wanted` appears, the child closes it, or 5 s pass.
void read_until(int terminal, std::string_view wanted, std::string& seen);

// Runs `script` by sh in `folder` on a fresh pseudo terminal, whose controller end goes to
// `terminal`; returns the shell's process id.
pid_t shell_on_a_terminal(const fs::path& folder, const std::string& script, int& terminal);

mode_t mode_of(const fs::path& path);

// The names of the hidden files a job leaves in `folder`.
std::vector<std::string> hidden_files(const fs::path& folder);

struct ProcessRun {
    int status = -1;
    std::string out;
    std::string err;
};

// How a run's standard input is given.
struct Input {
    Input(std::string text_ = {}, std::string path_ = {}, bool pipe_ = false)
        : text(std::move(text_))
        , path(std::move(path_))
        , pipe(pipe_) { }
    std::string text; // written to a file (or a pipe) read as standard input
    std::string path; // or this file, for example /dev/zero
    bool pipe; // text through a pipe rather than a regular file
};

class CliProcess : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A vaultrix-cli started in root/work without a controlling terminal. With input.pipe its
    // standard input is a pipe the test feeds through `feed` (closed by finish()).
    struct Started {
        pid_t pid = -1;
        int feed = -1;
    };
    Started start(std::vector<std::string> arguments, const Input& input = {}, uid_t user = 0);

    static bool feed(const Started& started, std::string_view data) { return feed_pipe(started.feed, data); }

    ProcessRun finish(Started& started);

    ProcessRun run(std::vector<std::string> arguments, const Input& input = {}, uid_t user = 0);

    fs::path work(std::string_view name) const { return root / "work" / name; }

    // The names and contents of the files in root/work.
    std::map<std::string, std::string> work_files() const;

    // Preloads the library at `path` into the vaultrix-cli started next.
    void preload(const char* path);

    // A copy of `file` that any user can run or load. The build folder may sit where only its
    // owner can reach it (a clone in /root), and a run as another user must not fail on that.
    std::string reachable_copy(const fs::path& file);

    // In the child: an empty /proc in a mount namespace of its own (root, or a user namespace).
    static bool hide_proc();
    // Whether a child can hide /proc here: a chroot or a container may allow no mount namespace.
    static bool can_hide_proc();

    fs::path root;
    fs::path reachable_folder; // copies another user can run (reachable_copy)
    bool hung = false;
    int ignored_in_child = 0; // a signal the started vaultrix-cli ignores from its start
    rlim_t file_size_limit = 0; // the started vaultrix-cli's RLIMIT_FSIZE in bytes, when not 0
    rlim_t open_files_limit = 0; // its RLIMIT_NOFILE, when not 0
    int umask_in_child = -1; // its umask, when not -1
    bool without_proc = false; // it runs with an empty /proc (needs root)
    std::map<std::string, std::string> environment; // set in its environment
};

// vaultrix-cli on a fresh pseudo terminal. The child that holds the terminal stays as a small
// shell, and vaultrix-cli runs in a process group of its own in the foreground, so a stop
// signal stops it (the kernel drops stop signals for a group with no parent in its session).
class TerminalSession {
public:
    // `input`, when given, becomes vaultrix-cli's standard input in place of the terminal;
    // `ignored`, when given, is a signal vaultrix-cli is started ignoring (nohup, say).
    TerminalSession(const fs::path& folder, std::vector<std::string> arguments, int input = -1, int ignored = 0);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    void wait_for(std::string_view text) { read_until(terminal_, text, shown_); }
    void type(std::string_view text);
    bool echo() const;
    // Whether vaultrix-cli is stopped (state T in /proc), waiting up to 5 s for `stopped`.
    bool reaches_stopped(bool stopped) const;
    bool echo_becomes(bool wanted) const;
    pid_t cli() const { return cli_; }
    // Reads the rest of what the terminal shows and the status, within the deadline.
    int finish();
    const std::string& shown() const { return shown_; }

private:
    int terminal_ = -1;
    pid_t shell_ = -1;
    pid_t cli_ = -1;
    int status_ = -2;
    std::string shown_;
};

} // namespace vaultrix::cli_testing

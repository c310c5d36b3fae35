// vaultrix-cli run as a process, as a user runs it: exit statuses, password sources, several
// sources per call, standard streams, signals, and files that the cipher itself opens again.
// Every child is waited for with a deadline and killed past it, so a fault fails in seconds.
#include "cipher/password_cipher.h"
#include "cli/command_line.h"
#include "help_sections.h"
#include "test_support/fifo_reader.h"
#include "test_support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace vaultrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::bytes_of;
using test_support::ByteVector;
using test_support::read_bytes;
using test_support::read_text;
using test_support::write_text;

constexpr auto child_deadline = 6s; // runs take milliseconds; a hang fails soon

std::string text_of(const ByteVector& bytes) {
    return { bytes.begin(), bytes.end() };
}

// Deterministic, varied bytes.
std::string sample_text(std::size_t size, std::uint32_t seed) {
    std::string data(size, '\0');
    for (auto& byte : data) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<char>(seed >> 24);
    }
    return data;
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

// The status as a shell shows it: the exit code, or 128 + the signal that ended the child;
// -1 when it had to be killed at the deadline (which fails the test).
int shell_status(int raw) {
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
}

// Waits for `child` until `limit` has passed, then kills it.
int wait_with_deadline(pid_t child, std::chrono::steady_clock::duration limit = child_deadline) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int raw = 0;
    while (true) {
        const pid_t done = ::waitpid(child, &raw, WNOHANG);
        if (done == child)
            return shell_status(raw);
        if (done < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &raw, 0);
            ADD_FAILURE() << "vaultrix-cli did not end within the deadline and was killed";
            return -1;
        }
        std::this_thread::sleep_for(2ms);
    }
}

// Writes all of `data` into the pipe `fd`; false once the reader has gone or has not taken it
// within the child deadline.
bool feed_pipe(int fd, std::string_view data) {
    if (fd < 0)
        return false;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + child_deadline;
    while (!data.empty()) {
        pollfd ready { fd, POLLOUT, 0 };
        if (::poll(&ready, 1, 50) <= 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            continue;
        }
        const auto written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EAGAIN)
            continue;
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Waits up to 2 s for a thread of `child` to block reading a pipe (the password, or a job's
// standard input).
void wait_until_reading_a_pipe(pid_t child) {
    const auto tasks = fs::path("/proc") / std::to_string(child) / "task";
    const auto reading = [&] {
        std::error_code error;
        for (const auto& task : fs::directory_iterator(tasks, error))
            if (read_text(task.path() / "wchan").find("pipe_read") != std::string::npos)
                return true;
        return false;
    };
    for (int i = 0; i < 200 && !reading(); ++i)
        std::this_thread::sleep_for(10ms);
}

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
    void SetUp() override {
        auto pattern = (fs::temp_directory_path() / "vaultrix-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directory(root / "work");
        write_text(root / "work" / "plain.txt", "The quick brown fox jumps over the lazy dog.");
        write_text(root / "work" / "报告 Отчёт.bin", std::string(5000, '\x7f'));
        write_text(root / "pw", "pw\n");
        ::signal(SIGPIPE, SIG_IGN); // a child that stops reading its pipe must not end the test
    }
    void TearDown() override { fs::remove_all(root); }

    // A vaultrix-cli started in root/work without a controlling terminal. With input.pipe its
    // standard input is a pipe the test feeds through `feed` (closed by finish()).
    struct Started {
        pid_t pid = -1;
        int feed = -1;
    };
    Started start(std::vector<std::string> arguments, const Input& input = {}, uid_t user = 0) {
        if (hung)
            return {}; // after one hang the test has failed: start nothing more to wait for
        if (input.path.empty() && !input.pipe)
            write_text(root / "stdin", input.text);
        int pipe_ends[2] = { -1, -1 };
        if (input.pipe && ::pipe2(pipe_ends, O_CLOEXEC) != 0)
            return {};
        const pid_t child = ::fork();
        if (child == 0) {
            ::setsid();
            if (::chdir((root / "work").c_str()) != 0)
                ::_exit(127);
            const auto in_path = input.path.empty() ? (root / "stdin").string() : input.path;
            const int in = input.pipe ? pipe_ends[0] : ::open(in_path.c_str(), O_RDONLY);
            const int out = ::open((root / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int err = ::open((root / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            // Only the three standard streams, whatever the test runner left open (ctest does).
            ::close_range(STDERR_FILENO + 1, ~0U, 0);
            if (without_proc && !hide_proc())
                ::_exit(126);
            if (user != 0 && (::setgid(user) != 0 || ::setuid(user) != 0))
                ::_exit(127);
            if (umask_in_child >= 0)
                ::umask(static_cast<mode_t>(umask_in_child));
            for (const auto& [name, value] : environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            // Whatever the test program was started with (nohup, a script's background job).
            for (const int signal : { SIGINT, SIGTERM, SIGHUP })
                ::signal(signal, signal == ignored_in_child ? SIG_IGN : SIG_DFL);
            if (file_size_limit != 0) {
                const rlimit limit { file_size_limit, file_size_limit };
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (open_files_limit != 0) {
                const rlimit limit { open_files_limit, open_files_limit };
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
            exec_cli(arguments);
        }
        if (input.pipe)
            ::close(pipe_ends[0]);
        return { child, pipe_ends[1] };
    }

    static bool feed(const Started& started, std::string_view data) { return feed_pipe(started.feed, data); }

    ProcessRun finish(Started& started) {
        if (started.feed >= 0)
            ::close(std::exchange(started.feed, -1));
        ProcessRun result;
        if (started.pid < 0)
            return result;
        result.status = wait_with_deadline(started.pid);
        hung = hung || result.status == -1;
        result.out = read_text(root / "stdout");
        result.err = read_text(root / "stderr");
        return result;
    }

    ProcessRun run(std::vector<std::string> arguments, const Input& input = {}, uid_t user = 0) {
        auto started = start(std::move(arguments), input, user);
        if (input.pipe)
            feed(started, input.text); // the child's output goes to files, so it never stalls
        return finish(started);
    }

    fs::path work(std::string_view name) const { return root / "work" / name; }

    // The names and contents of the files in root/work.
    std::map<std::string, std::string> work_files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(root / "work"))
            files[entry.path().filename().string()] = fs::is_regular_file(entry) ? read_text(entry.path()) : "";
        return files;
    }

    // Preloads the library at `path` into the vaultrix-cli started next.
    void preload(const char* path) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        environment["LD_PRELOAD"] = path;
        environment["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    }

    // In the child: an empty /proc in a mount namespace of its own (root, or a user namespace).
    static bool hide_proc() {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::mount("tmpfs", "/proc", "tmpfs", 0, "size=64k") == 0;
    }

    fs::path root;
    bool hung = false;
    int ignored_in_child = 0; // a signal the started vaultrix-cli ignores from its start
    rlim_t file_size_limit = 0; // the started vaultrix-cli's RLIMIT_FSIZE in bytes, when not 0
    rlim_t open_files_limit = 0; // its RLIMIT_NOFILE, when not 0
    int umask_in_child = -1; // its umask, when not -1
    bool without_proc = false; // it runs with an empty /proc (needs root)
    std::map<std::string, std::string> environment; // set in its environment
};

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
        EXPECT_EQ(decrypt_data(sealed, bytes_of("pw"), 1), read_bytes(work(name))) << name;
    }
}

TEST_F(CliProcess, PasswordFileRc4AndOutputFolderRoundTrip) {
    fs::create_directory(root / "out");
    write_text(root / "pw.txt", "中文密码\n");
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
    write_text(work("sealed"), text_of(encrypt_data(bytes_of("data"), bytes_of("right"), 1)));
    const auto wrong = run({ "decrypt", "--password-stdin", "sealed" }, { "wrong\n" });
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "sealed: not decrypted: wrong password, or not a file of this tool\n");
    const auto unusable = run({ "encrypt", "--password-stdin", "plain.txt" }, { "ÿ\n" });
    EXPECT_EQ(unusable.status, 1);
    const auto missing_file = run({ "encrypt", "--password-file", "absent", "plain.txt" });
    EXPECT_EQ(missing_file.status, 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "work"), fs::directory_iterator()), 3);

    const auto right = run({ "decrypt", "--password-stdin", "sealed" }, { "right" });
    EXPECT_EQ(right.status, 0) << right.err;
    EXPECT_EQ(read_bytes(work("解密过的sealed")), bytes_of("data"));
}

// A password input that ends before its first byte, never ends, or holds a NUL byte is no
// password: the call fails at once and writes nothing. An empty line is the empty password.
TEST_F(CliProcess, PasswordInputThatNeverCameIsNoPassword) {
    write_text(root / "empty", "");
    write_text(root / "long", std::string(1 << 20, 'y'));
    struct Case {
        std::vector<std::string> options;
        Input input;
        std::string message;
    };
    const Case cases[] = {
        { { "--password-stdin" }, { "" }, "vaultrix-cli: no password: standard input ended before its first byte\n" },
        { { "--password-stdin" }, { "", "", true }, "standard input ended before its first byte" },
        { { "--password-file", (root / "empty").string() }, {}, "ended before its first byte" },
        { { "--password-stdin" }, { "", "/dev/zero" }, "holds a NUL byte" },
        { { "--password-stdin" }, { "", (root / "long").string() }, "is longer than 4096 bytes" },
        { { "--password-stdin" }, { std::string("pw\0rd\n", 6) }, "holds a NUL byte" },
        { { "--password-file", (root / "absent").string() }, {}, "absent': No such file or directory" },
        { { "--password-file", root.string() }, {}, "cannot read the password from the file '" + root.string() + "': Is a directory" },
    };
    for (const auto& c : cases) {
        auto arguments = c.options;
        arguments.insert(arguments.begin(), "encrypt");
        arguments.push_back("plain.txt");
        const auto result = run(arguments, c.input);
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(work("加密过的plain.txt"))) << c.message;
    }

    const auto empty_line = run({ "encrypt", "--algorithm", "rc4", "--password-stdin", "plain.txt" }, { "\n" });
    ASSERT_EQ(empty_line.status, 0) << empty_line.err;
    EXPECT_EQ(decrypt_data(read_bytes(work("加密过的plain.txt")), {}, 2), read_bytes(work("plain.txt")));
}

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
            decrypt_data(read_bytes(work("加密过的plain.txt")), bytes_of("pw"), 1), read_bytes(work("plain.txt")));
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
        { { "-o", "plain.txt/out" }, "plain.txt: not encrypted: the output folder 'plain.txt' does not exist\n" },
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
    for (const auto& entry : fs::recursive_directory_iterator(root / "work"))
        if (fs::is_regular_file(entry))
            before[entry.path().string()] = read_text(entry.path());
    for (const auto& options : cases) {
        auto arguments = options;
        arguments.insert(arguments.begin(), { "encrypt", "--password-stdin" });
        const auto result = run(arguments, { "pw\n" });
        EXPECT_EQ(result.status, 1) << options.back();
        EXPECT_NE(result.err.find("; nothing was written\n"), std::string::npos) << result.err;
        std::map<std::string, std::string> after;
        for (const auto& entry : fs::recursive_directory_iterator(root / "work"))
            if (fs::is_regular_file(entry))
                after[entry.path().string()] = read_text(entry.path());
        EXPECT_EQ(after, before) << options.back();
    }
    const auto pair
        = run({ "encrypt", "--password-stdin", "--output-folder", "c", "s1/r.txt", "s2/r.txt" }, { "pw\n" });
    EXPECT_EQ(pair.err,
        "vaultrix-cli: 's1/r.txt' and 's2/r.txt' would both be written to 'c/加密过的r.txt'; "
        "nothing was written\n");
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

// A file that opens as a DES container under the password is no RC4 file, however likely that
// is by chance (once in 2^29): decrypting it by RC4 is refused unless --no-des-check is given.
TEST_F(CliProcess, DesContainerIsNotDecryptedAsRc4) {
    const auto plain = read_bytes(work("报告 Отчёт.bin"));
    const auto sealed = encrypt_data(plain, bytes_of("pw"), 1);
    write_text(work("sealed"), text_of(sealed));
    const auto refused = run({ "decrypt", "--algorithm", "rc4", "--password-stdin", "sealed" }, { "pw\n" });
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
        "sealed: not decrypted: it opens as a DES container under this password; "
        "decrypt it with --algorithm des, or give --no-des-check\n");
    EXPECT_FALSE(fs::exists(work("解密过的sealed")));

    // Under another password it is no container: RC4 goes ahead.
    const auto other = run({ "decrypt", "--algorithm", "rc4", "--password-stdin", "sealed" }, { "other\n" });
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(read_bytes(work("解密过的sealed")), decrypt_data(sealed, bytes_of("other"), 2));

    const auto forced
        = run({ "decrypt", "--algorithm", "rc4", "--no-des-check", "-f", "--password-stdin", "sealed" }, { "pw\n" });
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read_bytes(work("解密过的sealed")), decrypt_data(sealed, bytes_of("pw"), 2));
}

// Reads what the terminal shows until `wanted` appears, the child closes it, or 5 s pass.
void read_until(int terminal, std::string_view wanted, std::string& seen) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (seen.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready { terminal, POLLIN, 0 };
        if (::poll(&ready, 1, 50) <= 0)
            continue;
        char buffer[256];
        const auto got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break;
        seen.append(buffer, static_cast<std::size_t>(got));
    }
}

// vaultrix-cli on a fresh pseudo terminal. The child that holds the terminal stays as a small
// shell, and vaultrix-cli runs in a process group of its own in the foreground, so a stop
// signal stops it (the kernel drops stop signals for a group with no parent in its session).
class TerminalSession {
public:
    // `input`, when given, becomes vaultrix-cli's standard input in place of the terminal;
    // `ignored`, when given, is a signal vaultrix-cli is started ignoring (nohup, say).
    TerminalSession(const fs::path& folder, std::vector<std::string> arguments, int input = -1, int ignored = 0) {
        int report[2];
        if (::pipe(report) != 0)
            return;
        shell_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (shell_ == 0) {
            ::close(report[0]);
            ::signal(SIGTTOU, SIG_IGN);
            const pid_t cli = ::fork();
            if (cli == 0) {
                ::setpgid(0, 0);
                ::tcsetpgrp(STDIN_FILENO, ::getpid());
                ::signal(SIGTTOU, SIG_DFL);
                for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGTSTP })
                    ::signal(signal, signal == ignored ? SIG_IGN : SIG_DFL);
                if (input >= 0)
                    ::dup2(input, STDIN_FILENO);
                if (::chdir(folder.c_str()) != 0)
                    ::_exit(127);
                exec_cli(arguments);
            }
            ::setpgid(cli, cli);
            ::tcsetpgrp(STDIN_FILENO, cli);
            if (::write(report[1], &cli, sizeof cli) != sizeof cli)
                ::_exit(127);
            ::close_range(3, ~0U, 0); // no pipe end of the test stays open here
            int raw = 0;
            while (::waitpid(cli, &raw, 0) < 0 && errno == EINTR) { }
            ::_exit(shell_status(raw));
        }
        ::close(report[1]);
        if (::read(report[0], &cli_, sizeof cli_) != sizeof cli_)
            cli_ = -1;
        ::close(report[0]);
    }
    ~TerminalSession() {
        if (shell_ > 0 && status_ == -2) {
            ::kill(cli_, SIGKILL);
            ::kill(shell_, SIGKILL);
            ::waitpid(shell_, nullptr, 0);
        }
        if (terminal_ >= 0)
            ::close(terminal_);
    }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    void wait_for(std::string_view text) { read_until(terminal_, text, shown_); }
    void type(std::string_view text) {
        if (::write(terminal_, text.data(), text.size()) < 0)
            ADD_FAILURE() << "cannot type on the terminal";
    }
    bool echo() const {
        termios attributes {};
        ::tcgetattr(terminal_, &attributes);
        return (attributes.c_lflag & ECHO) != 0;
    }
    // Whether vaultrix-cli is stopped (state T in /proc), waiting up to 5 s for `stopped`.
    bool reaches_stopped(bool stopped) const {
        for (int i = 0; i < 500; ++i) {
            const auto stat = read_text("/proc/" + std::to_string(cli_) + "/stat");
            const auto state = stat.find(") ");
            if (state != std::string::npos && (stat[state + 2] == 'T') == stopped)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    bool echo_becomes(bool wanted) const {
        for (int i = 0; i < 500 && echo() != wanted; ++i)
            std::this_thread::sleep_for(10ms);
        return echo() == wanted;
    }
    pid_t cli() const { return cli_; }
    // Reads the rest of what the terminal shows and the status, within the deadline.
    int finish() {
        read_until(terminal_, "\x04", shown_);
        status_ = wait_with_deadline(shell_);
        if (status_ == -1)
            ::kill(cli_, SIGKILL); // the shell was killed; its child must not outlive the test
        return status_;
    }
    const std::string& shown() const { return shown_; }

private:
    int terminal_ = -1;
    pid_t shell_ = -1;
    pid_t cli_ = -1;
    int status_ = -2;
    std::string shown_;
};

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
        decrypt_data(read_bytes(work("加密过的plain.txt")), bytes_of("s3cret"), 1), read_bytes(work("plain.txt")));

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
        if (keys)
            session.type(keys);
        else
            ::kill(session.cli(), signal);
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
        TerminalSession session(root / "work", { "decrypt", "--algorithm", "rc4", "plain.txt" }, -1, signal);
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
            read_bytes(work("解密过的plain.txt")), decrypt_data(read_bytes(work("plain.txt")), bytes_of("s3cret"), 2))
            << signal;
    }
}

// Ctrl-Z at the prompt stops the program with echo on; continued, echo is off again and the
// prompt takes the password typed then.
TEST_F(CliProcess, StopAtThePromptTurnsEchoOnUntilContinued) {
    TerminalSession session(root / "work", { "decrypt", "--algorithm", "rc4", "plain.txt" });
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
        read_bytes(work("解密过的plain.txt")), decrypt_data(read_bytes(work("plain.txt")), bytes_of("s3cret"), 2));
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

// Runs `script` by sh in `folder` on a fresh pseudo terminal, whose controller end goes to
// `terminal`; returns the shell's process id.
pid_t shell_on_a_terminal(const fs::path& folder, const std::string& script, int& terminal) {
    const pid_t shell = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (shell == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return shell;
}

// The README's pipe to a program that also asks on the terminal, run as typed on a pseudo
// terminal: this program asks first and gives the terminal back, echo restored, before the
// first byte goes down the pipe; the program after the pipe asks once its input starts, as a
// converter does, and gets its own line. No progress line is drawn over its prompt, and the
// terminal ends as it began.
TEST_F(CliProcess, PipeToAProgramThatAlsoAsksOnTheTerminal) {
    const auto plain = sample_text(3 << 20, 11); // more than a pipe holds, so the job waits on the prompt below
    write_text(work("plain"), plain);
    write_text(work("old.bin"), text_of(encrypt_data(bytes_of(plain), bytes_of("old secret"), 1)));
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
    const auto type = [&](std::string_view text) { EXPECT_EQ(::write(terminal, text.data(), text.size()), static_cast<ssize_t>(text.size())); };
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

// --progress asks for the progress line while the output goes down a pipe; the program after
// it here holds the job up until the line has shown.
TEST_F(CliProcess, ProgressIntoAPipeWhenAskedFor) {
    write_text(work("old.bin"), text_of(encrypt_data(bytes_of(sample_text(3 << 20, 12)), bytes_of("pw"), 2)));
    const std::string script = "'" VAULTRIX_CLI_PATH "' decrypt --progress --algorithm rc4 --password-file '"
        + (root / "pw").string() + "' -o - old.bin | { head -c 1 > /dev/null; read line < /dev/tty; cat > /dev/null; }";
    int terminal = -1;
    const pid_t shell = shell_on_a_terminal(root / "work", script, terminal);
    ASSERT_GT(shell, 0);
    std::string shown;
    read_until(terminal, "MB/s", shown);
    EXPECT_NE(shown.find("old.bin: "), std::string::npos) << shown;
    EXPECT_EQ(::write(terminal, "\n", 1), 1);
    read_until(terminal, "\x04", shown);
    EXPECT_EQ(wait_with_deadline(shell), 0) << shown;
    ::close(terminal);
    EXPECT_TRUE(shown.ends_with("\r\x1b[Kold.bin: decrypted to standard output\r\n")) << shown;
}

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

// On a terminal a job that takes a while shows a progress line, cleared before the report
// line; --quiet shows none.
TEST_F(CliProcess, ProgressLineOnATerminalUnlessQuiet) {
    ::signal(SIGPIPE, SIG_IGN);
    for (const bool quiet : { false, true }) {
        int feed[2];
        ASSERT_EQ(::pipe2(feed, O_CLOEXEC), 0);
        std::vector<std::string> arguments { "encrypt", "--algorithm", "rc4", "--password-file", (root / "pw").string(),
            "-f", "-o", "out", "-" };
        if (quiet)
            arguments.insert(arguments.begin() + 1, "--quiet");
        TerminalSession session(root / "work", arguments, feed[0]);
        ::close(feed[0]);
        const std::string piece(1 << 20, 'x');
        EXPECT_TRUE(feed_pipe(feed[1], piece));
        if (!quiet) {
            session.wait_for(" MB/s");
            EXPECT_NE(session.shown().find("standard input: "), std::string::npos) << session.shown();
        } else {
            std::this_thread::sleep_for(1s); // twice the time after which a progress line shows
        }
        ::close(feed[1]);
        EXPECT_EQ(session.finish(), 0) << session.shown();
        if (quiet)
            EXPECT_EQ(session.shown().find("MB/s"), std::string::npos) << session.shown();
        else
            EXPECT_TRUE(session.shown().ends_with("\r\x1b[Kstandard input: encrypted to out\r\n")) << session.shown();
        EXPECT_EQ(read_bytes(work("out")).size(), piece.size());
    }

    // Standard error on a file: no progress line, however long the job takes.
    auto started
        = start({ "encrypt", "--algorithm", "rc4", "--password-file", (root / "pw").string(), "-f", "-o", "out", "-" },
            { "", "", true });
    EXPECT_TRUE(feed(started, std::string(1 << 20, 'x')));
    std::this_thread::sleep_for(1s);
    const auto to_file = finish(started);
    EXPECT_EQ(to_file.status, 0);
    EXPECT_EQ(to_file.err, "standard input: encrypted to out\n");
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

// Every status the help documents is the one the program gives in that case.
TEST_F(CliProcess, ExitStatusesAreTheOnesTheHelpDocuments) {
    const std::set<int> documented = cli::testing::help_exit_statuses();
    EXPECT_EQ(documented, (std::set<int> { 0, 1, 2, 129, 130, 143 }));

    write_text(work("sealed"), text_of(encrypt_data(bytes_of("data"), bytes_of("right"), 1)));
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
    for (const auto& entry : fs::directory_iterator(root / "work"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string> { "plain.txt", "报告 Отчёт.bin", "sealed", "out", "加密过的plain.txt" }));
}

// A signal the program was started ignoring (SIGHUP under nohup) cancels nothing: the job
// streaming from a pipe goes on to its end and writes its whole output.
TEST_F(CliProcess, SignalIgnoredAtStartDoesNotCancel) {
    ignored_in_child = SIGHUP;
    auto started
        = start({ "encrypt", "--algorithm", "rc4", "--password-file", (root / "pw").string(), "-o", "out", "-" },
            { "", "", true });
    const auto chunk = sample_text(1 << 20, 5);
    ASSERT_TRUE(feed(started, chunk)); // returns once the job has read most of it
    ::kill(started.pid, SIGHUP);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(feed(started, chunk));
    const auto result = finish(started);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "standard input: encrypted to out\n");
    EXPECT_EQ(read_text(work("out")), text_of(encrypt_data(bytes_of(chunk + chunk), bytes_of("pw"), 2)));
}

// From a pipe, past the file-size limit (ulimit -f), a job fails with the limit's own reason, not
// a kill by SIGXFSZ: into a file as it writes it, into standard output (a file here) as it writes
// it or, for DES, as its spool grows.
TEST_F(CliProcess, FileSizeLimitFromAPipeIsTheOutputsOwnFailure) {
    file_size_limit = 16 * 1024;
    const auto before = work_files();
    for (const auto* output : { "out", "-" }) {
        for (const auto* algorithm : { "des", "rc4" }) {
            const auto result = run(
                { "encrypt", "--algorithm", algorithm, "--password-file", (root / "pw").string(), "-o", output, "-" },
                { sample_text(64 * 1024, 7), "", true });
            EXPECT_EQ(result.status, 1) << output << " " << algorithm << ": " << result.err;
            EXPECT_NE(result.err.find("standard input: not encrypted: the output file would exceed the largest file "
                                      "size allowed"),
                std::string::npos)
                << output << " " << algorithm << ": " << result.err;
            EXPECT_EQ(work_files(), before);
        }
    }
}

// DES encryption from a pipe into a file writes the container as the plaintext comes, its first
// block last, with no spool: it works with no $TMPDIR, and the file gets the mode of every job
// from a pipe (0666 less the umask). Only into standard output does it need the spool.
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
            = text_of(encrypt_data(bytes_of(data), bytes_of("pw"), std::string_view(algorithm) == "des" ? 1 : 2));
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
    EXPECT_EQ(streamed.status, 1);
    EXPECT_NE(streamed.err.find("standard input: not encrypted: writing the output file failed"), std::string::npos)
        << streamed.err;
    if (old_tmpdir)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// Where the file system has no unnamed files, a job blocked on a pipe that never delivers holds
// a named hidden file; the signal that ends the wait removes it, as it does for the window.
TEST_F(CliProcess, SignalThatEndsTheWaitRemovesTheHiddenOutput) {
    const auto before = work_files();
    const std::string asan_options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    ::setenv("LD_PRELOAD", VAULTRIX_NO_UNNAMED_FILES_PATH, 1);
    ::setenv("ASAN_OPTIONS", (asan_options + ":verify_asan_link_order=0").c_str(), 1);
    auto started
        = start({ "decrypt", "--algorithm", "rc4", "--password-file", (root / "pw").string(), "-o", "out", "-" },
            { "", "", true });
    ::unsetenv("LD_PRELOAD");
    ::setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    ASSERT_TRUE(feed(started, "a few bytes, and then nothing"));
    const auto hidden_file_shown = [&] {
        for (int i = 0; i < 300; ++i) {
            for (const auto& [name, contents] : work_files())
                if (name.starts_with(".vaultrix-"))
                    return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    EXPECT_TRUE(hidden_file_shown()) << "the job made no named hidden file";
    wait_until_reading_a_pipe(started.pid);

    ::kill(started.pid, SIGINT); // the job, blocked reading, cannot stop
    std::this_thread::sleep_for(100ms);
    ::kill(started.pid, SIGINT); // ends the wait
    const int status = wait_with_deadline(started.pid);
    ::close(std::exchange(started.feed, -1));
    EXPECT_EQ(status, 128 + SIGINT);
    EXPECT_NE(read_text(root / "stderr").find("a job did not stop in time"), std::string::npos)
        << read_text(root / "stderr");
    EXPECT_EQ(work_files(), before);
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
            EXPECT_EQ(decrypt_data(read_bytes(work("o/加密过的" + name)), bytes_of("pw"), 1), read_bytes(work(name)))
                << name;
        }
    }
}

mode_t mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

std::vector<std::string> hidden_files(const fs::path& folder) {
    std::vector<std::string> hidden;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".vaultrix-"))
            hidden.push_back(entry.path().filename().string());
    return hidden;
}

// A character device or FIFO named by -o is written into as a shell's `>` would, with or without
// --force, and stays what it was; /dev/stdout and /dev/fd/1 are standard output. A socket named
// by -o, or anything but a regular file at a name made from the source's, is refused with its
// own reason. As root the device is a node of the test's own, never the system's /dev/null.
TEST_F(CliProcess, DevicesAndFifosNamedByOutputAreWrittenInto) {
    const auto password = root / "pw";
    const auto encrypted = text_of(encrypt_data(read_bytes(work("plain.txt")), bytes_of("pw"), 2));
    const auto encrypt = [&](const std::string& output, bool force) {
        std::vector<std::string> arguments { "encrypt", "--algorithm", "rc4", "--password-file", password.string(), "-o",
            output, "plain.txt" };
        if (force)
            arguments.insert(arguments.begin() + 1, "-f");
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
        struct stat status {};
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
        EXPECT_EQ(reader.take(), text_of(encrypt_data(read_bytes(work("plain.txt")), bytes_of("pw"), 1)));
    }

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", work("socket").c_str());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(socket);
    const auto into_socket = encrypt("socket", true);
    EXPECT_EQ(into_socket.status, 1);
    EXPECT_EQ(into_socket.err, "plain.txt: not encrypted: the output is a device, FIFO or socket, not a regular file\n");

    // Folder mode: a FIFO at the output's name is refused, not opened (no reader would come).
    fs::create_directory(work("o"));
    ASSERT_EQ(::mkfifo(work("o/加密过的plain.txt").c_str(), 0600), 0);
    for (const bool force : { false, true }) {
        std::vector<std::string> arguments { "encrypt", "--password-file", password.string(), "--output-folder", "o",
            "plain.txt" };
        if (force)
            arguments.insert(arguments.begin() + 1, "-f");
        const auto refused = run(arguments);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "plain.txt: not encrypted: the output is a device, FIFO or socket, not a regular file\n");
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

// On a file system without permission bits fchmod fails (ENOSYS under FUSE, EPERM for vfat);
// the job still succeeds, and the file keeps the mode it was made with.
TEST_F(CliProcess, AFileSystemWithoutModesIsNoFailure) {
    preload(VAULTRIX_SYSTEM_FAULTS_PATH);
    for (const int error : { ENOSYS, EPERM, EOPNOTSUPP }) {
        SCOPED_TRACE(error);
        environment["VAULTRIX_FAULT_FCHMOD"] = std::to_string(error);
        fs::remove(work("out"));
        const auto result = run({ "encrypt", "--password-file", (root / "pw").string(), "-o", "out", "plain.txt" });
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(decrypt_data(read_bytes(work("out")), bytes_of("pw"), 1), read_bytes(work("plain.txt")));
        EXPECT_EQ(mode_of(work("out")), 0600u);
    }
}

// Without /proc the umask still holds, and a user whose kernel refuses AT_EMPTY_PATH (before
// 6.10) still gets the output: the job takes the named temporary file from the start.
TEST_F(CliProcess, WithoutProcTheUmaskHoldsAndTheOutputIsPlaced) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "hiding /proc needs root";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers read their options and the process's threads from /proc";
#endif
    without_proc = true;
    ASSERT_EQ(::chmod(work("plain.txt").c_str(), 0644), 0);
    for (const auto& [mask, expected] : { std::pair { 077, 0600u }, std::pair { 027, 0640u }, std::pair { 022, 0644u } }) {
        SCOPED_TRACE(mask);
        umask_in_child = mask;
        fs::remove(work("out"));
        const auto result = run({ "encrypt", "--password-file", (root / "pw").string(), "-o", "out", "plain.txt" });
        ASSERT_NE(result.status, 126) << "no mount namespace";
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(mode_of(work("out")), expected);
    }

    constexpr uid_t nobody = 65534;
    umask_in_child = 022;
    preload(VAULTRIX_SYSTEM_FAULTS_PATH);
    environment["VAULTRIX_FAULT_OLD_LINKAT"] = "1";
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((root / "pw").c_str(), 0644), 0);
    fs::remove(work("out"));
    ASSERT_EQ(::chown(work("").c_str(), nobody, nobody), 0);
    for (const bool existing : { false, true }) {
        SCOPED_TRACE(existing ? "over an existing output" : "a new output");
        const auto result
            = run({ "encrypt", "-f", "--password-file", (root / "pw").string(), "-o", "out", "plain.txt" }, {}, nobody);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(decrypt_data(read_bytes(work("out")), bytes_of("pw"), 1), read_bytes(work("plain.txt")));
        EXPECT_EQ(hidden_files(root / "work"), std::vector<std::string> {});
    }
}

// However few descriptors the process may open, the call ends: with its output, or with exit
// status 1 and a line that says so, and nothing written.
TEST_F(CliProcess, TooFewOpenFilesIsAClearFailure) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' checks need descriptors of their own (a pipe to test memory)";
#endif
    int failed = 0;
    for (rlim_t limit = 4; limit <= 10; ++limit) {
        SCOPED_TRACE(limit);
        open_files_limit = limit;
        fs::remove(work("out"));
        const auto result = run({ "encrypt", "--password-file", (root / "pw").string(), "-o", "out", "plain.txt" });
        ASSERT_NE(result.status, -1);
        if (result.status == 0) {
            EXPECT_EQ(decrypt_data(read_bytes(work("out")), bytes_of("pw"), 1), read_bytes(work("plain.txt")));
            continue;
        }
        ++failed;
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "plain.txt: not encrypted: too many open files (see ulimit -n)\n");
        EXPECT_FALSE(fs::exists(work("out")));
    }
    EXPECT_GE(failed, 1) << "four descriptors are too few for a job";
}

} // namespace
} // namespace vaultrix

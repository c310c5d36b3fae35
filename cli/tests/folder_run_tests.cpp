// vaultrix-cli over folders, run as a process: -r into a mirrored tree and in place, re-runs that
// skip what is done and finish after a kill, --files0-from, --restore-names, and the input that
// is refused or reported (an unreadable folder, an output folder that is a file, a name too long
// once the prefix is added, two sources for one output, options that do not go together).
#include "cipher/password_cipher.h"
#include "test_support/files.h"
#include "test_support/test_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vaultrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::read_bytes;
using test_support::read_text;
using test_support::sample_data;
using test_support::write_bytes;
using test_support::write_text;

// Starts the built program as a child process on a small tree in a test folder and judges it by
// its exit status, its standard error and the files it leaves. The fixture writes the tree; start
// launches the program, finish waits for it and collects the result, and cli does both.
// encrypt_tree and decrypted are shortcuts on top of cli. The calls share files in the test
// folder, among them the ones used as standard input and standard error, so a run has to be
// finished before the next one starts.
const std::string gbk_name = "\xb1\xa8\xb8\xe6.txt"; // 报告.txt in GBK bytes

struct CliRun {
    int status = -1; // as a shell shows it; -1 when killed at the deadline
    std::string err;
};

class FolderRun : public test_support::TestFolder {
protected:
    // The tree holds five files, and the "5 encrypted" in the tests counts them: a file added here
    // changes those sums. Two files are called x.txt at different depths, so outputs that lost
    // their folders would collide, and one name is not valid UTF-8.
    void SetUp() override {
        TestFolder::SetUp();
        write_text(root / "pw", "pw\n");
        fs::create_directories(root / "src/a/b/c");
        write_text(root / "src/top.txt", "top");
        write_text(root / "src/a/x.txt", "one");
        write_text(root / "src/a/b/x.txt", "two");
        write_bytes(root / "src/a/b/c/data.bin", sample_data(300000));
        write_text(root / "src/a" / gbk_name, "gbk");
    }

    // vaultrix-cli with `arguments` in `root`, standard input from `input`, as `user` when not
    // 0; waits with a deadline.
    pid_t start(const std::vector<std::string>& arguments, const std::string& input = {}, uid_t user = 0) {
        // Written before the fork, so the child finds it complete. By default it is empty: a
        // program that reads its standard input gets the end of the file at once instead of
        // waiting.
        write_text(root / "stdin", input);
        const pid_t child = ::fork();
        if (child == 0) {
            const int in = ::open((root / "stdin").c_str(), O_RDONLY);
            // Opened while the child still has the test's own user, so another user needs no right
            // to create it. Truncating it keeps the messages of an earlier run out of this one's.
            const int err = ::open((root / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            ::dup2(in, STDIN_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::setsid();
            // The order matters: the group has to change before the user, since a process that has
            // given up root may no longer set its group. If a step fails the child ends with 127,
            // the status that a failed exec gives as well.
            if (::chdir(root.c_str()) != 0 || (user != 0 && (::setgid(user) != 0 || ::setuid(user) != 0))) {
                ::_exit(127);
            }
            std::vector<char*> argv { const_cast<char*>(VAULTRIX_CLI_PATH) };
            // execv wants pointers to writable characters, which the const arguments do not offer.
            // argv points into these copies, so they must stay unchanged until the call.
            std::vector<std::string> copies = arguments;
            for (auto& argument : copies) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            ::execv(VAULTRIX_CLI_PATH, argv.data());
            ::_exit(127);
        }
        return child;
    }
    // Polls without blocking, so that a program that hangs cannot hang the test too. At the
    // deadline the child is killed and then waited for, which leaves no zombie, and the run comes
    // back with status -1 and no error text.
    CliRun finish(pid_t child, std::chrono::seconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int raw = 0;
        CliRun run;
        while (::waitpid(child, &raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &raw, 0);
                // Records the failure without leaving the function; gtest's fatal checks cannot be
                // used in a function that returns a value.
                ADD_FAILURE() << "vaultrix-cli did not end in time";
                return run;
            }
            std::this_thread::sleep_for(2ms);
        }
        // A death by signal becomes 128 plus the signal's number, so SIGKILL (9) gives 137 and
        // cannot be mistaken for an ordinary exit status of the program.
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        run.err = read_text(root / "stderr");
        return run;
    }
    CliRun cli(const std::vector<std::string>& arguments, const std::string& input = {}, uid_t user = 0) {
        return finish(start(arguments, input, user));
    }
    // The caller's options and sources come after the fixed ones. Without --algorithm among them
    // the files are made with the default cipher, which is what decrypted expects.
    CliRun encrypt_tree(std::vector<std::string> more = {}) {
        std::vector<std::string> arguments { "encrypt", "-r", "--password-file", "pw" };
        arguments.insert(arguments.end(), more.begin(), more.end());
        return cli(arguments);
    }
    // The plaintext of an encrypted file, through a job of its own.
    std::string decrypted(const fs::path& file) {
        // The -f is needed because each call writes the same plain.out. No algorithm is named, so
        // this works for files made with the default one, not for those of an RC4 run.
        const auto run = cli({ "decrypt", "-q", "-f", "--password-file", "pw", "-o", "plain.out", file.string() });
        EXPECT_EQ(run.status, 0) << run.err;
        return read_text(root / "plain.out");
    }
};

TEST_F(FolderRun, MirrorsTheTreeAndEncryptsEachFileAsAlone) {
    fs::create_directories(root / "src/e");
    fs::create_symlink("../top.txt", root / "src/a/link.txt");
    // Opening a FIFO to read waits for a writer, and there is none: a run that tried it would hang
    // until the deadline. It is alone in its folder, so nothing else there can be encrypted.
    ASSERT_EQ(::mkfifo((root / "src/e/pipe").c_str(), 0600), 0);
    write_text(root / "src/a/.vaultrix-0123456789abcdef.tmp", "left by a killed job");
    write_text(root / "src/a/加密过的old.txt", "an earlier output");

    const auto run = encrypt_tree({ "--output-folder", "out", "src" });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("src/a/link.txt: skipped: a link\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("src/e/pipe: skipped: a FIFO\n"), std::string::npos) << run.err;
    // The link and the FIFO are named above but are not in these sums. The leftover temporary file
    // and the file that already has the prefix are not counted either: "skipped" here means only
    // sources whose output exists.
    EXPECT_TRUE(run.err.ends_with("5 encrypted, 0 skipped (output exists), 0 failed\n")) << run.err;
    for (const auto& [output, source] : std::vector<std::pair<std::string, std::string>> {
             { "out/加密过的top.txt", "src/top.txt" },
             { "out/a/加密过的x.txt", "src/a/x.txt" },
             { "out/a/b/加密过的x.txt", "src/a/b/x.txt" },
             { "out/a/b/c/加密过的data.bin", "src/a/b/c/data.bin" },
             { "out/a/加密过的" + gbk_name, "src/a/" + gbk_name },
         }) {
        EXPECT_EQ(decrypted(root / output), read_text(root / source)) << output;
    }
    // The full listing shows what must be missing as well: no copy of the link, the temporary file
    // or the earlier output.
    EXPECT_EQ(test_support::folder_entries(root / "out/a"),
        (std::vector<std::string> { "b", "加密过的x.txt", "加密过的" + gbk_name }));
    EXPECT_FALSE(fs::exists(root / "out/e/加密过的pipe"));

    // The same bytes as a job on the file alone (RC4 to compare the stream itself).
    ASSERT_EQ(encrypt_tree({ "--algorithm", "rc4", "--output-folder", "rc4", "src" }).status, 0);
    ASSERT_EQ(
        cli({ "encrypt", "--algorithm", "rc4", "--password-file", "pw", "-o", "alone", "src/a/b/c/data.bin" }).status,
        0);
    // Equal bytes, although one output was made by a folder run and the other under a free name
    // with -o: neither path nor mode leaves a trace in the file.
    EXPECT_EQ(read_bytes(root / "rc4/a/b/c/加密过的data.bin"), read_bytes(root / "alone"));
}

TEST_F(FolderRun, ReRunsSkipWhatIsDoneAndInPlaceNeverEncryptAnOutputAgain) {
    ASSERT_EQ(encrypt_tree({ "src" }).status, 0);
    write_text(root / "src/a/new.txt", "new");
    const auto again = encrypt_tree({ "src" });
    ASSERT_EQ(again.status, 0) << again.err;
    // The complete text is compared: the five files already done appear only in the sum, and the
    // new one gets the only line of its own.
    EXPECT_EQ(again.err,
        "src/a/new.txt: encrypted to src/a/加密过的new.txt\n"
        "1 encrypted, 5 skipped (output exists), 0 failed\n");
    // In place, the outputs lie among the sources. Their prefix keeps them from being taken as
    // input; otherwise each run would encrypt the results of the one before.
    EXPECT_FALSE(fs::exists(root / "src/a/加密过的加密过的x.txt"));

    // Nothing left to do: no password is asked for (none could be read here), exit 0.
    const auto done = cli({ "encrypt", "-r", "src" });
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.err, "0 encrypted, 6 skipped (output exists), 0 failed\n");
    EXPECT_EQ(cli({ "encrypt", "-r", "-q", "src" }).err, "");

    // -f replaces, as for single files.
    write_text(root / "src/a/加密过的x.txt", "stale");
    const auto forced = encrypt_tree({ "-f", "-q", "src" });
    EXPECT_EQ(forced.status, 0) << forced.err;
    // Getting "one" back shows that the stale text was replaced; without -f the file would have
    // counted as done, whatever it held.
    EXPECT_EQ(decrypted(root / "src/a/加密过的x.txt"), "one");
}

TEST_F(FolderRun, AKilledRunIsFinishedByTheSameCommand) {
    fs::create_directory(root / "big");
    for (int i = 0; i < 6; ++i) {
        // Six files of 24 MiB keep the first run busy long enough to be killed in the middle. The
        // seed differs for each file, so an output with the content of another file would be
        // noticed.
        write_bytes(root / "big" / ("f" + std::to_string(i)), sample_data(24 << 20, static_cast<std::uint32_t>(i)));
    }
    const std::vector<std::string> command { "encrypt", "-r", "-q", "--password-file", "pw", "--output-folder",
        "bigout", "big" };
    const pid_t first = start(command);
    // Waits for the first finished output, for 2000 steps of a millisecond, so that the kill falls
    // between two files or inside one. If the run is already over by then, the checks below hold
    // all the same.
    for (int i = 0; i < 2000 && !fs::exists(root / "bigout/加密过的f0"); ++i) {
        std::this_thread::sleep_for(1ms);
    }
    ::kill(first, SIGKILL);
    // Only collects the killed child, so that it has ended before the second run writes to the
    // same folder; its status does not matter.
    finish(first);
    const auto rest = cli(command);
    ASSERT_EQ(rest.status, 0) << rest.err;
    for (int i = 0; i < 6; ++i) {
        const auto name = "f" + std::to_string(i);
        // There is no -f in the command, so an output that the first run left half written would
        // be skipped as done and show up here as a wrong plaintext.
        EXPECT_EQ(decrypted(root / "bigout" / ("加密过的" + name)), read_text(root / "big" / name)) << name;
    }
    // After the second run no temporary file of either run may remain in the output tree.
    for (const auto& entry : fs::recursive_directory_iterator(root / "bigout")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".vaultrix-")) << entry.path();
    }
}

TEST_F(FolderRun, DecryptsBackWithTheNamesRestored) {
    ASSERT_EQ(encrypt_tree({ "-q", "--output-folder", "out", "src" }).status, 0);
    write_text(root / "out/a/stray.txt", "not an output: left alone without --all");
    const auto run
        = cli({ "decrypt", "-r", "-q", "--restore-names", "--password-file", "pw", "--output-folder", "back", "out" });
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& name :
        { std::string("top.txt"), std::string("a/x.txt"), "a/" + gbk_name, std::string("a/b/c/data.bin") }) {
        // Compared with the original tree under the same relative path, so both the content and
        // the name without its prefix have to be right, also for the name in GBK bytes.
        EXPECT_EQ(read_bytes(root / "back" / name), read_bytes(root / "src" / name)) << name;
    }
    // Both names that the file could have been given are checked, the restored one and the one
    // with the decrypt prefix.
    EXPECT_FALSE(fs::exists(root / "back/a/stray.txt"));
    EXPECT_FALSE(fs::exists(root / "back/a/解密过的stray.txt"));

    // A single file too; an existing name is refused without -f, as always.
    const auto single = cli({ "decrypt", "--restore-names", "--password-file", "pw", "out/a/加密过的x.txt" });
    EXPECT_EQ(single.status, 0) << single.err;
    EXPECT_EQ(read_text(root / "out/a/x.txt"), "one");
    const auto again = cli({ "decrypt", "--restore-names", "--password-file", "pw", "out/a/加密过的x.txt" });
    // The call before has just made out/a/x.txt, so the same command now meets an existing file
    // and must not replace it.
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("exists (--force replaces it)"), std::string::npos) << again.err;
}

TEST_F(FolderRun, TakesNulSeparatedSourcesFromAFileOrStandardInput) {
    // The length is given because the text contains zero bytes: 14 + 12 + 14 = 40, each name
    // counted with its zero. The last name is added as a string, since its bytes are in gbk_name.
    const std::string list
        = std::string("./src/top.txt\0src/a/x.txt\0src/a/b/x.txt\0", 40) + "src/a/" + gbk_name + '\0';
    write_text(root / "list0", list);
    const auto from_file
        = cli({ "encrypt", "--password-file", "pw", "--output-folder", "f0", "--files0-from", "list0" });
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_TRUE(from_file.err.ends_with("4 encrypted, 0 skipped (output exists), 0 failed\n")) << from_file.err;
    // Each name keeps its folders under the output folder: a/x.txt and a/b/x.txt do not meet.
    EXPECT_EQ(decrypted(root / "f0/src/a/b/加密过的x.txt"), "two");
    EXPECT_EQ(decrypted(root / ("f0/src/a/加密过的" + gbk_name)), "gbk");

    // The list on standard input has no zero at its end, and the last name must count all the
    // same. Without an output folder the result goes beside its source.
    const auto from_input = cli({ "encrypt", "-q", "--password-file", "pw", "--files0-from", "-" }, "src/a/x.txt");
    EXPECT_EQ(from_input.status, 0) << from_input.err;
    EXPECT_EQ(decrypted(root / "src/a/加密过的x.txt"), "one");

    // 11 bytes of name and two zeros make 13; the second zero ends a name with no characters. The
    // whole list is refused, although its first name could have been encrypted.
    write_text(root / "holes", std::string("src/top.txt\0\0", 13));
    const auto empty_name = cli({ "encrypt", "--password-file", "pw", "--files0-from", "holes" });
    EXPECT_EQ(empty_name.status, 1);
    EXPECT_NE(empty_name.err.find("holds an empty name; nothing was written"), std::string::npos) << empty_name.err;
}

TEST_F(FolderRun, NamesAnUnreadableFolderAndDoesTheRest) {
    // Root reads a folder whatever its mode says, and only root can start the program as someone
    // else, so the test needs root to set up a real refusal.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "reading past a folder's mode needs another user to test as";
    }
    const uid_t nobody = 65534;
    fs::create_directory(root / "src/locked");
    write_text(root / "src/locked/secret.txt", "s");
    fs::permissions(root / "src/locked", fs::perms(0700));
    // The other user gets access to everything except the locked folder. The test folder itself is
    // opened for writing below, since the program has to create "out" in it.
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        if (!entry.path().string().starts_with((root / "src/locked").string())) {
            fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        }
    }
    fs::permissions(root, fs::perms(0777));
    fs::permissions(root / "src", fs::perms(0755));
    fs::permissions(root / "pw", fs::perms(0644));
    const auto run = cli({ "encrypt", "-r", "--password-file", "pw", "--output-folder", "out", "src" }, {}, nobody);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("src/locked: skipped: cannot be read: Permission denied\n"), std::string::npos) << run.err;
    // The locked folder counts as one failure, whatever it contains, and that alone makes the
    // status 1; all five readable files are still encrypted.
    EXPECT_TRUE(run.err.ends_with("5 encrypted, 0 skipped (output exists), 1 failed\n")) << run.err;
    EXPECT_TRUE(fs::exists(root / "out/a/b/c/加密过的data.bin"));
}

TEST_F(FolderRun, RefusesBeforeThePasswordWhatCannotRun) {
    write_text(root / "file", "not a folder");
    fs::create_directories(root / "other/a");
    // The output mirrors what is below each named folder, without that folder's own name, so
    // src/a/x.txt and other/a/x.txt both lead to out/a/加密过的x.txt.
    write_text(root / "other/a/x.txt", "meets src/a/x.txt in the output folder");
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        // 2 is for a call whose options do not fit together, 1 for one that was understood but
        // cannot be carried out, and 0 for a folder with nothing to do.
        int status;
        std::string says;
    } const cases[] = {
        { "an output folder that is a file", { "encrypt", "-r", "--output-folder", "file", "src" }, 1,
            "vaultrix-cli: the output folder 'file' is not a folder; nothing was written\n" },
        { "two trees for one output", { "encrypt", "-r", "--output-folder", "out", "src", "other" }, 1,
            "vaultrix-cli: 'src/a/x.txt' and 'other/a/x.txt' would both be written to 'out/a/加密过的x.txt'; nothing "
            "was written\n" },
        { "a folder with nothing to decrypt", { "decrypt", "-r", "src" }, 0,
            "vaultrix-cli: no file to decrypt (a folder run decrypts the files whose names start with 加密过的; --all "
            "takes every file)\n0 decrypted, 0 skipped (output exists), 0 failed\n" },
        { "--restore-names on encrypt", { "encrypt", "--restore-names", "src/top.txt" }, 2,
            "--restore-names is for decrypt" },
        { "-o with -r", { "encrypt", "-r", "-o", "x", "src" }, 2, "with -r use --output-folder" },
        { "a list beside sources", { "encrypt", "--files0-from", "list", "src/top.txt" }, 2, "not both" },
        { "a list and the password on standard input", { "encrypt", "--files0-from", "-", "--password-stdin" }, 2,
            "both the list of sources and the password" },
    };
    for (const auto& c : cases) {
        // No password source and no terminal: a call that got as far as the prompt exits 2 with
        // another message.
        const auto run = cli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        // Looks for a part of the output only, because the texts expected for the usage errors are
        // fragments of the message.
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
        // Also holds for the two trees with one output, where "out" was named: the clash must be
        // found before the folder is created.
        EXPECT_FALSE(fs::exists(root / "out")) << c.what;
    }
}

TEST_F(FolderRun, ReportsANameTooLongWithItsPrefixAndGoesOn) {
    // 250 + 12 = 262 bytes, and the usual Linux file systems allow 255 in a name. So the source
    // can be created here while its output cannot.
    const std::string long_name(250, 'n'); // fits; with the 12 bytes of 加密过的 it does not
    write_text(root / "src/a" / long_name, "long");
    const auto run = encrypt_tree({ "--output-folder", "out", "src" });
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(
        run.err.find("src/a/" + long_name + ": not encrypted: the output file name is too long"), std::string::npos)
        << run.err;
    EXPECT_TRUE(run.err.ends_with("5 encrypted, 0 skipped (output exists), 1 failed\n")) << run.err;
    // A file deeper in the tree than the failing one was still encrypted correctly, so the failure
    // did not stop the run.
    EXPECT_EQ(decrypted(root / "out/a/b/c/加密过的data.bin"), read_text(root / "src/a/b/c/data.bin"));
}

} // namespace
} // namespace vaultrix

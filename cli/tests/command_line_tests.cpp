// Parsing the command line, the help text against the parser, and reading the password line.
#include "cli/command_line.h"
#include "cli/job_plan.h"
#include "cli/password_input.h"
#include "cli/progress_line.h"
#include "cli/report_lines.h"
#include "help_sections.h"
#include "jobs/job_messages.h"
#include "test_support/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <regex>
#include <set>
#include <sstream>

#include <unistd.h>

namespace vaultrix::cli {
namespace {

using testing::help_exit_statuses;

CommandLine parse(std::initializer_list<std::string_view> arguments) {
    return parse_command_line(std::span<const std::string_view>(arguments.begin(), arguments.size()));
}

CommandLine parse(const std::vector<std::string>& arguments) {
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    return parse_command_line(views);
}

TEST(CommandLine, ReadsCommandOptionsAndSources) {
    const auto line = parse({ "decrypt", "--algorithm", "rc4", "a.bin", "--output-folder=/out", "--password-file",
        "pw.txt", "--no-des-check", "-qf", "--", "--b.bin", "-c" });
    ASSERT_EQ(line.action, CliAction::run_job) << line.error;
    EXPECT_EQ(line.job.direction, JobDirection::decrypt);
    EXPECT_EQ(line.job.algorithm, rc4_algorithm);
    EXPECT_EQ(line.job.output_folder, "/out");
    EXPECT_EQ(line.job.password_source, PasswordSource::file);
    EXPECT_EQ(line.job.password_file, "pw.txt");
    EXPECT_TRUE(line.job.force);
    EXPECT_TRUE(line.job.quiet);
    EXPECT_FALSE(line.job.des_check);
    EXPECT_EQ(line.job.sources, (std::vector<std::string> { "a.bin", "--b.bin", "-c" }));

    const auto plain = parse({ "encrypt", "x" });
    ASSERT_EQ(plain.action, CliAction::run_job);
    EXPECT_EQ(plain.job.algorithm, des_algorithm); // DES, as the window's DES button
    EXPECT_FALSE(plain.job.output_folder);
    EXPECT_FALSE(plain.job.output);
    EXPECT_FALSE(plain.job.force);
    EXPECT_FALSE(plain.job.quiet);
    EXPECT_TRUE(plain.job.des_check);
    EXPECT_EQ(plain.job.password_source, PasswordSource::terminal);
    EXPECT_FALSE(writes_standard_output(plain.job));

    EXPECT_EQ(parse({ "encrypt", "--algorithm=des", "--password-stdin", "x" }).job.password_source,
        PasswordSource::standard_input);
    EXPECT_EQ(parse({ "--version" }).action, CliAction::show_version);
    EXPECT_EQ(parse({ "-V" }).action, CliAction::show_version);
    EXPECT_EQ(parse({ "encrypt", "x", "--help" }).action, CliAction::show_help);
    EXPECT_EQ(parse({ "-h" }).action, CliAction::show_help);
    EXPECT_EQ(parse({ "encrypt", "--", "--help" }).action, CliAction::run_job); // a file called --help
}

TEST(CommandLine, OutputOptionAndStandardStreams) {
    struct Case {
        std::vector<std::string> arguments;
        std::string output; // "" for none
        bool to_standard_output;
    };
    const Case cases[] = {
        { { "encrypt", "-o", "out.bin", "a" }, "out.bin", false },
        { { "encrypt", "-oout.bin", "a" }, "out.bin", false },
        { { "encrypt", "--output=out.bin", "a" }, "out.bin", false },
        { { "encrypt", "-fo", "out.bin", "a" }, "out.bin", false },
        { { "decrypt", "--output", "-", "a" }, "-", true },
        { { "decrypt", "--password-file", "pw", "-" }, "", true }, // standard input to standard output
        { { "decrypt", "--password-file", "pw", "-o", "plain", "-" }, "plain", false },
    };
    for (const auto& c : cases) {
        const auto line = parse(c.arguments);
        ASSERT_EQ(line.action, CliAction::run_job) << c.arguments[1] << ": " << line.error;
        EXPECT_EQ(line.job.output.value_or(""), c.output) << c.arguments[1];
        EXPECT_EQ(writes_standard_output(line.job), c.to_standard_output) << c.arguments[1];
    }
}

// Without --output-folder, or with an empty one (as an unset shell variable gives), the output
// goes beside its source, as in the window when its output-folder box is empty.
TEST(CommandLine, EmptyOrNoOutputFolderMeansTheSourcesFolder) {
    for (const auto& arguments : { std::vector<std::string> { "encrypt", "in/a.txt" },
             std::vector<std::string> { "encrypt", "--output-folder", "", "in/a.txt" },
             std::vector<std::string> { "encrypt", "--output-folder=", "in/a.txt" } }) {
        const auto line = parse(arguments);
        ASSERT_EQ(line.action, CliAction::run_job) << arguments.size() << ": " << line.error;
        EXPECT_EQ(output_path_for(line.job, "in/a.txt"), "in/加密过的a.txt") << arguments.size();
    }
}

TEST(CommandLine, RejectsWhatItCannotRun) {
    const std::initializer_list<std::string_view> cases[] = {
        {},
        { "scramble", "x" },
        { "encrypt" },
        { "encrypt", "--algorithm", "aes", "x" },
        { "encrypt", "x", "--algorithm" },
        { "encrypt", "x", "-o" },
        { "encrypt", "--password-stdin", "--password-file", "f", "x" },
        { "encrypt", "--password-stdin=yes", "x" },
        { "encrypt", "--force=yes", "x" },
        { "encrypt", "-x", "x" },
        { "encrypt", "-qx", "x" },
        { "encrypt", "--password", "secret", "x" }, // never on the command line
        { "encrypt", "--" },
        { "encrypt", "-o", "out", "a", "b" }, // -o names one output
        { "encrypt", "-o", "out", "--output-folder", "d", "a" },
        { "encrypt", "-o", "", "a" },
        { "encrypt", "--password-file", "pw", "-", "-" },
        { "encrypt", "--password-file", "pw", "-", "a" },
        { "encrypt", "--password-stdin", "-" }, // one standard input for two things
        { "encrypt", "--password-file", "pw", "--output-folder", "d", "-" },
    };
    for (const auto& arguments : cases) {
        const auto line = parse(arguments);
        std::string shown;
        for (const auto argument : arguments) {
            shown.append(argument).append(" ");
        }
        EXPECT_EQ(line.action, CliAction::usage_error) << shown;
        EXPECT_FALSE(line.error.empty()) << shown;
    }
}

// An option before the command is the slip a user of other tools makes: the message shows the
// call with the command first, rather than calling the option an unknown command.
TEST(CommandLine, OptionBeforeTheCommandIsExplained) {
    struct Case {
        std::initializer_list<std::string_view> arguments;
        std::string_view error;
    };
    const Case cases[] = {
        { { "--algorithm", "rc4", "encrypt", "f" },
            "options come after the command (encrypt, decrypt or test): vaultrix-cli encrypt --algorithm rc4 f" },
        { { "-f", "decrypt", "-o", "-", "x" },
            "options come after the command (encrypt, decrypt or test): vaultrix-cli decrypt -f -o - x" },
        { { "--force", "x" }, "unknown command '--force' (encrypt, decrypt or test)" }, // no command anywhere
        { { "scramble", "encrypt" }, "unknown command 'scramble' (encrypt, decrypt or test)" },
    };
    for (const auto& c : cases) {
        const auto line = parse(c.arguments);
        EXPECT_EQ(line.action, CliAction::usage_error) << c.error;
        EXPECT_EQ(line.error, c.error);
    }
}

// An option row of the help: its names and the values it shows ("des|rc4"; FILE and DIR as a name).
struct HelpOption {
    std::vector<std::string> names; // "-o", "--output"
    std::vector<std::string> values; // { "" } when it takes none
    std::string row;
};

std::vector<HelpOption> help_options() {
    std::istringstream help { std::string(help_text()) };
    std::vector<HelpOption> found;
    bool in_options = false;
    // "  -o, --output FILE   text", "      --algorithm des|rc4   text", "      --   text"
    const std::regex option_row(R"(^  (?:(-[A-Za-z]), )?\s*(--[a-z-]*)(?: ([A-Za-z|]+))?\s{2,}\S.*$)");
    for (std::string row; std::getline(help, row);) {
        if (row == "Options:") {
            in_options = true;
            continue;
        }
        if (in_options && row.empty()) {
            break;
        }
        std::smatch match;
        if (!in_options || !std::regex_match(row, match, option_row)) {
            continue;
        }
        HelpOption option;
        option.row = row;
        for (const auto index : { 1, 2 }) {
            if (match[index].matched) {
                option.names.push_back(match[index].str());
            }
        }
        option.values = { "" };
        if (match[3].matched) {
            option.values.clear();
            std::istringstream alternatives(match[3].str());
            for (std::string value; std::getline(alternatives, value, '|');) {
                option.values.push_back(value == "FILE" || value == "DIR" ? "name" : value);
            }
        }
        found.push_back(std::move(option));
    }
    return found;
}

// Every option the help names is one the parser takes, with the value the help shows.
TEST(CommandLine, EveryOptionTheHelpNamesIsAccepted) {
    int named = 0;
    for (const auto& option : help_options()) {
        for (const auto& name : option.names) {
            for (const auto& value : option.values) {
                ++named;
                std::vector<std::string> arguments { "decrypt", name };
                if (!value.empty()) {
                    arguments.push_back(value);
                }
                arguments.push_back("source");
                const auto line = parse(arguments);
                EXPECT_NE(line.action, CliAction::usage_error) << option.row << ": " << line.error;
                if (name == "--") {
                    EXPECT_EQ(line.job.sources, std::vector<std::string> { "source" });
                }
            }
        }
    }
    EXPECT_GE(named, 15) << "the help's option rows were not found";
}

// The manual page and the bash completion name every option of the help, and the manual page
// documents the help's exit statuses.
TEST(CommandLine, ManualPageAndCompletionAgreeWithTheHelp) {
    auto manual = vaultrix::test_support::read_text(VAULTRIX_CLI_SOURCE_DIR "/vaultrix-cli.1");
    ASSERT_FALSE(manual.empty());
    for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;) {
        manual.replace(at, 2, 1, '-'); // roff's escaped hyphen
    }
    const auto completion = vaultrix::test_support::read_text(VAULTRIX_CLI_SOURCE_DIR "/vaultrix-cli.bash-completion");
    ASSERT_FALSE(completion.empty());
    for (const auto& option : help_options()) {
        for (const auto& name : option.names) {
            const std::regex word("(^|[\\s\"'])" + name + "($|[\\s\"',=])");
            EXPECT_TRUE(std::regex_search(manual, word)) << name << " is not in the manual page";
            EXPECT_TRUE(std::regex_search(completion, word)) << name << " is not in the completion";
        }
    }

    std::set<int> manual_statuses;
    const auto section = manual.find(".SH EXIT STATUS");
    ASSERT_NE(section, std::string::npos);
    const auto statuses = manual.substr(section, manual.find(".SH", section + 1) - section);
    const std::regex status_row(R"(\.TP\n\.B (\d+)\n)");
    for (std::sregex_iterator it(statuses.begin(), statuses.end(), status_row), end; it != end; ++it) {
        manual_statuses.insert(std::stoi((*it)[1].str()));
    }
    EXPECT_EQ(manual_statuses, help_exit_statuses());
}

// A file holding `text`, open for reading at its start.
class InputFile {
public:
    explicit InputFile(std::string_view text)
        : file_(std::tmpfile()) {
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fflush(file_);
        ::lseek(fd(), 0, SEEK_SET);
    }
    ~InputFile() { std::fclose(file_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    int fd() const { return ::fileno(file_); }
    off_t position() const { return ::lseek(fd(), 0, SEEK_CUR); }

private:
    std::FILE* file_;
};

// The reader runs in this process: a reader that never returns ends the test program by SIGALRM
// within seconds instead of waiting for the suite's timeout.
class PasswordLine : public ::testing::Test {
protected:
    void SetUp() override { ::alarm(5); }
    void TearDown() override { ::alarm(0); }
};

TEST_F(PasswordLine, EndsAtLineFeedOrCarriageReturnLineFeed) {
    struct Case {
        std::string input;
        std::string password;
        off_t consumed; // no byte after the line feed is taken
    };
    const Case cases[] = {
        { "secret\nnext", "secret", 7 },
        { "secret\r\nnext", "secret", 8 },
        { "secret", "secret", 6 },
        { " two words \n", " two words ", 12 },
        { "\n", "", 1 }, // an empty line is the empty password
        { "\r\n", "", 2 },
        { "a\rb\n", "a\rb", 4 },
        { "abc\r", "abc\r", 4 }, // a CR is a line ending only before LF
        { std::string(max_password_length, 'x') + "\r\nrest", std::string(max_password_length, 'x'),
            static_cast<off_t>(max_password_length + 2) },
    };
    for (const auto& c : cases) {
        const InputFile input(c.input);
        auto line = read_password_line(input.fd());
        ASSERT_TRUE(std::holds_alternative<SecretLine>(line)) << c.input.substr(0, 20);
        EXPECT_EQ(std::get<SecretLine>(line).view(), c.password);
        EXPECT_EQ(input.position(), c.consumed) << c.input.substr(0, 20);
    }
}

TEST_F(PasswordLine, RefusesNoInputOverlongLinesAndNulBytes) {
    struct Case {
        std::string input;
        LineProblem problem;
    };
    const Case cases[] = {
        { "", LineProblem::no_input },
        { std::string(max_password_length + 1, 'x') + "\n", LineProblem::too_long },
        { std::string(max_password_length + 1, 'x') + "\r\n", LineProblem::too_long },
        { std::string(1 << 20, 'y'), LineProblem::too_long },
        { std::string("ab\0c\n", 5), LineProblem::nul_byte },
        { std::string(1 << 20, '\0'), LineProblem::nul_byte },
    };
    for (const auto& c : cases) {
        const InputFile input(c.input);
        const auto line = read_password_line(input.fd());
        ASSERT_TRUE(std::holds_alternative<LineProblem>(line)) << c.input.size();
        EXPECT_EQ(std::get<LineProblem>(line), c.problem) << c.input.size();
        // Reading stops soon after the limit: an endless input is refused, never read to its end.
        EXPECT_LE(input.position(), static_cast<off_t>(max_password_length + 2)) << c.input.size();
    }
    EXPECT_EQ(std::get<LineProblem>(read_password_line(-1)), LineProblem::read_failed);
    EXPECT_EQ(std::get<LineProblem>(read_password_file("/nonexistent/pw")), LineProblem::read_failed);
}

// Each outcome's exact words, both lines of the window's message and the command line's report
// line, in one table; the decrypt texts differ only in their verb.
TEST(JobMessages, EveryOutcomeHasItsExactWindowAndCommandLineText) {
    struct Row {
        JobOutcome outcome;
        std::string_view window; // of the encrypt job
        std::string_view command_line;
    };
    const Row rows[] = {
        { JobOutcome::success, "加密数据成功！", "a.txt: encrypted to out/加密过的a.txt\n" },
        { JobOutcome::source_unreadable, "加密数据失败！\n无法读取源文件。",
            "a.txt: not encrypted: the source file cannot be read\n" },
        { JobOutcome::source_not_a_file, "加密数据失败！\n源文件不是普通文件。",
            "a.txt: not encrypted: the source is not a regular file\n" },
        { JobOutcome::source_changed, "加密数据失败！\n读取期间源文件发生了变化。",
            "a.txt: not encrypted: the source file changed while it was read\n" },
        { JobOutcome::source_too_large, "加密数据失败！\n源文件太大，无法处理。",
            "a.txt: not encrypted: the source file is too large for the file format\n" },
        { JobOutcome::out_of_memory, "加密数据失败！\n内存不足，无法为任务分配缓冲区。",
            "a.txt: not encrypted: not enough memory for the job's buffers\n" },
        { JobOutcome::not_decryptable, "加密数据失败！\n密码错误，或者不是本工具加密的文件。",
            "a.txt: not encrypted: wrong password, or not a file of this tool\n" },
        { JobOutcome::output_folder_missing, "加密数据失败！\n输出文件夹不存在。",
            "a.txt: not encrypted: the output folder does not exist\n" },
        { JobOutcome::output_not_writable, "加密数据失败！\n无法在输出文件夹中写入文件。",
            "a.txt: not encrypted: the output file cannot be written there\n" },
        { JobOutcome::disk_full, "加密数据失败！\n磁盘空间不足。", "a.txt: not encrypted: the disk is full\n" },
        { JobOutcome::write_failed, "加密数据失败！\n写入输出文件失败。",
            "a.txt: not encrypted: writing the output file failed\n" },
        { JobOutcome::cancelled, "加密数据失败！\n已取消，输出文件未改动。",
            "a.txt: not encrypted: cancelled; the output file was left as it was (a stream keeps what was written)\n" },
        { JobOutcome::output_name_too_long, "加密数据失败！\n输出文件名太长，文件系统无法容纳。",
            "a.txt: not encrypted: the output file name is too long for its file system\n" },
        { JobOutcome::output_too_large, "加密数据失败！\n输出文件超过了文件系统或进程允许的最大文件大小。",
            "a.txt: not encrypted: the output file would exceed the largest file size allowed\n" },
        { JobOutcome::source_is_output, "加密数据失败！\n源文件与输出文件是同一个文件。",
            "a.txt: not encrypted: the source file is the output file itself\n" },
        { JobOutcome::des_source_too_large, "加密数据失败！\nDES 最多只能加密 2147483636 字节（2^31 - 12）的文件。",
            "a.txt: not encrypted: DES encrypts at most 2147483636 bytes (2^31 - 12)\n" },
        { JobOutcome::des_file_for_rc4, "加密数据失败！\n这是用此密码加密的 DES 文件，请选择 DES 解密。",
            "a.txt: not encrypted: it opens as a DES container under this password; decrypt it with --algorithm des, "
            "or give --no-des-check\n" },
        { JobOutcome::no_thread, "加密数据失败！\n系统无法为任务启动线程。",
            "a.txt: not encrypted: the system would not start a thread for the job\n" },
        { JobOutcome::unexpected_error, "加密数据失败！\n任务因意外错误而停止，输出文件未改动。",
            "a.txt: not encrypted: the job stopped on an unexpected error\n" },
        { JobOutcome::path_has_nul, "加密数据失败！\n路径中含有空字符，不能用作文件名。",
            "a.txt: not encrypted: a path holds a zero byte, which no file name can hold\n" },
        { JobOutcome::output_not_regular, "加密数据失败！\n输出位置上是设备、管道或套接字，不是普通文件。",
            "a.txt: not encrypted: the output is a device, FIFO or socket, not a regular file\n" },
        { JobOutcome::output_link_refused, "加密数据失败！\n输出是其他用户在共享文件夹中建立的链接，不予跟随。",
            "a.txt: not encrypted: the output is a link that another user made in a shared folder (such as /tmp); it "
            "is not followed\n" },
        { JobOutcome::too_many_open_files, "加密数据失败！\n打开的文件太多。",
            "a.txt: not encrypted: too many open files (see ulimit -n)\n" },
        { JobOutcome::output_appeared, "加密数据失败！\n处理期间出现了同名的输出文件，它未被替换。",
            "a.txt: not encrypted: the output file appeared while the job ran and was left as it is (--force replaces "
            "it)\n" },
        { JobOutcome::output_stream_refused, "加密数据失败！\n输出是其他用户在共享文件夹中建立的管道或设备，不予写入。",
            "a.txt: not encrypted: the output is a FIFO or device that another user made in a shared folder (such as "
            "/tmp); nothing is written into it\n" },
        { JobOutcome::output_link_loop, "加密数据失败！\n输出路径中的符号链接构成了循环。",
            "a.txt: not encrypted: the output's path holds a loop of symbolic links\n" },
        { JobOutcome::spool_unusable, "加密数据失败！\n无法在临时文件夹中建立暂存文件。",
            "a.txt: not encrypted: no temporary file can be made in $TMPDIR (or /tmp) to hold the DES container until "
            "its length is known\n" },
        { JobOutcome::output_descriptor_closed, "加密数据失败！\n输出所指的文件描述符没有打开用于写入。",
            "a.txt: not encrypted: the output names a descriptor that is not open for writing\n" },
        { JobOutcome::content_looks_random,
            "加密数据失败！\n结果看起来是随机数据，不像文件：密码可能错误；未写入任何内容。",
            "a.txt: not encrypted: the result looks like random data, not a file: the password is probably wrong; "
            "nothing was written\n" },
        { JobOutcome::source_incomplete, "加密数据失败！\n文件不完整（或者密码错误）。",
            "a.txt: not encrypted: the file is incomplete (or the password is wrong)\n" },
        { JobOutcome::rc4_file_for_des,
            "加密数据失败！\n密码错误，或者不是本工具加密的文件，或者它是用 RC4 加密的：请选择 RC4 解密。",
            "a.txt: not encrypted: wrong password, or not a file of this tool, or it was encrypted by RC4: give "
            "--algorithm rc4\n" },
    };
    const PlannedJob planned { "a.txt", "out/加密过的a.txt" };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        ASSERT_EQ(static_cast<std::size_t>(row.outcome), i) << "one row per outcome, in the enum's order";
        EXPECT_EQ(job_outcome_message(JobDirection::encrypt, row.outcome), row.window) << i;
        EXPECT_EQ(outcome_line(JobDirection::encrypt, planned, row.outcome), row.command_line) << i;

        auto window = std::string(row.window);
        window.replace(0, std::string_view("加密").size(), "解密");
        EXPECT_EQ(job_outcome_message(JobDirection::decrypt, row.outcome), window) << i;
        auto line = std::string(row.command_line);
        const auto verb = line.find("encrypted");
        line.replace(verb, std::string_view("encrypted").size(), "decrypted");
        EXPECT_EQ(outcome_line(JobDirection::decrypt, planned, row.outcome), line) << i;
    }
    EXPECT_EQ(static_cast<std::size_t>(last_job_outcome) + 1, std::size(rows));
}

TEST(ProgressLine, ShareRateAndTimeLeft) {
    struct Case {
        ProgressFigures figures;
        std::string text;
    };
    const Case cases[] = {
        { { "report.doc", 0, 1, 450'000'000, 1'000'000'000, 4.5 }, "report.doc: 45% 100.0 MB/s 0:06 left" },
        { { "", 12, 1000, 3'000'000, 4'000'000, 0.25 }, "12/1000 files 75% 12.0 MB/s 0:00 left" },
        { { "big", 0, 1, 1'000'000, 7'201'000'000, 1.0 }, "big: 0% 1.0 MB/s 2:00:00 left" },
        { { "standard input", 0, 1, 12'345'678, 0, 2.0 }, "standard input: 12.3 MB 6.2 MB/s" }, // size unknown
        { { "done", 1, 1, 10, 10, 1.0 }, "done: 100% 0.0 MB/s" },
        { { "start", 0, 1, 0, 10, 0.0 }, "start: 0% 0.0 MB/s" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(progress_text(c.figures), c.text);
    }
}

// The help's examples are calls the parser takes as they are printed (after any "&&").
TEST(CommandLine, TheHelpsExamplesAreCallsThatParse) {
    std::istringstream help { std::string(help_text()) };
    int examples = 0;
    bool in_examples = false;
    for (std::string row; std::getline(help, row);) {
        if (row == "Examples:") {
            in_examples = true;
            continue;
        }
        if (!in_examples) {
            continue;
        }
        if (row.empty()) {
            break;
        }
        const auto call = row.find("vaultrix-cli ");
        ASSERT_NE(call, std::string::npos) << row;
        std::istringstream words { row.substr(call + std::string_view("vaultrix-cli ").size()) };
        std::vector<std::string> arguments;
        for (std::string word; words >> word && word != "|";) {
            arguments.push_back(word);
        }
        const auto line = parse(arguments);
        EXPECT_EQ(line.action, CliAction::run_job) << row << ": " << line.error;
        ++examples;
    }
    EXPECT_GE(examples, 2) << "the help's examples were not found";
}

} // namespace
} // namespace vaultrix::cli

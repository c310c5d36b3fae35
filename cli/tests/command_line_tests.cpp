// Parsing the command line and the password line.
#include "cli/command_line.h"
#include "cli/password_input.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace vaultrix::cli {
namespace {

CommandLine parse(std::initializer_list<std::string_view> arguments) {
    return parse_command_line(std::span<const std::string_view>(arguments.begin(), arguments.size()));
}

TEST(CommandLine, ReadsCommandOptionsAndSources) {
    const auto line = parse({ "decrypt", "--algorithm", "rc4", "a.bin", "--output-folder=/out", "--password-file",
        "pw.txt", "--", "--b.bin" });
    ASSERT_EQ(line.action, CliAction::run_job) << line.error;
    EXPECT_EQ(line.job.direction, JobDirection::decrypt);
    EXPECT_EQ(line.job.algorithm, rc4_algorithm);
    EXPECT_EQ(line.job.output_folder, "/out");
    EXPECT_EQ(line.job.password_source, PasswordSource::file);
    EXPECT_EQ(line.job.password_file, "pw.txt");
    EXPECT_EQ(line.job.sources, (std::vector<std::string> { "a.bin", "--b.bin" }));

    const auto plain = parse({ "encrypt", "x" });
    ASSERT_EQ(plain.action, CliAction::run_job);
    EXPECT_EQ(plain.job.algorithm, 1); // DES, as the window's DES button
    EXPECT_FALSE(plain.job.output_folder);
    EXPECT_EQ(plain.job.password_source, PasswordSource::terminal);

    EXPECT_EQ(parse({ "encrypt", "--algorithm=des", "--password-stdin", "x" }).job.password_source,
        PasswordSource::standard_input);
    EXPECT_EQ(parse({ "--version" }).action, CliAction::show_version);
    EXPECT_EQ(parse({ "encrypt", "x", "--help" }).action, CliAction::show_help);
    EXPECT_EQ(parse({ "encrypt", "--", "--help" }).action, CliAction::run_job); // a file called --help
}

TEST(CommandLine, RejectsWhatItCannotRun) {
    const std::initializer_list<std::string_view> cases[] = {
        {},
        { "scramble", "x" },
        { "encrypt" },
        { "encrypt", "--algorithm", "aes", "x" },
        { "encrypt", "x", "--algorithm" },
        { "encrypt", "--password-stdin", "--password-file", "f", "x" },
        { "encrypt", "--password-stdin=yes", "x" },
        { "encrypt", "--password", "secret", "x" }, // never on the command line
        {
            "encrypt",
            "--",
        },
    };
    for (const auto& arguments : cases) {
        const auto line = parse(arguments);
        EXPECT_EQ(line.action, CliAction::usage_error) << (arguments.size() ? *arguments.begin() : "(none)");
        EXPECT_FALSE(line.error.empty());
    }
}

TEST(PasswordLine, DropsTheLineEndingOnly) {
    EXPECT_EQ(first_line("secret\nnext"), "secret");
    EXPECT_EQ(first_line("secret\r\nnext"), "secret");
    EXPECT_EQ(first_line("secret"), "secret");
    EXPECT_EQ(first_line(" two words \n"), " two words ");
    EXPECT_EQ(first_line("\n"), "");
    EXPECT_EQ(first_line(""), "");
    EXPECT_EQ(first_line("a\rb\n"), "a\rb");
}

} // namespace
} // namespace vaultrix::cli

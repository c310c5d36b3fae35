// How the command line reads its options: a short option in a cluster means what it means alone
// (-fV shows the version and replaces nothing, -qh shows the help), and an option's value is
// never read as an option (--password-file -h names the file "-h"), by one rule that every
// option of the table follows, those that take a value and those that answer without a job.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vaultrix::cli {
namespace {

CommandLine parse(const std::vector<std::string_view>& arguments) {
    return parse_command_line(std::span<const std::string_view>(arguments.data(), arguments.size()));
}

TEST(OptionClusters, EachLetterMeansWhatItMeansAlone) {
    const struct {
        std::vector<std::string_view> arguments;
        CliAction action;
    } cases[] = {
        { { "encrypt", "-fV", "a" }, CliAction::show_version }, { { "encrypt", "-qh", "a" }, CliAction::show_help },
        { { "encrypt", "-qfh", "a" }, CliAction::show_help }, { { "decrypt", "-Vq", "a" }, CliAction::show_version },
        { { "-qh" }, CliAction::show_help }, { { "encrypt", "-qf", "a" }, CliAction::run_job },
        { { "encrypt", "--", "-h" }, CliAction::run_job }, // a source named -h
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.arguments[1 % c.arguments.size()]);
        EXPECT_EQ(parse(c.arguments).action, c.action);
    }
}

TEST(OptionClusters, AValueIsNeverReadAsAnOption) {
    const struct {
        std::vector<std::string_view> arguments;
        std::optional<std::string> password_file;
        std::optional<std::string> output;
    } cases[] = {
        { { "encrypt", "--password-file", "-h", "a" }, "-h", std::nullopt },
        { { "encrypt", "--password-file", "--version", "a" }, "--version", std::nullopt },
        { { "encrypt", "--password-file=-V", "a" }, "-V", std::nullopt },
        { { "encrypt", "-o", "-h", "a" }, std::nullopt, "-h" },
        { { "encrypt", "-o-V", "a" }, std::nullopt, "-V" },
        { { "encrypt", "-qo", "-h", "a" }, std::nullopt, "-h" },
        { { "encrypt", "--output", "-V", "a" }, std::nullopt, "-V" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.arguments[1] << " " << c.arguments[2]);
        const auto line = parse(c.arguments);
        ASSERT_EQ(line.action, CliAction::run_job) << line.error;
        if (c.password_file) {
            EXPECT_EQ(line.job.password_file, *c.password_file);
        }
        if (c.output) {
            ASSERT_TRUE(line.job.output.has_value());
            EXPECT_EQ(*line.job.output, *c.output);
        }
        EXPECT_EQ(line.job.sources, std::vector<std::string> { "a" });
    }
}

} // namespace
} // namespace vaultrix::cli

// A file name may hold any byte but "/" and NUL: one with ESC, CR or LF printed raw in a report
// line could clear the line, move the cursor, or forge a line of its own ("x: encrypted to ...")
// on the terminal. Such a name is shown quoted as ls quotes it; any other name as it is.
#include "cli/report_lines.h"

#include <gtest/gtest.h>

namespace vaultrix::cli {
namespace {

TEST(ControlCharacterNames, AreQuotedAsLsQuotesThem) {
    const struct {
        std::string_view path;
        std::string_view shown;
    } cases[] = {
        { "report.doc", "report.doc" },
        { "报告 Отчёт.bin", "报告 Отчёт.bin" },
        { "it's.txt", "it's.txt" },
        { "a\x1b[2Kb.txt", "'a'$'\\033''[2Kb.txt'" },
        { "x\rforged: encrypted to y", "'x'$'\\r''forged: encrypted to y'" },
        { "two\nlines", "'two'$'\\n''lines'" },
        { "\ttab", "$'\\t''tab'" },
        { "del\x7f", "'del'$'\\177'" },
        { "it's\n", "'it'\\''s'$'\\n'" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown_path(c.path), c.shown);
    }
    EXPECT_EQ(quoted_path("plain"), "'plain'");
    EXPECT_EQ(quoted_path("a\x1b"), "'a'$'\\033'");
}

TEST(ControlCharacterNames, NoReportLineCarriesOneRaw) {
    const PlannedJob planned { "in\x1b[2K.txt", "out/加密过的in\x1b[2K.txt", SourceProblem::output_exists };
    for (const auto& line : { report_line(JobDirection::encrypt, planned, {}),
             report_line(JobDirection::encrypt, planned, source_problem_reason(planned)),
             outcome_line(JobDirection::decrypt, planned, JobOutcome::disk_full) }) {
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    }
}

} // namespace
} // namespace vaultrix::cli

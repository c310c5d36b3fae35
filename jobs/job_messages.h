// The jobs' message texts, chosen in this one place: the window's message boxes, whose first line
// is Simplified Chinese whatever the interface language and whose reason follows it, and the
// command line's English report lines.
#pragma once

#include "jobs/job_types.h"

#include <array>
#include <string>
#include <string_view>

namespace vaultrix {

inline constexpr std::string_view password_mismatch_message = "两次密码不一致，请重新输入！";
inline constexpr std::string_view unusable_password_message = "密码中含有无法使用的字符，请重新输入！";

// "加密开始！" or "解密开始！".
std::string_view job_start_message(JobDirection direction);

// The window's interface languages: 0 Simplified Chinese, 1 Traditional Chinese, 2 English.
inline constexpr int window_languages = 3;

// A message box's text in the window: the old tool's Simplified Chinese line, and below it, when
// the interface `language` is another, what that line says in it; `language` out of range counts
// as Simplified Chinese.
std::string window_message(
    std::string_view simplified, const std::array<std::string_view, window_languages>& meanings, int language);
// password_mismatch_message, unusable_password_message and job_start_message so.
std::string password_mismatch_text(int language);
std::string unusable_password_text(int language);
std::string job_start_text(JobDirection direction, int language);

// What the window asks, in the interface `language`, when a decryption's result looks like
// random data (content_looks_random), and the captions of its Yes and No buttons.
struct KeepResultQuestion {
    std::string_view text;
    std::string_view yes;
    std::string_view no;
};
KeepResultQuestion keep_random_result_question(int language);

// Which path a failure's reason names in the window: the source's (it could not be read), the
// output's (it could not be written), or none.
enum class FailedPath { none, source, output };
FailedPath failed_path(JobOutcome outcome);

// "加密数据成功！" / "解密数据成功！" on success, and on a second line the output file `path`
// when it is given ("输出文件：/home/u/加密过的report.txt"), said in `language`; otherwise
// "加密数据失败！" / "解密数据失败！" and, on a second line, window_failure_reason in `language`
// (0 for one out of range), after what the first line says when `language` is not Simplified
// Chinese ("Encryption failed. "). When the reason concerns a path (failed_path) and `path` is
// given, the line ends with it: "无法读取源文件：/home/u/in/report.txt". With `findings`,
// source_incomplete says how many bytes the file holds of how many.
std::string job_outcome_message(JobDirection direction, JobOutcome outcome, int language = 0,
    std::string_view path = {}, const JobFindings* findings = nullptr);

// Why a job failed, as the window says it (one sentence in the interface language) and as the
// command line says it (a few English words); both empty for success. One table holds them,
// outcome by outcome.
std::string_view window_failure_reason(JobOutcome outcome, int language = 0);
std::string_view command_line_failure_reason(JobOutcome outcome);
// The same with the figures of `findings` where the outcome has them (source_incomplete).
std::string command_line_failure_reason(JobOutcome outcome, const JobFindings& findings);

// source_incomplete with its figures: "the file is incomplete: it holds M of the N bytes it
// should (or the password is wrong)", and the window's sentence in `language`.
std::string command_line_incomplete_reason(std::uint64_t held, std::uint64_t expected);
std::string window_incomplete_reason(std::uint64_t held, std::uint64_t expected, int language = 0);

} // namespace vaultrix

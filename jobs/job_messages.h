// The jobs' message texts, chosen in this one place: the window's message boxes, in Simplified
// Chinese whatever the interface language, and the command line's English report lines.
#pragma once

#include "jobs/job_types.h"

#include <string>
#include <string_view>

namespace vaultrix {

inline constexpr std::string_view password_mismatch_message = "两次密码不一致，请重新输入！";
inline constexpr std::string_view unusable_password_message = "密码中含有无法使用的字符，请重新输入！";

// "加密开始！" or "解密开始！".
std::string_view job_start_message(JobDirection direction);

// "加密数据成功！" / "解密数据成功！" on success; otherwise "加密数据失败！" / "解密数据失败！"
// and, on a second line, window_failure_reason.
std::string job_outcome_message(JobDirection direction, JobOutcome outcome);

// Why a job failed, as the window says it (one Chinese sentence) and as the command line says it
// (a few English words); both empty for success. One table holds both, outcome by outcome.
std::string_view window_failure_reason(JobOutcome outcome);
std::string_view command_line_failure_reason(JobOutcome outcome);

} // namespace vaultrix

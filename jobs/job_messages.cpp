#include "jobs/job_messages.h"

#include <array>

namespace vaultrix {
namespace {

struct FailureTexts {
    JobOutcome outcome;
    std::string_view window;
    std::string_view command_line;
};

// Every outcome but success, in the enum's order (checked below).
constexpr std::array failure_texts {
    FailureTexts { JobOutcome::source_unreadable, "无法读取源文件。", "the source file cannot be read" },
    FailureTexts { JobOutcome::source_not_a_file, "源文件不是普通文件。", "the source is not a regular file" },
    FailureTexts { JobOutcome::source_changed, "读取期间源文件发生了变化。", "the source file changed while it was read" },
    FailureTexts {
        JobOutcome::source_too_large, "源文件太大，无法处理。", "the source file is too large for the file format" },
    FailureTexts { JobOutcome::out_of_memory, "内存不足，无法为任务分配缓冲区。", "not enough memory for the job's buffers" },
    FailureTexts { JobOutcome::not_decryptable, "密码错误，或者不是本工具加密的文件。",
        "wrong password, or not a file of this tool" },
    FailureTexts { JobOutcome::output_folder_missing, "输出文件夹不存在。", "the output folder does not exist" },
    FailureTexts {
        JobOutcome::output_not_writable, "无法在输出文件夹中写入文件。", "the output file cannot be written there" },
    FailureTexts { JobOutcome::disk_full, "磁盘空间不足。", "the disk is full" },
    FailureTexts { JobOutcome::write_failed, "写入输出文件失败。", "writing the output file failed" },
    FailureTexts { JobOutcome::cancelled, "已取消，输出文件未改动。", "cancelled; the output was left as it was" },
    FailureTexts { JobOutcome::output_name_too_long, "输出文件名太长，文件系统无法容纳。",
        "the output file name is too long for its file system" },
    FailureTexts { JobOutcome::output_too_large, "输出文件超过了文件系统或进程允许的最大文件大小。",
        "the output file would exceed the largest file size allowed" },
    FailureTexts {
        JobOutcome::source_is_output, "源文件与输出文件是同一个文件。", "the source file is the output file itself" },
    FailureTexts { JobOutcome::des_source_too_large, "DES 最多只能加密 2147483636 字节（2^31 - 12）的文件。",
        "DES encrypts at most 2147483636 bytes (2^31 - 12)" },
    FailureTexts { JobOutcome::des_file_for_rc4, "这是用此密码加密的 DES 文件，请选择 DES 解密。",
        "it opens as a DES container under this password; decrypt it with --algorithm des, or give --no-des-check" },
    FailureTexts { JobOutcome::no_thread, "系统无法为任务启动线程。", "the system would not start a thread for the job" },
    FailureTexts { JobOutcome::unexpected_error, "任务因意外错误而停止，输出文件未改动。",
        "the job stopped on an unexpected error" },
    FailureTexts { JobOutcome::path_has_nul, "路径中含有空字符，不能用作文件名。",
        "a path holds a zero byte, which no file name can hold" },
};

constexpr bool in_enum_order() {
    for (std::size_t i = 0; i < failure_texts.size(); ++i)
        if (static_cast<std::size_t>(failure_texts[i].outcome) != i + 1)
            return false;
    return true;
}
static_assert(in_enum_order() && failure_texts.size() == static_cast<std::size_t>(last_job_outcome),
    "one row per failing outcome, in the enum's order");

const FailureTexts* texts_of(JobOutcome outcome) {
    const auto index = static_cast<std::size_t>(outcome);
    return index >= 1 && index <= failure_texts.size() ? &failure_texts[index - 1] : nullptr;
}

} // namespace

std::string_view window_failure_reason(JobOutcome outcome) {
    const auto* texts = texts_of(outcome);
    return texts ? texts->window : std::string_view();
}

std::string_view command_line_failure_reason(JobOutcome outcome) {
    const auto* texts = texts_of(outcome);
    return texts ? texts->command_line : std::string_view();
}

std::string_view job_start_message(JobDirection direction) {
    return direction == JobDirection::encrypt ? "加密开始！" : "解密开始！";
}

std::string job_outcome_message(JobDirection direction, JobOutcome outcome) {
    const bool encrypt = direction == JobDirection::encrypt;
    if (outcome == JobOutcome::success)
        return encrypt ? "加密数据成功！" : "解密数据成功！";
    std::string message = encrypt ? "加密数据失败！" : "解密数据失败！";
    message.append(1, '\n').append(window_failure_reason(outcome));
    return message;
}

} // namespace vaultrix

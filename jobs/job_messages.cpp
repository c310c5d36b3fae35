#include "jobs/job_messages.h"

namespace vaultrix {
namespace {

std::string_view failure_reason(JobOutcome outcome) {
    switch (outcome) {
    case JobOutcome::success:
        break;
    case JobOutcome::source_unreadable:
        return "无法读取源文件。";
    case JobOutcome::source_not_a_file:
        return "源文件不是普通文件。";
    case JobOutcome::source_changed:
        return "读取期间源文件发生了变化。";
    case JobOutcome::source_too_large:
        return "源文件太大，无法处理。";
    case JobOutcome::out_of_memory:
        return "内存不足，无法读入源文件。";
    case JobOutcome::not_decryptable:
        return "密码错误，或者不是本工具加密的文件。";
    case JobOutcome::output_folder_missing:
        return "输出文件夹不存在。";
    case JobOutcome::output_not_writable:
        return "无法在输出文件夹中写入文件。";
    case JobOutcome::disk_full:
        return "磁盘空间不足。";
    case JobOutcome::write_failed:
        return "写入输出文件失败。";
    case JobOutcome::cancelled:
        return "已取消，输出文件未改动。";
    case JobOutcome::output_name_too_long:
        return "输出文件名太长，文件系统无法容纳。";
    case JobOutcome::output_too_large:
        return "输出文件超过了文件系统或进程允许的最大文件大小。";
    case JobOutcome::source_is_output:
        return "源文件与输出文件是同一个文件。";
    case JobOutcome::des_source_too_large:
        return "DES 最多只能加密 2147483636 字节（2^31 - 12）的文件。";
    }
    return {};
}

} // namespace

std::string_view job_start_message(JobDirection direction) {
    return direction == JobDirection::encrypt ? "加密开始！" : "解密开始！";
}

std::string job_outcome_message(JobDirection direction, JobOutcome outcome) {
    const bool encrypt = direction == JobDirection::encrypt;
    if (outcome == JobOutcome::success)
        return encrypt ? "加密数据成功！" : "解密数据成功！";
    std::string message = encrypt ? "加密数据失败！" : "解密数据失败！";
    message.append(1, '\n').append(failure_reason(outcome));
    return message;
}

} // namespace vaultrix

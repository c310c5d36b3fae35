#include "jobs/job_messages.h"

#include <array>
#include <string>

namespace vaultrix {
namespace {

struct FailureTexts {
    JobOutcome outcome;
    std::array<std::string_view, window_languages> window; // Simplified, Traditional, English
    std::string_view command_line;
    FailedPath path = FailedPath::none; // the path the window's reason names
};

constexpr auto source = FailedPath::source;
constexpr auto output = FailedPath::output;

// Every outcome but success, in the enum's order (checked below).
constexpr std::array failure_texts {
    FailureTexts { JobOutcome::source_unreadable,
        { "无法读取源文件。", "無法讀取原始檔案。", "The source file cannot be read." },
        "the source file cannot be read", source },
    FailureTexts { JobOutcome::source_not_a_file,
        { "源文件不是普通文件。", "原始檔案不是一般檔案。", "The source is not a regular file." },
        "the source is not a regular file", source },
    FailureTexts { JobOutcome::source_changed,
        { "读取期间源文件发生了变化。", "讀取期間原始檔案發生了變化。", "The source file changed while it was read." },
        "the source file changed while it was read", source },
    FailureTexts { JobOutcome::source_too_large,
        { "源文件太大，无法处理。", "原始檔案太大，無法處理。", "The source file is too large for the file format." },
        "the source file is too large for the file format" },
    FailureTexts { JobOutcome::out_of_memory,
        { "内存不足，无法为任务分配缓冲区。", "記憶體不足，無法為工作配置緩衝區。",
            "Not enough memory for the job's buffers." },
        "not enough memory for the job's buffers" },
    FailureTexts { JobOutcome::not_decryptable,
        { "密码错误，或者不是本工具加密的文件。", "密碼錯誤，或者不是本工具加密的檔案。",
            "Wrong password, or not a file of this tool." },
        "wrong password, or not a file of this tool" },
    FailureTexts { JobOutcome::output_folder_missing,
        { "输出文件夹不存在。", "輸出資料夾不存在。", "The output folder does not exist." },
        "the output folder does not exist", output },
    FailureTexts { JobOutcome::output_not_writable,
        { "无法在输出文件夹中写入文件。", "無法在輸出資料夾中寫入檔案。", "The output file cannot be written there." },
        "the output file cannot be written there", output },
    FailureTexts { JobOutcome::disk_full, { "磁盘空间不足。", "磁碟空間不足。", "The disk is full." },
        "the disk is full", output },
    FailureTexts { JobOutcome::write_failed,
        { "写入输出文件失败。", "寫入輸出檔案失敗。", "Writing the output file failed." },
        "writing the output file failed", output },
    FailureTexts { JobOutcome::cancelled,
        { "已取消，输出文件未改动。", "已取消，輸出檔案未改動。", "Cancelled; the output was left as it was." },
        "cancelled; the output file was left as it was (a stream keeps what was written)" },
    FailureTexts { JobOutcome::output_name_too_long,
        { "输出文件名太长，文件系统无法容纳。", "輸出檔名太長，檔案系統無法容納。",
            "The output file name is too long for its file system." },
        "the output file name is too long for its file system", output },
    FailureTexts { JobOutcome::output_too_large,
        { "输出文件超过了文件系统或进程允许的最大文件大小。", "輸出檔案超過了檔案系統或行程允許的最大檔案大小。",
            "The output file would exceed the largest file size allowed." },
        "the output file would exceed the largest file size allowed", output },
    FailureTexts { JobOutcome::source_is_output,
        { "源文件与输出文件是同一个文件。", "原始檔案與輸出檔案是同一個檔案。",
            "The source file is the output file itself." },
        "the source file is the output file itself" },
    FailureTexts { JobOutcome::des_source_too_large,
        { "DES 最多只能加密 2147483636 字节（2^31 - 12）的文件。",
            "DES 最多只能加密 2147483636 位元組（2^31 - 12）的檔案。",
            "DES encrypts at most 2147483636 bytes (2^31 - 12)." },
        "DES encrypts at most 2147483636 bytes (2^31 - 12)" },
    FailureTexts { JobOutcome::des_file_for_rc4,
        { "这是用此密码加密的 DES 文件，请选择 DES 解密。", "這是用此密碼加密的 DES 檔案，請選擇 DES 解密。",
            "This is a DES file under this password: choose DES to decrypt it." },
        "it opens as a DES container under this password; decrypt it with --algorithm des, or give --no-des-check" },
    FailureTexts { JobOutcome::no_thread,
        { "系统无法为任务启动线程。", "系統無法為工作啟動執行緒。",
            "The system would not start a thread for the job." },
        "the system would not start a thread for the job" },
    FailureTexts { JobOutcome::unexpected_error,
        { "任务因意外错误而停止，输出文件未改动。", "工作因意外錯誤而停止，輸出檔案未改動。",
            "The job stopped on an unexpected error; the output was left as it was." },
        "the job stopped on an unexpected error" },
    FailureTexts { JobOutcome::path_has_nul,
        { "路径中含有空字符，不能用作文件名。", "路徑中含有空字元，不能用作檔名。",
            "A path holds a zero byte, which no file name can hold." },
        "a path holds a zero byte, which no file name can hold" },
    FailureTexts { JobOutcome::output_not_regular,
        { "输出位置上是设备、管道或套接字，不是普通文件。", "輸出位置上是裝置、管道或通訊端，不是一般檔案。",
            "The output is a device, FIFO or socket, not a regular file." },
        "the output is a device, FIFO or socket, not a regular file", output },
    FailureTexts { JobOutcome::output_link_refused,
        { "输出是其他用户在共享文件夹中建立的链接，不予跟随。", "輸出是其他使用者在共用資料夾中建立的連結，不予跟隨。",
            "The output is a link another user made in a shared folder (such as /tmp); it is not followed." },
        "the output is a link that another user made in a shared folder (such as /tmp); it is not followed", output },
    FailureTexts { JobOutcome::too_many_open_files, { "打开的文件太多。", "開啟的檔案太多。", "Too many open files." },
        "too many open files (see ulimit -n)" },
    FailureTexts { JobOutcome::output_appeared,
        { "处理期间出现了同名的输出文件，它未被替换。", "處理期間出現了同名的輸出檔案，它未被取代。",
            "The output file appeared while the job ran and was left as it is." },
        "the output file appeared while the job ran and was left as it is (--force replaces it)", output },
    FailureTexts { JobOutcome::output_stream_refused,
        { "输出是其他用户在共享文件夹中建立的管道或设备，不予写入。",
            "輸出是其他使用者在共用資料夾中建立的管道或裝置，不予寫入。",
            "The output is a FIFO or device another user made in a shared folder (such as /tmp); nothing is written "
            "into it." },
        "the output is a FIFO or device that another user made in a shared folder (such as /tmp); nothing is written "
        "into it",
        output },
    FailureTexts { JobOutcome::output_link_loop,
        { "输出路径中的符号链接构成了循环。", "輸出路徑中的符號連結構成了迴圈。",
            "The output's path holds a loop of symbolic links." },
        "the output's path holds a loop of symbolic links", output },
    FailureTexts { JobOutcome::spool_unusable,
        { "无法在临时文件夹中建立暂存文件。", "無法在暫存資料夾中建立暫存檔案。",
            "No temporary file can be made in the temporary folder." },
        "no temporary file can be made in $TMPDIR (or /tmp) to hold the DES container until its length is known" },
    FailureTexts { JobOutcome::output_descriptor_closed,
        { "输出所指的文件描述符没有打开用于写入。", "輸出所指的檔案描述元沒有開啟用於寫入。",
            "The output names a descriptor that is not open for writing." },
        "the output names a descriptor that is not open for writing", output },
    FailureTexts { JobOutcome::content_looks_random,
        { "结果看起来是随机数据，不像文件：密码可能错误；未写入任何内容。",
            "結果看起來是隨機資料，不像檔案：密碼可能錯誤；未寫入任何內容。",
            "The result looks like random data, not a file: the password is probably wrong; nothing was written." },
        "the result looks like random data, not a file: the password is probably wrong; nothing was written" },
    FailureTexts { JobOutcome::source_incomplete,
        { "文件不完整（或者密码错误）。", "檔案不完整（或者密碼錯誤）。",
            "The file is incomplete (or the password is wrong)." },
        "the file is incomplete (or the password is wrong)", source },
    FailureTexts { JobOutcome::rc4_file_for_des,
        { "密码错误，或者不是本工具加密的文件，或者它是用 RC4 加密的：请选择 RC4 解密。",
            "密碼錯誤，或者不是本工具加密的檔案，或者它是用 RC4 加密的：請選擇 RC4 解密。",
            "Wrong password, or not a file of this tool, or it was encrypted by RC4: choose RC4 to decrypt it." },
        "wrong password, or not a file of this tool, or it was encrypted by RC4: give --algorithm rc4" },
};

constexpr bool in_enum_order() {
    for (std::size_t i = 0; i < failure_texts.size(); ++i) {
        if (static_cast<std::size_t>(failure_texts[i].outcome) != i + 1) {
            return false;
        }
    }
    return true;
}
static_assert(in_enum_order() && failure_texts.size() == static_cast<std::size_t>(last_job_outcome),
    "one row per failing outcome, in the enum's order");

const FailureTexts* texts_of(JobOutcome outcome) {
    const auto index = static_cast<std::size_t>(outcome);
    return index >= 1 && index <= failure_texts.size() ? &failure_texts[index - 1] : nullptr;
}

} // namespace

std::string_view window_failure_reason(JobOutcome outcome, int language) {
    const auto* texts = texts_of(outcome);
    const bool known = language >= 0 && language < window_languages;
    return texts ? texts->window[known ? static_cast<std::size_t>(language) : 0] : std::string_view();
}

FailedPath failed_path(JobOutcome outcome) {
    const auto* texts = texts_of(outcome);
    return texts ? texts->path : FailedPath::none;
}

std::string_view command_line_failure_reason(JobOutcome outcome) {
    const auto* texts = texts_of(outcome);
    return texts ? texts->command_line : std::string_view();
}

std::string window_incomplete_reason(std::uint64_t held, std::uint64_t expected, int language) {
    const auto m = std::to_string(held);
    const auto n = std::to_string(expected);
    switch (language) {
    case 1:
        return "檔案不完整：它只有應有的 " + n + " 位元組中的 " + m + " 位元組（或者密碼錯誤）。";
    case 2:
        return "The file is incomplete: it holds " + m + " of the " + n
            + " bytes it should (or the password is wrong).";
    default:
        return "文件不完整：它只有应有的 " + n + " 字节中的 " + m + " 字节（或者密码错误）。";
    }
}

std::string command_line_incomplete_reason(std::uint64_t held, std::uint64_t expected) {
    return "the file is incomplete: it holds " + std::to_string(held) + " of the " + std::to_string(expected)
        + " bytes it should (or the password is wrong)";
}

std::string command_line_failure_reason(JobOutcome outcome, const JobFindings& findings) {
    if (outcome == JobOutcome::source_incomplete && findings.bytes_expected > 0) {
        return command_line_incomplete_reason(findings.bytes_held, findings.bytes_expected);
    }
    return std::string(command_line_failure_reason(outcome));
}

KeepResultQuestion keep_random_result_question(int language) {
    switch (language) {
    case 1:
        return { "解密結果看起來是隨機資料，不像檔案：密碼可能錯誤。\n仍要保留這個結果嗎？", "保留(&Y)", "不保留(&N)" };
    case 2:
        return { "The decrypted result looks like random data, not a file: the password is probably wrong.\n"
                 "Keep the result anyway?",
            "&Keep it", "&Don't keep it" };
    default:
        return { "解密结果看起来是随机数据，不像文件：密码可能错误。\n仍要保留这个结果吗？", "保留(&Y)", "不保留(&N)" };
    }
}

std::string_view job_start_message(JobDirection direction) {
    return direction == JobDirection::encrypt ? "加密开始！" : "解密开始！";
}

std::string window_message(
    std::string_view simplified, const std::array<std::string_view, window_languages>& meanings, int language) {
    std::string message(simplified);
    if (language > 0 && language < window_languages) {
        message.append(1, '\n').append(meanings[static_cast<std::size_t>(language)]);
    }
    return message;
}

std::string password_mismatch_text(int language) {
    return window_message(password_mismatch_message,
        { "", "兩次密碼不一致，請重新輸入！", "The two passwords differ; please type them again." }, language);
}

std::string unusable_password_text(int language) {
    return window_message(unusable_password_message,
        { "", "密碼中含有無法使用的字元，請重新輸入！",
            "The password holds a character that cannot be used; please type it again." },
        language);
}

std::string job_start_text(JobDirection direction, int language) {
    return direction == JobDirection::encrypt
        ? window_message(job_start_message(direction), { "", "加密開始！", "Encryption has started." }, language)
        : window_message(job_start_message(direction), { "", "解密開始！", "Decryption has started." }, language);
}

std::string job_outcome_message(
    JobDirection direction, JobOutcome outcome, int language, std::string_view path, const JobFindings* findings) {
    const bool encrypt = direction == JobDirection::encrypt;
    const bool known = language >= 0 && language < window_languages;
    const auto in_language = static_cast<std::size_t>(known ? language : 0);
    if (outcome == JobOutcome::success) {
        std::string message = encrypt ? "加密数据成功！" : "解密数据成功！";
        constexpr std::array<std::string_view, window_languages> encrypted { "输出文件：", "加密資料成功！輸出檔案：",
            "Encrypted. The output file: " };
        constexpr std::array<std::string_view, window_languages> decrypted { "输出文件：", "解密資料成功！輸出檔案：",
            "Decrypted. The output file: " };
        if (!path.empty()) {
            message.append(1, '\n').append((encrypt ? encrypted : decrypted)[in_language]).append(path);
        }
        return message;
    }
    std::string message = encrypt ? "加密数据失败！" : "解密数据失败！";
    std::string_view reason = window_failure_reason(outcome, language);
    std::string incomplete;
    if (outcome == JobOutcome::source_incomplete && findings != nullptr && findings->bytes_expected > 0) {
        incomplete = window_incomplete_reason(findings->bytes_held, findings->bytes_expected, language);
        reason = incomplete;
    }
    message.append(1, '\n');
    constexpr std::array<std::string_view, window_languages> encrypt_failed { "", "加密資料失敗。",
        "Encryption failed. " };
    constexpr std::array<std::string_view, window_languages> decrypt_failed { "", "解密資料失敗。",
        "Decryption failed. " };
    message.append((encrypt ? encrypt_failed : decrypt_failed)[in_language]);
    if (path.empty() || failed_path(outcome) == FailedPath::none) {
        return message.append(reason);
    }
    // The sentence's full stop gives way to a colon and the path.
    const bool english = language == window_languages - 1;
    const std::string_view stop = english ? "." : "。";
    if (reason.ends_with(stop)) {
        reason.remove_suffix(stop.size());
    }
    return message.append(reason).append(english ? ": " : "：").append(path);
}

} // namespace vaultrix

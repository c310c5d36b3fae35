// The main window's captions in Simplified Chinese, Traditional Chinese and English, and the
// language button that steps through them.
#pragma once

#include "host_interface/host.h"
#include "ui/control_names.h"
#include "ui/program_state.h"

#include <array>
#include <string_view>

namespace vaultrix::ui {

inline constexpr int language_count = 3;

// What one row of the caption sets rewrites: a control's or menu item's caption, or the
// name of a page of the tab control (pages counted from 1).
struct CaptionTarget {
    std::string_view control; // control or menu item (by its caption at start); empty for a page
    int page = 0; // page of the tab control, when `control` is empty
};

struct CaptionRow {
    CaptionTarget target;
    std::array<std::string_view, language_count> texts; // Simplified, Traditional, English
};

// Rows 1 to 31, in the order they are written. The Simplified set differs from the captions
// the window starts with on the decrypt page's four buttons, which it writes without mnemonics.
inline constexpr std::array<CaptionRow, 31> caption_rows { {
    { { name::encrypt_source_caption }, { "原文件：", "原文件：", "From:" } },
    { { name::encrypt_output_caption }, { "加密到：", "加密到：", "To" } },
    { { name::encrypt_password_caption }, { "密码：", "密碼：", "Password:" } },
    { { name::encrypt_confirm_caption }, { "确认密码：", "確認密碼：", "Affirm password:" } },
    { { name::encrypt_algorithm_caption }, { "格式：", "格式：", "form:" } },
    { { name::encrypt_open_button }, { "打开(&O)", "打開(&O)", "&Open" } },
    { { name::encrypt_browse_button }, { "浏览(&S)", "流覽(&S)", "&Skim" } },
    { { name::encrypt_button }, { "加密(&G)", "加密(&G)", "&Go" } },
    { { name::encrypt_reset_button }, { "重置(&B)", "重置(&B)", "&Blank" } },
    { { name::decrypt_source_caption }, { "原文件：", "原文件：", "Form:" } },
    { { name::decrypt_output_caption }, { "解密到：", "解密到：", "To:" } },
    { { name::decrypt_password_caption }, { "密码：", "密碼：", "Password:" } },
    { { name::decrypt_algorithm_caption }, { "格式：", "格式：", "form:" } },
    { { name::decrypt_open_button }, { "打开", "打開(&O)", "&Open" } },
    { { name::decrypt_browse_button }, { "浏览", "流覽(&S)", "&Skim" } },
    { { name::decrypt_button }, { "解密", "解密(&G)", "&Go" } },
    { { name::decrypt_reset_button }, { "重置", "重置(&B)", "&Blank" } },
    { { "", 1 }, { "加密文件", "加密檔", "Encrypt File" } },
    { { "", 2 }, { "解密文件", "解密檔", "Deciphering File" } },
    { { "程序(&P)" }, { "程序(&P)", "程式(&P)", "&Program" } },
    { { "加密文件" }, { "加密文件", "加密檔", "Encrypt File" } },
    { { "解密文件" }, { "解密文件", "解密檔", "Deciphering File" } },
    { { "升级" }, { "升级", "升級", "Upset" } },
    { { "广告" }, { "广告", "廣告", "AD." } },
    { { "屏蔽广告" }, { "屏蔽广告", "遮罩廣告", "Close AD." } },
    { { "投放广告" }, { "投放广告", "投放廣告", "Buy AD." } },
    { { "退出" }, { "退出", "退出", "Exit" } },
    { { "帮助(&H)" }, { "帮助(&H)", "幫助(&H)", "&Help" } },
    { { "说明书" }, { "说明书", "說明書", "Directions" } },
    { { "官方网站" }, { "官方网站", "官方網站", "Website" } },
    { { "关于" }, { "关于", "關於", "About" } },
} };

inline constexpr std::string_view language_button_name = name::language_button;
// Row 32: the language button names the language in force.
inline constexpr std::array<std::string_view, language_count> language_names { "简体中文", "繁體中文", "English" };

// The progress window of a long job, for the encrypt and the decrypt job in each language.
// Like the captions they follow the interface language; the jobs' messages do not.
struct JobProgressTexts {
    host::ProgressTexts encrypt;
    host::ProgressTexts decrypt;
};

// One language's progress window texts: the two jobs differ in their title and working line.
struct ProgressWindowCaptions {
    std::string_view encrypt_title, decrypt_title;
    std::string_view encrypting, decrypting;
    std::string_view preparing, syncing, cancelling, done, speed, time_left, cancel, files;
};

inline constexpr std::array<ProgressWindowCaptions, language_count> progress_window_captions { {
    { .encrypt_title = "正在加密",
        .decrypt_title = "正在解密",
        .encrypting = "正在加密文件…",
        .decrypting = "正在解密文件…",
        .preparing = "正在准备…",
        .syncing = "正在写入磁盘…",
        .cancelling = "正在取消…",
        .done = "已处理：",
        .speed = "速度：",
        .time_left = "剩余时间：",
        .cancel = "取消",
        .files = "文件：" },
    { .encrypt_title = "正在加密",
        .decrypt_title = "正在解密",
        .encrypting = "正在加密檔案…",
        .decrypting = "正在解密檔案…",
        .preparing = "正在準備…",
        .syncing = "正在寫入磁碟…",
        .cancelling = "正在取消…",
        .done = "已處理：",
        .speed = "速度：",
        .time_left = "剩餘時間：",
        .cancel = "取消",
        .files = "檔案：" },
    { .encrypt_title = "Encrypting",
        .decrypt_title = "Decrypting",
        .encrypting = "Encrypting the file…",
        .decrypting = "Decrypting the file…",
        .preparing = "Preparing…",
        .syncing = "Writing to disk…",
        .cancelling = "Cancelling…",
        .done = "Done:",
        .speed = "Speed:",
        .time_left = "Time left:",
        .cancel = "Cancel",
        .files = "Files:" },
} };

constexpr host::ProgressTexts progress_texts_of(
    const ProgressWindowCaptions& captions, std::string_view title, std::string_view working) {
    return { .title = title,
        .preparing = captions.preparing,
        .working = working,
        .syncing = captions.syncing,
        .cancelling = captions.cancelling,
        .done = captions.done,
        .speed = captions.speed,
        .time_left = captions.time_left,
        .cancel = captions.cancel,
        .files = captions.files };
}

constexpr JobProgressTexts job_progress_texts_of(const ProgressWindowCaptions& captions) {
    return { .encrypt = progress_texts_of(captions, captions.encrypt_title, captions.encrypting),
        .decrypt = progress_texts_of(captions, captions.decrypt_title, captions.decrypting) };
}

inline constexpr std::array<JobProgressTexts, language_count> job_progress_texts {
    job_progress_texts_of(progress_window_captions[0]),
    job_progress_texts_of(progress_window_captions[1]),
    job_progress_texts_of(progress_window_captions[2]),
};

// The progress window's texts for the language in force (0 when it is out of range).
const JobProgressTexts& progress_texts_for(const ProgramState& state);

// Writes rows 1 to 31 of `language` (0, 1 or 2) to the main window, in order.
void apply_language_captions(host::Host& host, int language);

// The language button's click: steps language_index 0 -> 1 -> 2 -> 0, applies that language's
// captions and names it on the button, then gives the controls that language's accessible texts.
void switch_language(host::Host& host, ProgramState& state);

} // namespace vaultrix::ui

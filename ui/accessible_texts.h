// What a screen reader calls the main window's controls, and what it adds after the name, in
// each interface language. Labels and radio buttons are called by their captions and not listed;
// a push button listed without a name is called by its caption too.
#pragma once

#include "host_interface/host.h"
#include "ui/control_names.h"
#include "ui/languages.h"

#include <array>
#include <string_view>

namespace vaultrix::ui {

struct AccessibleRow {
    std::string_view control;
    std::array<std::string_view, language_count> names; // Simplified, Traditional, English; empty: the caption
    std::array<std::string_view, language_count> descriptions; // empty where the name says it all
};

// The two action buttons both read "&Go" in English: their names there say which job they run.
inline constexpr std::array<AccessibleRow, 18> accessible_rows { {
    { name::tab_control, { "加密和解密的页面", "加密和解密的頁面", "Encrypt and decrypt pages" }, {} },
    { name::encrypt_source_box, { "要加密的原文件", "要加密的原文件", "File to encrypt" }, {} },
    { name::encrypt_open_button, {}, { "选择要加密的原文件", "選擇要加密的原文件", "Choose the file to encrypt" } },
    { name::encrypt_output_box, { "加密到的目录", "加密到的目錄", "Folder for the encrypted file" }, {} },
    { name::encrypt_browse_button, {},
        { "选择加密到的目录", "選擇加密到的目錄", "Choose the folder for the encrypted file" } },
    { name::encrypt_password_box, { "密码", "密碼", "Password" }, {} },
    { name::encrypt_confirm_box, { "确认密码", "確認密碼", "Confirm password" },
        { "再输入一次密码", "再輸入一次密碼", "The password once more" } },
    { name::encrypt_button, { "", "", "Go (encrypt)" },
        { "用密码加密原文件", "用密碼加密原文件", "Encrypt the file with the password" } },
    { name::encrypt_reset_button, {}, { "清空本页的输入框", "清空本頁的輸入框", "Empty the boxes of this page" } },
    { name::language_button, { "切换界面语言", "切換介面語言", "Switch interface language" }, language_names },
    { name::decrypt_source_box, { "要解密的原文件", "要解密的原文件", "File to decrypt" }, {} },
    { name::decrypt_open_button, {}, { "选择要解密的原文件", "選擇要解密的原文件", "Choose the file to decrypt" } },
    { name::decrypt_output_box, { "解密到的目录", "解密到的目錄", "Folder for the decrypted file" }, {} },
    { name::decrypt_browse_button, {},
        { "选择解密到的目录", "選擇解密到的目錄", "Choose the folder for the decrypted file" } },
    { name::decrypt_password_box, { "密码", "密碼", "Password" }, {} },
    { name::decrypt_button, { "", "", "Go (decrypt)" },
        { "用密码解密原文件", "用密碼解密原文件", "Decrypt the file with the password" } },
    { name::decrypt_reset_button, {}, { "清空本页的输入框", "清空本頁的輸入框", "Empty the boxes of this page" } },
    { name::ad_panel, { "广告", "廣告", "Advertisement" }, {} },
} };

// The row of `control`, or null for a control called by its caption alone.
const AccessibleRow* accessible_row(std::string_view control);

// Writes the names and descriptions of `language` (0, 1 or 2) to the main window's controls.
void apply_accessible_texts(host::Host& host, int language);

} // namespace vaultrix::ui

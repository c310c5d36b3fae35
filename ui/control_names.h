// The names by which the window logic, the layouts, the caption sets and the tests reach the
// windows and their controls. The texts are the layouts' own object names and stay as they are;
// the constants say what each control is for. Menu items have no names: they go by their
// caption at start ("退出").
#pragma once

#include <string_view>

namespace vaultrix::ui::name {

// Windows.
inline constexpr std::string_view main_window = "启动窗口";
inline constexpr std::string_view about_window = "关于窗口";

// Controls of the main window itself, shown whichever page is in front.
inline constexpr std::string_view tab_control = "选择夹1";
inline constexpr std::string_view ad_panel = "超文本浏览框1";

// The encrypt page (page 0).
inline constexpr std::string_view encrypt_source_caption = "标签1";
inline constexpr std::string_view encrypt_source_box = "编辑框1";
inline constexpr std::string_view encrypt_open_button = "按钮1";
inline constexpr std::string_view encrypt_output_caption = "标签2";
inline constexpr std::string_view encrypt_output_box = "编辑框2";
inline constexpr std::string_view encrypt_browse_button = "按钮2";
inline constexpr std::string_view encrypt_algorithm_caption = "标签8";
inline constexpr std::string_view encrypt_des_radio = "单选框1";
inline constexpr std::string_view encrypt_rc4_radio = "单选框2";
inline constexpr std::string_view encrypt_password_caption = "标签3";
inline constexpr std::string_view encrypt_password_box = "编辑框3";
inline constexpr std::string_view encrypt_confirm_caption = "标签4";
inline constexpr std::string_view encrypt_confirm_box = "编辑框4";
inline constexpr std::string_view encrypt_button = "按钮3";
inline constexpr std::string_view encrypt_reset_button = "按钮4";
inline constexpr std::string_view language_button = "语言切换"; // on the tab strip, with the encrypt page
inline constexpr std::string_view encrypt_file_dialog = "通用对话框1";

// The decrypt page (page 1).
inline constexpr std::string_view decrypt_source_caption = "标签5";
inline constexpr std::string_view decrypt_source_box = "编辑框5";
inline constexpr std::string_view decrypt_open_button = "按钮8";
inline constexpr std::string_view decrypt_output_caption = "标签6";
inline constexpr std::string_view decrypt_output_box = "编辑框6";
inline constexpr std::string_view decrypt_browse_button = "按钮7";
inline constexpr std::string_view decrypt_algorithm_caption = "标签9";
inline constexpr std::string_view decrypt_des_radio = "单选框3";
inline constexpr std::string_view decrypt_rc4_radio = "单选框4";
inline constexpr std::string_view decrypt_password_caption = "标签7";
inline constexpr std::string_view decrypt_password_box = "编辑框7";
inline constexpr std::string_view decrypt_button = "按钮5";
inline constexpr std::string_view decrypt_reset_button = "按钮6";
inline constexpr std::string_view decrypt_file_dialog = "通用对话框2";

// The About window.
inline constexpr std::string_view about_chinese_label = "透明标签1";
inline constexpr std::string_view about_english_label = "透明标签2";
inline constexpr std::string_view about_picture = "图片框1";

} // namespace vaultrix::ui::name

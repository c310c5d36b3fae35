#include "ui/layouts.h"

#include "ui/languages.h"
#include "ui/main_window.h"
#include "ui/web_links.h"

#include <string>

namespace vaultrix::ui {

using host::ControlKind;
using host::ControlLayout;
using host::MenuItemLayout;
using host::no_page;

namespace {

constexpr int encrypt_page = 0;
constexpr int decrypt_page = 1;

// Who made the tool, as the About window names it.
constexpr std::string_view site_host = VAULTRIX_SITE_HOST;
constexpr std::string_view mail_address = "support@vaultrix.example";

std::string joined_lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) {
            text += "\r\n";
        }
        text += line;
    }
    return text;
}

} // namespace

std::string_view about_chinese_text() {
    static const std::string text = joined_lines({
        "开发者：顾言；拾光工作室",
        "版本：5.00",
        "官网：" + std::string(site_host),
        "邮箱：" + std::string(mail_address),
    });
    return text;
}

std::string_view about_english_text() {
    static const std::string text = joined_lines({
        "Programer:Gu Yan;Shiguang Studio",
        "Ver:5.00",
        "Website:" + std::string(site_host),
        "E-mail:" + std::string(mail_address),
    });
    return text;
}

host::WindowLayout main_window_layout(host::Host& host, ProgramState& state) {
    host::Host* h = &host;
    ProgramState* s = &state;

    // clang-format off
    std::vector<MenuItemLayout> menu{
        {"程序(&P)", {}, {}, {
            {"加密文件", {}, [h] { show_tab_page(*h, encrypt_page); }},
            {"解密文件", {}, [h] { show_tab_page(*h, decrypt_page); }},
            {"-"},
            {"升级", "Ctrl+U", [h] { open_upgrade_page(*h); }},
            {"广告", {}, {}, {
                {"屏蔽广告", {}, [h] { open_block_ads_page(*h); }},
                {"投放广告", {}, [h] { open_place_ad_page(*h); }},
            }},
            {"-"},
            {"退出", "Ctrl+Q", [h] { quit_program(*h); }},
        }},
        {"帮助(&H)", {}, {}, {
            {"说明书", "Ctrl+H", [h] { open_manual_page(*h); }},
            {"官方网站", {}, [h] { open_site_home_page(*h); }},
            {"关于", {}, [h] { h->show_window_modal(about_window_name); }},
        }},
    };

    // name, kind, page, place, size, text, role; then the settings and the event.
    auto label = [](std::string_view name, int page, host::Place place, host::Size size, std::string_view text) {
        ControlLayout control{name, ControlKind::label, page, place, size, text};
        control.tab_stop = false;
        return control;
    };
    auto box = [](std::string_view name, int page, host::Place place, host::Size size, std::string_view role) {
        return ControlLayout{name, ControlKind::edit_box, page, place, size, {}, role};
    };
    auto source_box = [&](std::string_view name, int page, host::Place place, host::Size size, std::string_view role) {
        ControlLayout control = box(name, page, place, size, role);
        control.file_drop_target = true;
        return control;
    };
    auto password_box = [&](std::string_view name, int page, host::Place place, host::Size size, std::string_view role) {
        ControlLayout control = box(name, page, place, size, role);
        control.password = true;
        return control;
    };
    auto button = [](std::string_view name, int page, host::Place place, host::Size size, std::string_view text,
                     std::string_view role, host::Handler on_click) {
        ControlLayout control{name, ControlKind::push_button, page, place, size, text, role};
        control.on_event = std::move(on_click);
        return control;
    };
    auto radio = [](std::string_view name, int page, host::Place place, host::Size size, std::string_view text,
                    bool checked, host::Handler on_click) {
        ControlLayout control{name, ControlKind::radio_button, page, place, size, text};
        control.checked = checked;
        control.on_event = std::move(on_click);
        return control;
    };
    auto dialog = [](std::string_view name, int page) {
        return ControlLayout{name, ControlKind::file_open_dialog, page};
    };

    ControlLayout tabs{"选择夹1", ControlKind::tab_control, no_page, {0, 0}, {600, 240}, {}, "加密和解密的页面"};
    tabs.pages = {"加密文件", "解密文件"};
    tabs.tab_stop = false;

    ControlLayout ad_panel{"超文本浏览框1", ControlKind::web_view, no_page, {0, 239}, {700, 150}, ad_page_address, "广告"};
    ad_panel.on_event = [h] { handle_ad_navigation(*h, main_control("超文本浏览框1")); };

    std::vector<ControlLayout> controls{
        tabs,
        // The encrypt page.
        label("标签1", encrypt_page, {24, 24}, {80, 24}, "原文件："),
        source_box("编辑框1", encrypt_page, {24, 49}, {488, 20}, "要加密的原文件"),
        button("按钮1", encrypt_page, {511, 48}, {80, 20}, "打开(&O)", "选择原文件",
               [h] { choose_source_file(*h, "通用对话框1", "编辑框1"); }),
        label("标签2", encrypt_page, {24, 69}, {80, 24}, "加密到："),
        box("编辑框2", encrypt_page, {24, 95}, {488, 20}, "加密到的目录"),
        button("按钮2", encrypt_page, {511, 94}, {80, 20}, "浏览(&S)", "选择输出目录",
               [h] { choose_output_folder(*h, "编辑框2"); }),
        label("标签8", encrypt_page, {24, 122}, {48, 24}, "格式："),
        radio("单选框1", encrypt_page, {79, 124}, {80, 24}, "DES", true,
              [s] { choose_algorithm(s->encrypt_algorithm, 1); }),
        radio("单选框2", encrypt_page, {160, 124}, {80, 24}, "RC4", false,
              [s] { choose_algorithm(s->encrypt_algorithm, 2); }),
        label("标签3", encrypt_page, {24, 155}, {100, 24}, "密码："),
        password_box("编辑框3", encrypt_page, {24, 179}, {150, 20}, "密码"),
        label("标签4", encrypt_page, {193, 155}, {120, 24}, "确认密码："),
        password_box("编辑框4", encrypt_page, {192, 179}, {150, 20}, "确认密码"),
        button("按钮3", encrypt_page, {88, 200}, {80, 32}, "加密(&G)", "加密",
               [h, s] { run_encrypt_job(*h, *s); }),
        button("按钮4", encrypt_page, {192, 200}, {80, 32}, "重置(&B)", "清空本页",
               [h] { clear_page_boxes(*h, {"编辑框1", "编辑框2", "编辑框3", "编辑框4"}); }),
        // On the tab strip; its top two rows lie above the tab control and are cut off.
        button("语言切换", encrypt_page, {515, -2}, {80, 24}, "简体中文", "切换界面语言",
               [h, s] { switch_language(*h, *s); }),
        dialog("通用对话框1", encrypt_page),
        // The decrypt page.
        label("标签5", decrypt_page, {24, 24}, {80, 24}, "原文件："),
        source_box("编辑框5", decrypt_page, {24, 49}, {488, 20}, "要解密的原文件"),
        button("按钮8", decrypt_page, {511, 48}, {80, 20}, "打开(&O)", "选择原文件",
               [h] { choose_source_file(*h, "通用对话框2", "编辑框5"); }),
        label("标签6", decrypt_page, {24, 69}, {80, 24}, "解密到："),
        box("编辑框6", decrypt_page, {24, 95}, {488, 20}, "解密到的目录"),
        button("按钮7", decrypt_page, {511, 94}, {80, 20}, "浏览(&S)", "选择输出目录",
               [h] { choose_output_folder(*h, "编辑框6"); }),
        label("标签9", decrypt_page, {24, 122}, {48, 24}, "格式："),
        radio("单选框3", decrypt_page, {79, 124}, {80, 24}, "DES", true,
              [s] { choose_algorithm(s->decrypt_algorithm, 1); }),
        radio("单选框4", decrypt_page, {160, 124}, {80, 24}, "RC4", false,
              [s] { choose_algorithm(s->decrypt_algorithm, 2); }),
        label("标签7", decrypt_page, {24, 155}, {100, 24}, "密码："),
        password_box("编辑框7", decrypt_page, {24, 179}, {150, 20}, "密码"),
        button("按钮5", decrypt_page, {88, 200}, {80, 32}, "解密(&G)", "解密",
               [h, s] { run_decrypt_job(*h, *s); }),
        button("按钮6", decrypt_page, {192, 200}, {80, 32}, "重置(&B)", "清空本页",
               [h] { clear_page_boxes(*h, {"编辑框5", "编辑框6", "编辑框7"}); }),
        dialog("通用对话框2", decrypt_page),
        // Below the tab control, over its last pixel row, and past the client area's edges.
        ad_panel,
    };
    // clang-format on

    return {
        .name = main_window_name,
        .title = "Vaultrix",
        .outer_size = { 600, 422 },
        .menu = std::move(menu),
        .controls = std::move(controls),
        .on_created = [] {},
    };
}

host::WindowLayout about_window_layout() {
    ControlLayout english { "透明标签2", ControlKind::transparent_label, no_page, { 0, 77 }, { 288, 59 },
        about_english_text() };
    ControlLayout chinese { "透明标签1", ControlKind::transparent_label, no_page, { 4, 2 }, { 208, 126 },
        about_chinese_text() };
    ControlLayout picture { "图片框1", ControlKind::picture_box, no_page, { 216, 3 }, { 64, 72 }, key_picture,
        "钥匙图片" };
    for (ControlLayout* control : { &english, &chinese, &picture }) {
        control->tab_stop = false;
    }
    return {
        .name = about_window_name,
        .title = "关于",
        .outer_size = { 294, 159 },
        .controls = { english, chinese, picture },
    };
}

std::vector<host::WindowLayout> program_layouts(host::Host& host, ProgramState& state) {
    std::vector<host::WindowLayout> layouts;
    layouts.push_back(main_window_layout(host, state));
    layouts.push_back(about_window_layout());
    return layouts;
}

} // namespace vaultrix::ui

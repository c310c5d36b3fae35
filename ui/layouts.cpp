#include "ui/layouts.h"

#include "ui/accessible_texts.h"
#include "ui/languages.h"
#include "ui/main_window.h"
#include "ui/web_links.h"

#include <string>
#include <utility>
#include <vector>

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

namespace {

// What sets one tab page apart from the other; everything else on the two pages is the same.
struct PageDescription {
    int page;
    std::string_view source_caption, source_box, open_button, file_dialog;
    std::string_view output_caption, output_caption_text, output_box, browse_button;
    std::string_view algorithm_caption, des_radio, rc4_radio;
    std::string_view password_caption, password_box;
    std::string_view confirm_caption {}, confirm_box {}; // the encrypt page's only
    std::string_view action_button, action_text, reset_button;
    CipherAlgorithm* algorithm; // the page's algorithm variable
    host::Handler on_action;
    std::vector<std::string_view> boxes; // emptied by the Reset button, in this order
};

// One control a line or two, each field named: kept out of clang-format, which would give each
// field a line of its own.
// clang-format off
// `box` is the control the label names, which a screen reader reads with it (for the algorithm
// caption a radio button: the label names its pair).
ControlLayout caption_label(std::string_view name, int page, host::Place place, host::Size size,
    std::string_view text, std::string_view box = {}) {
    return { .name = name, .kind = ControlKind::label, .page = page, .place = place, .size = size, .text = text,
        .buddy = box, .tab_stop = false };
}

// The controls of one page, in the order they are built (the Tab key's order). Places and sizes
// are the tab control's own coordinates, tab strip included.
std::vector<ControlLayout> page_controls(host::Host& host, const PageDescription& p) {
    host::Host* h = &host;
    CipherAlgorithm* algorithm = p.algorithm;
    std::vector<ControlLayout> controls {
        caption_label(p.source_caption, p.page, { 24, 24 }, { 80, 24 }, "原文件：", p.source_box),
        { .name = p.source_box, .kind = ControlKind::edit_box, .page = p.page, .place = { 24, 48 },
            .size = { 483, 20 }, .file_drop_target = true },
        { .name = p.open_button, .kind = ControlKind::push_button, .page = p.page, .place = { 511, 48 },
            .size = { 80, 20 }, .text = "打开(&O)",
            .on_event = [h, dialog = p.file_dialog, box = p.source_box] { choose_source_file(*h, dialog, box); } },
        caption_label(p.output_caption, p.page, { 24, 69 }, { 80, 24 }, p.output_caption_text, p.output_box),
        { .name = p.output_box, .kind = ControlKind::edit_box, .page = p.page, .place = { 24, 94 },
            .size = { 483, 20 }, .folder_drop_target = true },
        { .name = p.browse_button, .kind = ControlKind::push_button, .page = p.page, .place = { 511, 94 },
            .size = { 80, 20 }, .text = "浏览(&S)",
            .on_event = [h, box = p.output_box, source = p.source_box] { choose_output_folder(*h, box, source); } },
        caption_label(p.algorithm_caption, p.page, { 24, 122 }, { 48, 24 }, "格式：", p.des_radio),
        { .name = p.des_radio, .kind = ControlKind::radio_button, .page = p.page, .place = { 79, 124 },
            .size = { 80, 24 }, .text = "DES", .checked = true,
            .on_event = [algorithm] { choose_algorithm(*algorithm, des_algorithm); } },
        { .name = p.rc4_radio, .kind = ControlKind::radio_button, .page = p.page, .place = { 160, 124 },
            .size = { 80, 24 }, .text = "RC4", .checked = false,
            .on_event = [algorithm] { choose_algorithm(*algorithm, rc4_algorithm); } },
        caption_label(p.password_caption, p.page, { 24, 155 }, { 100, 24 }, "密码：", p.password_box),
        { .name = p.password_box, .kind = ControlKind::edit_box, .page = p.page, .place = { 24, 179 },
            .size = { 150, 20 }, .password = true },
    };
    if (!p.confirm_box.empty()) {
        controls.push_back(
            caption_label(p.confirm_caption, p.page, { 193, 155 }, { 120, 24 }, "确认密码：", p.confirm_box));
        controls.push_back({ .name = p.confirm_box, .kind = ControlKind::edit_box, .page = p.page,
            .place = { 192, 179 }, .size = { 150, 20 }, .password = true });
    }
    controls.push_back({ .name = p.action_button, .kind = ControlKind::push_button, .page = p.page,
        .place = { 88, 200 }, .size = { 80, 32 }, .text = p.action_text, .on_event = p.on_action });
    controls.push_back({ .name = p.reset_button, .kind = ControlKind::push_button, .page = p.page,
        .place = { 192, 200 }, .size = { 80, 32 }, .text = "重置(&B)",
        .on_event = [h, boxes = p.boxes] { clear_page_boxes(*h, boxes); } });
    return controls;
}

// The menu bar: the program menu (the two pages, the web pages, the end) and the help menu.
std::vector<MenuItemLayout> main_menu(host::Host* h, ProgramState* s) {
    return {
        { .caption = "程序(&P)",
            .items = {
                { .caption = "加密文件", .on_select = [h] { show_tab_page(*h, encrypt_page); } },
                { .caption = "解密文件", .on_select = [h] { show_tab_page(*h, decrypt_page); } },
                { .caption = host::menu_separator },
                { .caption = "升级", .shortcut = "Ctrl+U", .on_select = [h, s] { open_upgrade_page(*h, s->language_index); } },
                { .caption = "广告",
                    .items = {
                        { .caption = "屏蔽广告", .on_select = [h, s] { open_block_ads_page(*h, s->language_index); } },
                        { .caption = "投放广告", .on_select = [h, s] { open_place_ad_page(*h, s->language_index); } },
                    } },
                { .caption = host::menu_separator },
                { .caption = "退出", .shortcut = "Ctrl+Q", .on_select = [h] { quit_program(*h); } },
            } },
        { .caption = "帮助(&H)",
            .items = {
                { .caption = "说明书", .shortcut = "Ctrl+H", .on_select = [h, s] { open_manual_page(*h, s->language_index); } },
                { .caption = "官方网站", .on_select = [h, s] { open_site_home_page(*h, s->language_index); } },
                { .caption = "关于", .on_select = [h] { h->show_window_modal(name::about_window); } },
            } },
    };
}

PageDescription encrypt_page_description(host::Host* h, ProgramState* s) {
    return {
        .page = encrypt_page,
        .source_caption = name::encrypt_source_caption,
        .source_box = name::encrypt_source_box,
        .open_button = name::encrypt_open_button,
        .file_dialog = name::encrypt_file_dialog,
        .output_caption = name::encrypt_output_caption,
        .output_caption_text = "加密到：",
        .output_box = name::encrypt_output_box,
        .browse_button = name::encrypt_browse_button,
        .algorithm_caption = name::encrypt_algorithm_caption,
        .des_radio = name::encrypt_des_radio,
        .rc4_radio = name::encrypt_rc4_radio,
        .password_caption = name::encrypt_password_caption,
        .password_box = name::encrypt_password_box,
        .confirm_caption = name::encrypt_confirm_caption,
        .confirm_box = name::encrypt_confirm_box,
        .action_button = name::encrypt_button,
        .action_text = "加密(&G)",
        .reset_button = name::encrypt_reset_button,
        .algorithm = &s->encrypt_algorithm,
        .on_action = [h, s] { run_encrypt_job(*h, *s); },
        .boxes = { name::encrypt_source_box, name::encrypt_output_box, name::encrypt_password_box,
            name::encrypt_confirm_box },
    };
}

PageDescription decrypt_page_description(host::Host* h, ProgramState* s) {
    return {
        .page = decrypt_page,
        .source_caption = name::decrypt_source_caption,
        .source_box = name::decrypt_source_box,
        .open_button = name::decrypt_open_button,
        .file_dialog = name::decrypt_file_dialog,
        .output_caption = name::decrypt_output_caption,
        .output_caption_text = "解密到：",
        .output_box = name::decrypt_output_box,
        .browse_button = name::decrypt_browse_button,
        .algorithm_caption = name::decrypt_algorithm_caption,
        .des_radio = name::decrypt_des_radio,
        .rc4_radio = name::decrypt_rc4_radio,
        .password_caption = name::decrypt_password_caption,
        .password_box = name::decrypt_password_box,
        .action_button = name::decrypt_button,
        .action_text = "解密(&G)",
        .reset_button = name::decrypt_reset_button,
        .algorithm = &s->decrypt_algorithm,
        .on_action = [h, s] { run_decrypt_job(*h, *s); },
        .boxes = { name::decrypt_source_box, name::decrypt_output_box, name::decrypt_password_box },
    };
}

// The tab control with both pages' controls, the language button on its strip, and the ad panel
// below it.
std::vector<ControlLayout> main_controls(host::Host* h, ProgramState* s) {
    std::vector<ControlLayout> controls {
        { .name = name::tab_control, .kind = ControlKind::tab_control, .page = no_page, .place = { 0, 0 },
            .size = { 600, 240 }, .tab_stop = false,
            .pages = { "加密文件", "解密文件" } },
    };
    for (ControlLayout& control : page_controls(*h, encrypt_page_description(h, s))) {
        controls.push_back(std::move(control));
    }
    // On the tab strip; its top two rows lie above the tab control and are cut off.
    controls.push_back({ .name = name::language_button, .kind = ControlKind::push_button, .page = encrypt_page,
        .place = { 515, -2 }, .size = { 80, 24 }, .text = "简体中文",
        .on_event = [h, s] { switch_language(*h, *s); } });
    controls.push_back({ .name = name::encrypt_file_dialog, .kind = ControlKind::file_open_dialog,
        .page = encrypt_page });
    for (ControlLayout& control : page_controls(*h, decrypt_page_description(h, s))) {
        controls.push_back(std::move(control));
    }
    controls.push_back({ .name = name::decrypt_file_dialog, .kind = ControlKind::file_open_dialog,
        .page = decrypt_page });
    // Below the tab control, over its last pixel row, and past the client area's edges.
    controls.push_back({ .name = name::ad_panel, .kind = ControlKind::web_view, .page = no_page,
        .place = { 0, 239 }, .size = { 700, 150 }, .text = ad_page_address,
        .on_event = [h] { handle_ad_navigation(*h, main_control(name::ad_panel)); } });

    return controls;
}

} // namespace
// clang-format on

host::WindowLayout main_window_layout(host::Host& host, ProgramState& state) {
    std::vector<ControlLayout> controls = main_controls(&host, &state);
    // What a screen reader says at start: the Simplified Chinese of the accessible texts.
    for (ControlLayout& control : controls) {
        if (const AccessibleRow* row = accessible_row(control.name)) {
            control.role = row->names[0];
            control.description = row->descriptions[0];
        }
    }
    return {
        .name = name::main_window,
        .title = "Vaultrix",
        .outer_size = { 600, 422 },
        .menu = main_menu(&host, &state),
        .controls = std::move(controls),
        .on_created = [] {},
    };
}

host::WindowLayout about_window_layout() {
    return {
        .name = name::about_window,
        .title = "关于",
        .outer_size = { 294, 159 },
        // Built (and read to a screen reader) in the order a reader meets them: the Chinese text
        // above, then the English one. The labels paint only their text, so neither covers the other.
        .controls = {
            { .name = name::about_chinese_label, .kind = ControlKind::transparent_label, .place = { 4, 2 },
                .size = { 208, 126 }, .text = about_chinese_text(), .tab_stop = true },
            { .name = name::about_english_label, .kind = ControlKind::transparent_label, .place = { 4, 77 },
                .size = { 284, 59 }, .text = about_english_text(), .tab_stop = true },
            { .name = name::about_picture, .kind = ControlKind::picture_box, .place = { 216, 3 },
                .size = { 64, 72 }, .text = key_picture, .role = "钥匙图片", .tab_stop = false },
        },
    };
}

std::vector<host::WindowLayout> program_layouts(host::Host& host, ProgramState& state) {
    std::vector<host::WindowLayout> layouts;
    layouts.push_back(main_window_layout(host, state));
    layouts.push_back(about_window_layout());
    return layouts;
}

} // namespace vaultrix::ui

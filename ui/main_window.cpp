#include "ui/main_window.h"

#include "jobs/output_naming.h"
#include "ui/file_jobs.h"
#include "ui/languages.h"

#include <algorithm>
#include <array>
#include <string>

namespace vaultrix::ui {
namespace {

constexpr int last_page = 1;

std::string box_text(host::Host& host, std::string_view box) {
    return host.read_property(main_control(box), host::Property::text);
}

} // namespace

void choose_source_file(host::Host& host, std::string_view dialog, std::string_view box) {
    if (!host.choose_file(main_control(dialog), box_text(host, box))) {
        return;
    }
    const std::string chosen = host.read_property(main_control(dialog), host::Property::chosen_file);
    host.write_property(main_control(box), host::Property::text, chosen);
}

void choose_output_folder(host::Host& host, std::string_view box, std::string_view source_box) {
    const std::string in_box = box_text(host, box);
    const std::string source = box_text(host, source_box);
    const std::array<std::string_view, 2> start_folders { in_box, source.empty() ? "" : source_folder(source) };
    const std::string folder = host.browse_for_folder(output_folder_prompt, start_folders);
    host.write_property(main_control(box), host::Property::text, folder);
}

void clear_page_boxes(host::Host& host, const std::vector<std::string_view>& boxes) {
    for (std::string_view box : boxes) {
        host.write_property(main_control(box), host::Property::text, "");
    }
}

void choose_algorithm(CipherAlgorithm& variable, CipherAlgorithm value) {
    variable = value;
}

void show_tab_page(host::Host& host, int page) {
    const int clamped = std::clamp(page, 0, last_page);
    host.write_property(main_control(tab_control_name), host::Property::current_page, std::to_string(clamped));
}

void open_command_line_file(host::Host& host, std::string_view path) {
    const bool encrypted = source_file_name(path).starts_with(encrypted_prefix);
    show_tab_page(host, encrypted ? 1 : 0);
    host.write_property(
        main_control(encrypted ? name::decrypt_source_box : name::encrypt_source_box), host::Property::text, path);
    // The file is there: what the user types next is the password.
    host.focus_control(main_control(encrypted ? name::decrypt_password_box : name::encrypt_password_box));
}

void quit_program(host::Host& host) {
    host.end_program(0);
}

void run_encrypt_job(host::Host& host, const ProgramState& state) {
    const auto password = host.read_secret_text(main_control(name::encrypt_password_box));
    const auto confirmation = host.read_secret_text(main_control(name::encrypt_confirm_box));
    encrypt_file_job(host, box_text(host, name::encrypt_source_box), box_text(host, name::encrypt_output_box),
        password.view(), confirmation.view(), state.encrypt_algorithm, progress_texts_for(state).encrypt,
        state.language_index);
    if (password.view() != confirmation.view()) {
        // "两次密码不一致，请重新输入！": typing again starts in the first password box.
        host.focus_control(main_control(name::encrypt_password_box));
    }
}

void run_decrypt_job(host::Host& host, const ProgramState& state) {
    const auto password = host.read_secret_text(main_control(name::decrypt_password_box));
    decrypt_file_job(host, box_text(host, name::decrypt_source_box), box_text(host, name::decrypt_output_box),
        password.view(), state.decrypt_algorithm, progress_texts_for(state).decrypt, state.language_index);
}

} // namespace vaultrix::ui

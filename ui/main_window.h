// The main window's own handlers: the Open and Browse buttons, the Reset buttons, the radio
// buttons, the page menu items and "退出". They reach the controls only through the host.
#pragma once

#include "cipher/password_cipher.h"
#include "host_interface/host.h"
#include "ui/control_names.h"
#include "ui/program_state.h"

#include <string_view>
#include <vector>

namespace vaultrix::ui {

inline constexpr std::string_view main_window_name = name::main_window;
inline constexpr std::string_view tab_control_name = name::tab_control;
inline constexpr std::string_view output_folder_prompt = "请选择输出目录：";

// The main window's control called `name`.
constexpr host::Control main_control(std::string_view name) {
    return { main_window_name, name };
}

// Runs the file-open dialog of `dialog`, starting at the path in `box`; on a choice writes its
// chosen file into `box`, on cancel leaves the box as it is.
void choose_source_file(host::Host& host, std::string_view dialog, std::string_view box);

// Runs the folder browser titled "请选择输出目录：", starting at the folder in `box`, else at the
// folder of the file in `source_box`, and writes what it gives into `box`: the folder, or the
// empty text on cancel.
void choose_output_folder(host::Host& host, std::string_view box, std::string_view source_box);

// Empties each box in the order given; nothing else changes.
void clear_page_boxes(host::Host& host, const std::vector<std::string_view>& boxes);

// Sets the page's algorithm variable; runs on every click of its radio button.
void choose_algorithm(CipherAlgorithm& variable, CipherAlgorithm value);

// Brings `page` of the tab control to the front, clamped to the pages there are (0 and 1).
void show_tab_page(host::Host& host, int page);

// A file named on the program's command line, as a desktop's file manager passes it: its path
// fills the source box of the decrypt page, which comes to the front, when its name begins with
// "加密过的", and else the source box of the encrypt page; the focus goes to that page's password
// box.
void open_command_line_file(host::Host& host, std::string_view path);

// Ends the program at once with exit code 0.
void quit_program(host::Host& host);

// The action buttons: run the job with the page's box texts and algorithm. After the message that
// the two passwords differ, the focus is in the first password box.
void run_encrypt_job(host::Host& host, const ProgramState& state);
void run_decrypt_job(host::Host& host, const ProgramState& state);

} // namespace vaultrix::ui

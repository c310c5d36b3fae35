// The program's windows as data: the main window with its menu and both tab pages, and the
// About window. Their handlers keep `host` and `state`, which must outlive every window built.
#pragma once

#include "host_interface/host.h"
#include "host_interface/layout.h"
#include "ui/control_names.h"
#include "ui/program_state.h"

#include <string_view>
#include <vector>

namespace vaultrix::ui {

inline constexpr std::string_view about_window_name = name::about_window;

// Resource paths of the program's pictures.
inline constexpr std::string_view program_icon = ":/vaultrix/vaultrix.png";
inline constexpr std::string_view key_picture = ":/vaultrix/key.jpg";

host::WindowLayout main_window_layout(host::Host& host, ProgramState& state);
host::WindowLayout about_window_layout();

// Both windows, the main window first.
std::vector<host::WindowLayout> program_layouts(host::Host& host, ProgramState& state);

// The About window's label texts: four lines each, joined by CR LF.
std::string_view about_chinese_text();
std::string_view about_english_text();

} // namespace vaultrix::ui

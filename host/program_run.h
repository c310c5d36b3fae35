// The start and end of the program on Qt: start and end hooks, the main window, the event loop,
// and the fatal-error box.
#pragma once

#include "host_interface/layout.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vaultrix::host {

class Host;

struct ProgramHooks {
    std::function<void()> start; // runs once, before the main window is built
    std::function<void()> end; // runs once, however the program ends
};

// The program's window layouts; their handlers may keep the host they are given.
using LayoutSource = std::function<std::vector<WindowLayout>(Host& host)>;

// Makes the process non-dumpable with no core file (keep_job_secrets_private), installs Qt's
// translations for the system's locale, runs the start hook, registers the end
// hook, builds the window `main_window` from `layouts`, shows it and runs the event loop until
// the last window is gone. The working directory stays the one the program was started in (the
// shell's, the file manager's), so relative paths typed into the boxes mean what the user
// means; the program's own pictures are compiled in. Needs a QApplication. Returns 0 at the normal end; without
// layouts ("载入窗口模板数据段出错!") or without the main window's ("载入启动窗口失败") it
// ends the program through `fatal_error`.
int run_program(const ProgramHooks& hooks, const LayoutSource& layouts, std::string_view main_window);

// Runs the registered end hook unless it has already run.
void run_end_hook_once();

// Shows the box "错误" with "运行时出错!", an empty line, "错误信息：" and `reason`,
// then ends the program with exit code -1.
[[noreturn]] void fatal_error(std::string_view reason);

// The text of the fatal-error box for `reason`.
std::string fatal_error_text(std::string_view reason);

// The reasons the host names in its fatal-error box.
inline constexpr std::string_view layout_load_failed = "载入窗口模板数据段出错!";
inline constexpr std::string_view main_window_failed = "载入启动窗口失败";
inline constexpr std::string_view unknown_exception_reason = "未知的异常";
// "分配 %d 字节内存失败!" for a request of `size` bytes.
std::string allocation_failed_reason(std::size_t size);

// The size of the last request the program's operator new could not satisfy on the calling
// thread, or 0.
std::size_t failed_allocation_size();

// Runs an event's handler. An exception nobody caught inside it ends the program through the
// fatal-error box, never by an abort: memory running out (std::bad_alloc) names the size that
// failed, another std::exception its what(), anything else unknown_exception_reason.
void run_handler_or_end_program(const std::function<void()>& handler);

} // namespace vaultrix::host

/*
 * Takes the program from its start hook through the event loop to its exit code. run_program
 * stores the end hook, builds the windows and runs the loop, and failures on the way go to
 * fatal_error, which does not return. The normal return, fatal_error and std::exit all reach
 * run_end_hook_once, whose flag lets the first of them win.
 */
#include "host/program_run.h"

#include "host/qt_host.h"
#include "host/qt_text.h"
#include "host/qt_translations.h"
#include "host/widgets.h"
#include "jobs/file_transform.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

namespace vaultrix::host {
namespace {

// The end hook lives for the whole process: std::exit and the return from main both reach it.
std::function<void()>& end_hook() {
    static std::function<void()> hook;
    return hook;
}

bool& end_hook_ran() {
    static bool ran = false;
    return ran;
}

} // namespace

void run_end_hook_once() {
    if (end_hook_ran()) {
        return;
    }
    // Set before the call, so a hook that itself calls std::exit does not enter itself again
    // through the exit handler.
    end_hook_ran() = true;
    if (end_hook()) {
        end_hook()();
    }
}

std::string fatal_error_text(std::string_view reason) {
    return std::string("运行时出错!\n\n错误信息：").append(reason);
}

std::string allocation_failed_reason(std::size_t size) {
    return "分配 " + std::to_string(size) + " 字节内存失败!";
}

void fatal_error(std::string_view reason) {
    const std::string text = fatal_error_text(reason);
    MessageBox box(QMessageBox::Critical, QStringLiteral("错误"), to_qt(text));
    box.exec();
    run_end_hook_once();
    // std::exit does not unwind the stack, so run_program's window and host are not destroyed; a
    // POSIX parent sees -1 as 255.
    std::exit(-1);
}

void run_handler_or_end_program(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::bad_alloc&) {
        // Must precede the std::exception clause, which would also match std::bad_alloc. The size
        // is kept per thread, so it is read on the one that threw.
        fatal_error(allocation_failed_reason(failed_allocation_size()));
    } catch (const std::exception& error) {
        fatal_error(error.what());
    } catch (...) {
        fatal_error(unknown_exception_reason);
    }
}

int run_program(const ProgramHooks& hooks, const LayoutSource& layouts, std::string_view main_window) {
    // The password boxes hold their text from the first key typed to the window's end.
    keep_job_secrets_private();
    install_qt_translations(QLocale::system());
    if (hooks.start) {
        hooks.start();
    }
    // Comes before std::atexit: the static behind end_hook() then exists first and is destroyed
    // only after the exit handler has used it.
    end_hook() = hooks.end;
    static const bool registered = std::atexit(run_end_hook_once) == 0;
    (void)registered;

    QtHost host;
    std::vector<WindowLayout> windows;
    run_handler_or_end_program([&] { windows = layouts(host); });
    if (windows.empty()) {
        fatal_error(layout_load_failed);
    }
    // Of two layouts with one name, the later replaces the earlier.
    for (WindowLayout& layout : windows) {
        host.add_layout(std::move(layout));
    }
    // Declared after `host`, so the window is destroyed first, while the host its handlers may
    // keep still lives.
    std::unique_ptr<QWidget> window;
    run_handler_or_end_program([&] { window = host.build_window(main_window); });
    if (window == nullptr) {
        fatal_error(main_window_failed);
    }
    window->show();
    const int code = QApplication::exec();
    run_end_hook_once();
    return code;
}

} // namespace vaultrix::host

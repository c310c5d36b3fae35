// What the program's logic needs of the windowing system: controls addressed by window and
// name, their properties, the standard dialogs, modal windows and the end of the program.
// No Qt here: the window logic (ui/) sees only this interface of the windowing system; QtHost
// (host/qt_host.h) is the one implementation.
//
// Texts are UTF-8, but for the paths in edit boxes and a file-open dialog's chosen file: those
// are the bytes the system names the file with, which need not be UTF-8 (an old archive's GBK
// names); a box shows them readably and gives the same bytes back while it shows them. Every
// value read is the caller's own copy; every value written is copied.
#pragma once

#include "host_interface/secret_text.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vaultrix {
class JobProgress; // jobs/job_progress.h
}

namespace vaultrix::host {

using Text = std::string;

// A control of a window built from a layout, by the window's and the control's names.
// Menu items have no names of their own and go by their caption at start ("退出").
struct Control {
    std::string_view window;
    std::string_view name;
};

enum class Property {
    caption, // label, button, menu item
    text, // edit box
    current_page, // tab control, as a decimal number, 0 = first page
    address, // web view
    chosen_file, // file-open dialog component (read only)
    accessible_name, // what a screen reader calls a control; empty: its caption
    accessible_description, // what a screen reader adds after the name; may be empty
};

// What the progress window of a long job says, in the interface language in force.
struct ProgressTexts {
    std::string_view title; // window title: "正在加密"
    std::string_view preparing; // stage lines over the bar
    std::string_view working; // reading, ciphering and writing: "正在加密…"
    std::string_view syncing; // the output is being written to the disk
    std::string_view cancelling; // from the cancel request until the job has undone its work
    std::string_view done; // captions of the figures under the bar: bytes done of total,
    std::string_view speed; // MB/s,
    std::string_view time_left; // and the time left
    std::string_view cancel; // the Cancel button
    std::string_view files = {}; // a folder run's files done of all: "文件："
};

class Host {
public:
    virtual ~Host() = default;

    virtual Text read_property(Control control, Property property) = 0;
    // An edit box's text, as read_property gives it, for a password: no copy of it is left
    // behind once the SecretText goes (the box keeps its own).
    virtual SecretText read_secret_text(Control control) = 0;
    virtual void write_property(Control control, Property property, std::string_view value) = 0;

    // Modal message box captioned "信息：" with one OK button; returns when it is dismissed.
    virtual void show_message(std::string_view text) = 0;
    // Modal question box captioned "信息：" with the buttons `yes` and `no` (their captions, in the
    // interface language), No the default for Enter and the answer of Esc and of closing the box;
    // true only when Yes was chosen.
    virtual bool ask_yes_no(std::string_view text, std::string_view yes, std::string_view no) = 0;
    // Runs a file-open dialog component; true when the user confirmed a file, which is then
    // the component's chosen file. `box_path` is the path in the box the dialog fills (perhaps
    // relative to the working directory, perhaps empty): the dialog starts at it.
    virtual bool choose_file(Control component, std::string_view box_path) = 0;
    // The folder chooser, starting in the first of `start_folders` that is a folder (relative
    // paths mean the working directory's); the chosen folder's path, or empty on cancel.
    virtual Text browse_for_folder(std::string_view title, std::span<const std::string_view> start_folders) = 0;
    // Builds the window from its layout, shows it modally and returns when it has closed.
    virtual void show_window_modal(std::string_view window) = 0;
    // Pages count from 1; a page outside the control changes nothing.
    virtual void set_tab_caption(Control tab_control, int page, std::string_view caption) = 0;
    // Hands an address to the desktop's web browser; false when there is none to hand it to.
    // An opener that started but then finds no browser (xdg-open's "no method available") is told
    // later: `when_not_opened` (if any) then runs on the user-interface thread.
    virtual bool open_url(std::string_view address, std::function<void()> when_not_opened) = 0;
    // Puts the keyboard focus on `control` (its window's focus, once the window is active again).
    // This default does nothing.
    virtual void focus_control(Control control) { (void)control; }
    // Runs the end hook and ends the process with `code`.
    [[noreturn]] virtual void end_program(int code) = 0;

    // Runs `work` to its end, which reports through `progress` and honours its cancel request.
    // While it runs no handler of the program's windows starts: an event that would start one
    // (the web view's before-navigate) waits until `work` has returned. A host with a screen runs it
    // off the user-interface thread, keeps the windows painting and, once it has lasted about
    // half a second, shows a modal progress window with `texts` whose Cancel (or Esc) asks
    // `progress` to cancel; closing the main window meanwhile asks the same, and the program
    // then ends (exit code 0) once `work` has returned, instead of this call returning.
    // This default runs `work` on the calling thread.
    virtual void run_with_progress(
        JobProgress& progress, const ProgressTexts& texts, const std::function<void()>& work) {
        (void)progress;
        (void)texts;
        work();
    }
};

} // namespace vaultrix::host

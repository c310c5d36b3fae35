// The window host on Qt Widgets: builds windows from their layouts, reaches their controls
// by window and name, and offers the standard dialogs, modal windows and the end of the program.
#pragma once

#include "host/background_job.h"
#include "host_interface/host.h"
#include "host_interface/layout.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vaultrix::host {

class QtHost final : public Host {
public:
    // Needs a QApplication that outlives the host. Makes password boxes show "*".
    QtHost();
    ~QtHost() override;
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    // Caption of a button, label or menu item (with its "&" marks); text of an edit box;
    // current page of a tab control; address of a web view; chosen file of a file-open dialog
    // component. Empty for a control or property that is not there.
    Text read_property(Control control, Property property) override;
    SecretText read_secret_text(Control control) override;
    // The same properties, except the chosen file; a menu item keeps its shortcut.
    void write_property(Control control, Property property, std::string_view value) override;
    // Message box without owner, captioned "信息：", one OK button, modal to every window.
    void show_message(std::string_view text) override;
    bool ask_yes_no(std::string_view text, std::string_view yes, std::string_view no) override;
    // The component's file-open dialog, modal to every window: lists every file, accepts only
    // an existing file. It starts at `box_path`'s file (or in its folder when there is no such
    // file), else in the last folder a dialog of this host was left in, else in the home
    // folder. On a choice the file becomes the component's chosen file; the working directory
    // stays the one the program was started in.
    bool choose_file(Control component, std::string_view box_path) override;
    // A folder chooser with a field for typing a folder, modal to every window, starting in the
    // first of `start_folders` that is a folder, else in the home folder. The folder's path
    // (no trailing separator but on the root), or empty.
    Text browse_for_folder(std::string_view title, std::span<const std::string_view> start_folders) override;
    // Builds the window from the layout added under that name, centred, as a dialog of the
    // active window, disables every other window and returns once it has closed. The window
    // is destroyed then; the next call builds it anew.
    void show_window_modal(std::string_view window) override;
    void set_tab_caption(Control tab_control, int page, std::string_view caption) override;
    // The desktop's opener (open_in_browser); false when it found no browser to start.
    bool open_url(std::string_view address, std::function<void()> when_not_opened) override;
    void focus_control(Control control) override;
    // Runs the end hook and ends the process with `code` at once.
    [[noreturn]] void end_program(int code) override;
    // Runs `work` on a worker thread (run_on_worker_with_progress_window, host/background_job.h), its
    // progress window over the active window; a close request meanwhile ends the program with
    // code 0 once `work` has returned.
    void run_with_progress(
        JobProgress& progress, const ProgressTexts& texts, const std::function<void()>& work) override;
    // How long a job runs before its progress window shows (progress_window_delay unless set).
    void set_progress_window_delay(std::chrono::milliseconds delay) { progress_window_delay_ = delay; }

    // Keeps `layout` to build the window named by it; replaces an earlier one of that name.
    void add_layout(WindowLayout layout);
    bool has_layout(std::string_view window) const;
    // Builds the window of the layout added under `window` (not yet shown) and makes it
    // reachable by that name while it lives; null when there is no such layout.
    std::unique_ptr<QWidget> build_window(std::string_view window, QWidget* parent = nullptr);
    // The live window called `name`, or null.
    QWidget* window(std::string_view name) const;

private:
    QObject* find_control(Control control) const;

    std::map<std::string, WindowLayout, std::less<>> layouts_;
    std::map<std::string, QPointer<QWidget>, std::less<>> windows_;
    QString last_dialog_folder_; // where the last confirmed dialog was left, absolute
    std::chrono::milliseconds progress_window_delay_ = progress_window_delay;
};

} // namespace vaultrix::host

// The window host on Qt Widgets: builds windows from their layouts, reaches their controls
// by window and name, and offers the standard dialogs, modal windows and the end of the program.
#pragma once

#include "host/host.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

namespace vaultrix::host {

class QtHost final : public Host {
public:
    // Needs a QApplication that outlives the host.
    QtHost();
    ~QtHost() override;
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    Text read_property(Control control, Property property) override;
    void write_property(Control control, Property property, std::string_view value) override;
    void show_message(std::string_view text) override;
    bool choose_file(Control component) override;
    Text browse_for_folder(std::string_view title) override;
    void show_window_modal(std::string_view window) override;
    void set_tab_caption(Control tab_control, int page, std::string_view caption) override;
    void open_url(std::string_view address) override;
    [[noreturn]] void end_program(int code) override;

    // Makes `window` reachable under `name` for as long as it lives.
    void register_window(std::string_view name, QWidget* window);
    // The registered window called `name`, or null.
    QWidget* window(std::string_view name) const;

private:
    std::map<std::string, QPointer<QWidget>, std::less<>> windows_;
};

} // namespace vaultrix::host

// A host without windows for tests of the window logic and the jobs: every call is recorded as
// one line, in order, and the reads are answered from what was written.
#pragma once

#include "host_interface/host.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vaultrix::test_support {

inline const char* property_name(host::Property property) {
    switch (property) {
    case host::Property::caption:
        return "caption";
    case host::Property::text:
        return "text";
    case host::Property::current_page:
        return "current_page";
    case host::Property::address:
        return "address";
    case host::Property::chosen_file:
        return "chosen_file";
    case host::Property::accessible_name:
        return "accessible_name";
    case host::Property::accessible_description:
        return "accessible_description";
    }
    return "?";
}

class RecordingHost : public host::Host {
public:
    // Every call as a line: "read <control> <property>", "read secret <control>",
    // "write <control> <property> <value>",
    // "message <text>", "choose file <control> at <box path>", "browse <title> at <folder>...",
    // "modal <window>", "tab caption <page> <caption>", "open <address>".
    std::vector<std::string> calls;
    // The texts of the messages shown, in order.
    std::vector<std::string> messages;
    // What a read answers, by control name and property; writes set it.
    std::map<std::pair<std::string, host::Property>, host::Text> properties;
    // What choose_file and browse_for_folder answer.
    bool file_chosen = false;
    // What ask_yes_no answers.
    bool answer_yes = false;
    host::Text browsed_folder;

    // Run while a message is "shown", as the user would wait, and after a write was recorded.
    std::function<void(std::string_view text)> on_message;
    std::function<void(host::Control, host::Property, std::string_view value)> on_write;

    host::Text& property(std::string_view control, host::Property which) {
        return properties[{ std::string(control), which }];
    }

    host::Text read_property(host::Control control, host::Property which) override {
        calls.push_back("read " + std::string(control.name) + " " + property_name(which));
        return property(control.name, which);
    }
    // Recorded as "read secret <control>"; answers the control's text.
    host::SecretText read_secret_text(host::Control control) override {
        calls.push_back("read secret " + std::string(control.name));
        host::SecretText text;
        for (const char byte : property(control.name, host::Property::text)) {
            text.push_back(byte);
        }
        return text;
    }
    void write_property(host::Control control, host::Property which, std::string_view value) override {
        calls.push_back("write " + std::string(control.name) + " " + property_name(which) + " " + std::string(value));
        property(control.name, which) = value;
        if (on_write) {
            on_write(control, which, value);
        }
    }
    void show_message(std::string_view text) override {
        calls.push_back("message " + std::string(text));
        messages.emplace_back(text);
        if (on_message) {
            on_message(text);
        }
    }
    // Recorded as "question <text> [<yes>/<no>]"; answered by `answer_yes`.
    bool ask_yes_no(std::string_view text, std::string_view yes, std::string_view no) override {
        calls.push_back("question " + std::string(text) + " [" + std::string(yes) + "/" + std::string(no) + "]");
        return answer_yes;
    }
    bool choose_file(host::Control component, std::string_view box_path) override {
        calls.push_back("choose file " + std::string(component.name) + " at " + std::string(box_path));
        return file_chosen;
    }
    host::Text browse_for_folder(std::string_view title, std::span<const std::string_view> start_folders) override {
        std::string line = "browse " + std::string(title);
        for (const std::string_view folder : start_folders) {
            line.append(" at ").append(folder);
        }
        calls.push_back(line);
        return browsed_folder;
    }
    void show_window_modal(std::string_view window) override { calls.push_back("modal " + std::string(window)); }
    void set_tab_caption(host::Control, int page, std::string_view caption) override {
        calls.push_back("tab caption " + std::to_string(page) + " " + std::string(caption));
    }
    // What open_url answers: whether the desktop had a browser.
    bool browser_found = true;
    // What open_url was told to run should the started opener find no browser.
    std::function<void()> when_not_opened;

    bool open_url(std::string_view address, std::function<void()> when_not_opened_later) override {
        calls.push_back("open " + std::string(address));
        when_not_opened = std::move(when_not_opened_later);
        return browser_found;
    }
    [[noreturn]] void end_program(int) override { std::abort(); }
};

} // namespace vaultrix::test_support

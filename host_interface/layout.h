// Window layouts as plain data: what a window is made of, where each control sits and which
// handler each event runs. The window logic (ui/) writes them; the host builds windows from
// them. No Qt here.
//
// Places and sizes are logical pixels. A control's place is its left and top in the client
// area of its parent: the window's client area (below the menu bar) for controls of the
// window, the tab control's own area (tab strip included) for the controls of its pages.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace vaultrix::host {

// Handlers take nothing from the host and give nothing back; what differs between controls
// that share one (which box, which variable) is bound into the function.
using Handler = std::function<void()>;

enum class ControlKind {
    tab_control, // pages named by `ControlLayout::pages`; the controls of a page name it in `page`
    label, // black on white, one line, centred vertically
    transparent_label, // text only over the window's background, left and top, word wrap
    edit_box, // one line
    push_button,
    radio_button, // exclusive with the other radio buttons of the same page
    picture_box, // `text` is the picture's resource path; drawn stretched over the box
    file_open_dialog, // not shown; runs with Host::choose_file and keeps its chosen file
    web_view, // `text` is the start address
};

struct Place {
    int left = 0;
    int top = 0;
};

struct Size {
    int width = 0;
    int height = 0;
};

inline constexpr int no_page = -1;

struct ControlLayout {
    std::string_view name; // the object name by which the logic reaches the control
    ControlKind kind = ControlKind::label;
    int page = no_page; // page of the window's tab control, or no_page for the window itself
    Place place {};
    Size size {};
    std::string_view text {}; // caption, initial text, picture or start address
    std::string_view role {}; // what a screen reader calls the control; empty: its caption
    std::string_view description {}; // what a screen reader adds after the name, if anything
    std::string_view buddy {}; // label: the control it names, which a screen reader reads it with

    bool password = false; // edit box: shows every character as "*"
    bool checked = false; // radio button: checked at start
    bool file_drop_target = false; // edit box: a file dropped on its page (on it or elsewhere) fills it
    bool folder_drop_target = false; // edit box: a folder dropped on its page (on it or elsewhere) fills it
    bool tab_stop = true;

    Handler on_event {}; // click, or the web view's before-navigate event
    std::vector<std::string_view> pages {}; // tab control: page names, first page in front at start
};

// A menu item goes by its caption at start. An item with `items` opens a popup; "-" is a separator.
struct MenuItemLayout {
    std::string_view caption;
    std::string_view shortcut {}; // "Ctrl+Q": acts wherever the focus is, shown beside the caption
    Handler on_select {};
    std::vector<MenuItemLayout> items {};
};

inline constexpr std::string_view menu_separator = "-";

struct WindowLayout {
    std::string_view name;
    std::string_view title;
    Size outer_size {}; // frame, title bar and menu bar included; fixed
    std::string_view icon {}; // resource path of the window's icon, or empty for the program's own
    std::vector<MenuItemLayout> menu {};
    std::vector<ControlLayout> controls {};
    Handler on_created {};
};

} // namespace vaultrix::host

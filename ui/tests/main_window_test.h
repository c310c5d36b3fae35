// The main window as a person uses it, on the real widgets of the host: one test program, its
// cases in files by the behaviour each guards (main_window_<behaviour>_tests.cpp), and the
// helpers they share.
#pragma once

#include "test_support/files.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QString>

#include <string_view>

using vaultrix::des_algorithm;
using vaultrix::no_algorithm_chosen;
using vaultrix::rc4_algorithm;
using vaultrix::test_support::write_text;
using vaultrix::ui::testing::BrowserCatcher;
using vaultrix::ui::testing::ModalAnswerer;
using vaultrix::ui::testing::press_ok;
using vaultrix::ui::testing::ProgramUnderTest;
namespace testing = vaultrix::ui::testing;
namespace ui = vaultrix::ui;
namespace name = vaultrix::ui::name;

// Small helpers drive and read the window, and one QObject class declares the test slots that the
// case files define. Text goes in either whole, through set_box, or as key events, through
// type_text, and comes back through text_of. The two control lists feed all_visible, which lets a
// test check a whole page at once. The helpers take a ProgramUnderTest made by the test, so they
// keep no state of their own between tests.
inline QString text_of(const ProgramUnderTest& program, std::string_view box) {
    return program.control<QLineEdit>(box)->text();
}

// Replaces the whole text without any key press, so it can also place what a keyboard would not
// give, such as the lone surrogates of the password tests. The name must be that of a line edit,
// as the pointer is used unchecked.
inline void set_box(const ProgramUnderTest& program, std::string_view box, const QString& text) {
    program.control<QLineEdit>(box)->setText(text);
}

// Types `text` into `widget` as key presses carrying the characters (any script).
inline void type_text(QWidget* widget, const QString& text) {
    // The loop goes by UTF-16 units, so a character beyond the BMP, such as U+1D11E, arrives as
    // two presses with one surrogate each.
    for (const QChar character : text) {
        // The key code is 0, so the widget has only the event's text to go by, and no keyboard
        // layout is involved.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &release);
    }
}

// The search compares the whole object name, not the text the menu shows, and gives nullptr when
// no action carries that name.
inline QAction* menu_action(const ProgramUnderTest& program, const char* caption_at_start) {
    return program.window->findChild<QAction*>(QString::fromUtf8(caption_at_start));
}

// A control added to this page must be added here too, or all_visible passes it by. The language
// button counts as part of this page.
inline const std::string_view encrypt_page_controls[] = { name::encrypt_source_caption, name::encrypt_source_box,
    name::encrypt_open_button, name::encrypt_output_caption, name::encrypt_output_box, name::encrypt_browse_button,
    name::encrypt_algorithm_caption, name::encrypt_des_radio, name::encrypt_rc4_radio, name::encrypt_password_caption,
    name::encrypt_password_box, name::encrypt_confirm_caption, name::encrypt_confirm_box, name::encrypt_button,
    name::encrypt_reset_button, name::language_button };
// Three entries fewer than the encrypt page: there is no confirm caption, no confirm box and no
// language button here.
inline const std::string_view decrypt_page_controls[] = { name::decrypt_source_caption, name::decrypt_source_box,
    name::decrypt_open_button, name::decrypt_output_caption, name::decrypt_output_box, name::decrypt_browse_button,
    name::decrypt_algorithm_caption, name::decrypt_des_radio, name::decrypt_rc4_radio, name::decrypt_password_caption,
    name::decrypt_password_box, name::decrypt_button, name::decrypt_reset_button };

// With visible false this asks that every named control be hidden, which is not the opposite of
// asking with true: when one control of several shows, both calls give false. The names parameter
// is generic because the two lists are arrays of different lengths.
inline bool all_visible(const ProgramUnderTest& program, auto const& names, bool visible) {
    for (std::string_view control : names) {
        QWidget* widget = program.control(control);
        // A control that is not found fails the check either way, so a misspelt or removed name
        // cannot pass as hidden.
        if (widget == nullptr || widget->isVisible() != visible) {
            return false;
        }
    }
    return true;
}

// Qt Test finds the tests through the private slots moc records, so a new test must be declared
// here as well as defined in its file. A slot ending in _data is not run as a test; it supplies
// the rows for the slot named before the suffix, and both names must change together.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // main_window_layout_tests.cpp
    void starts_on_the_encrypt_page_with_des_and_empty_boxes();
    void places_controls_where_the_layout_puts_them();
    void pages_labels_and_window_share_the_button_face_colour();
    void path_boxes_line_up_with_their_buttons_and_keep_apart();
    void message_box_shows_caption_and_text_centred_over_the_window();
    // main_window_pages_tests.cpp
    void radio_pair_sets_only_its_page_data();
    void radio_pair_sets_only_its_page();
    void reset_clears_only_its_page_data();
    void reset_clears_only_its_page();
    void pages_come_to_the_front_by_menu_and_tab();
    // main_window_keyboard_tests.cpp
    void menu_shows_shortcuts_beside_captions();
    void shortcut_acts_inside_an_edit_box();
    void escape_closes_the_window();
    void program_ends_with_code_zero_by_quit_item_and_escape();
    void focus_comes_back_after_every_dialog_data();
    void focus_comes_back_after_every_dialog();
    void enter_presses_a_focused_button();
    // main_window_dialogs_tests.cpp
    void web_link_without_a_browser_says_so_with_its_address();
    void open_dialog_fills_the_box_and_keeps_its_choice_per_page();
    void qt_dialogs_speak_chinese_in_a_chinese_locale();
    void cancelled_folder_browser_empties_the_box();
    void chosen_folder_fills_the_box();
    void folder_browser_starts_at_its_box_else_the_sources_folder_else_home();
    // main_window_passwords_tests.cpp
    void password_boxes_show_stars_and_keep_the_text();
    void password_with_a_lone_surrogate_is_unusable_data();
    void password_with_a_lone_surrogate_is_unusable();
    // The rows include an empty text and surrogates out of order, since both ways of reading the
    // box must agree there too.
    void secret_text_is_the_box_text_data();
    void secret_text_is_the_box_text();
    // main_window_sources_tests.cpp
    void drop_lands_by_what_and_where_data();
    void drop_lands_by_what_and_where();
    void command_line_file_fills_the_source_box_of_its_page_data();
    // Besides the filled box, this checks that the other page's source box is empty and that the
    // right page is in front.
    void command_line_file_fills_the_source_box_of_its_page();
    // main_window_accessible_names_tests.cpp
    void every_control_has_an_accessible_name();
    // main_window_file_jobs_tests.cpp
    void file_goes_through_encrypt_and_decrypt_buttons();
    void rc4_chosen_for_a_des_file_keeps_the_good_output();
    void empty_output_folder_means_the_sources_folder();
};

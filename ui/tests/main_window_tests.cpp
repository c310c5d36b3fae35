// The main window as a person uses it, on the real widgets of the host: the initial state,
// the radio pairs, the Reset buttons, the pages, the menu and its shortcuts, Esc, the Open
// dialog and the folder browser, and a file encrypted and decrypted through the buttons.
#include "host/program_run.h"
#include "host/qt_translations.h"
#include "test_support/child_process.h"
#include "test_support/files.h"
#include "ui/languages.h"
#include "ui/web_links.h"
#include "window_test_support.h"

#include <QAccessible>
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTranslator>

using vaultrix::test_support::write_text;
using vaultrix::ui::testing::BrowserCatcher;
using vaultrix::ui::testing::ModalAnswerer;
using vaultrix::ui::testing::press_ok;
using vaultrix::ui::testing::ProgramUnderTest;
namespace testing = vaultrix::ui::testing;
namespace ui = vaultrix::ui;
namespace name = vaultrix::ui::name;

namespace {

// The result of control() is used unchecked, so `box` has to name a line edit of the main window.
QString text_of(const ProgramUnderTest& program, std::string_view box) {
    return program.control<QLineEdit>(box)->text();
}

// Goes through setText, so it works on a box whose page is hidden and needs no focus. Qt then
// emits textChanged but not textEdited; a test that needs real key presses calls type_text
// instead.
void set_box(const ProgramUnderTest& program, std::string_view box, const QString& text) {
    program.control<QLineEdit>(box)->setText(text);
}

// Types `text` into `widget` as key presses carrying the characters (any script).
void type_text(QWidget* widget, const QString& text) {
    // Walks UTF-16 units, so a character beyond the BMP would arrive as two presses. The passwords
    // typed here are within the BMP, one press per character.
    for (const QChar character : text) {
        // The key code is 0 because a Chinese character has none; the line edit inserts the text
        // the event carries.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &release);
    }
}

// Looks the action up by its object name, not by the caption it shows now. The starting caption,
// mnemonic mark included ("帮助(&H)"), therefore still finds it after a language switch. A name that
// matches nothing gives null, which callers dereference without a check.
QAction* menu_action(const ProgramUnderTest& program, const char* caption_at_start) {
    return program.window->findChild<QAction*>(QString::fromUtf8(caption_at_start));
}

// The controls that must be visible with page 0 in front and hidden with page 1 in front. The
// language button belongs here because it comes and goes with the encrypt page.
const std::string_view encrypt_page_controls[] = { name::encrypt_source_caption, name::encrypt_source_box,
    name::encrypt_open_button, name::encrypt_output_caption, name::encrypt_output_box, name::encrypt_browse_button,
    name::encrypt_algorithm_caption, name::encrypt_des_radio, name::encrypt_rc4_radio, name::encrypt_password_caption,
    name::encrypt_password_box, name::encrypt_confirm_caption, name::encrypt_confirm_box, name::encrypt_button,
    name::encrypt_reset_button, name::language_button };
// The counterpart for page 1, with no confirmation caption or box. No name stands in both lists,
// so tests can ask for one list to be visible and the other hidden at the same time.
const std::string_view decrypt_page_controls[] = { name::decrypt_source_caption, name::decrypt_source_box,
    name::decrypt_open_button, name::decrypt_output_caption, name::decrypt_output_box, name::decrypt_browse_button,
    name::decrypt_algorithm_caption, name::decrypt_des_radio, name::decrypt_rc4_radio, name::decrypt_password_caption,
    name::decrypt_password_box, name::decrypt_button, name::decrypt_reset_button };

// True only when each name finds a widget and that widget's visibility equals `visible`. A missing
// control fails both ways, and so does a half-switched page, so a false result for `true` does not
// mean the controls are hidden. isVisible() also needs the ancestors to be shown, so the window
// must be up.
bool all_visible(const ProgramUnderTest& program, auto const& names, bool visible) {
    for (std::string_view control : names) {
        QWidget* widget = program.control(control);
        if (widget == nullptr || widget->isVisible() != visible) {
            return false;
        }
    }
    return true;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in `_data` supplies the
// rows for the one without the ending. Tests build their own ProgramUnderTest, so boxes, radios
// and the program's state start afresh; the environment and the working directory belong to the
// whole process, and the tests after a change see it.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void starts_on_the_encrypt_page_with_des_and_empty_boxes();
    void places_controls_where_the_layout_puts_them();
    void pages_labels_and_window_share_the_button_face_colour();
    void path_boxes_line_up_with_their_buttons_and_keep_apart();
    void password_boxes_show_stars_and_keep_the_text();
    void radio_pair_sets_only_its_page();
    void radio_pair_sets_only_its_page_data();
    void reset_clears_only_its_page();
    void reset_clears_only_its_page_data();
    void pages_come_to_the_front_by_menu_and_tab();
    void menu_shows_shortcuts_beside_captions();
    void shortcut_acts_inside_an_edit_box();
    void web_link_without_a_browser_says_so_with_its_address();
    void escape_closes_the_window();
    void program_ends_with_code_zero_by_quit_item_and_escape();
    void open_dialog_fills_the_box_and_keeps_its_choice_per_page();
    void qt_dialogs_speak_chinese_in_a_chinese_locale();
    void message_box_shows_caption_and_text_centred_over_the_window();
    void password_with_a_lone_surrogate_is_unusable_data();
    void password_with_a_lone_surrogate_is_unusable();
    void secret_text_is_the_box_text_data();
    void secret_text_is_the_box_text();
    void cancelled_folder_browser_empties_the_box();
    void chosen_folder_fills_the_box();
    void folder_browser_starts_at_its_box_else_the_sources_folder_else_home();
    void drop_lands_by_what_and_where_data();
    void drop_lands_by_what_and_where();
    void command_line_file_fills_the_source_box_of_its_page_data();
    void command_line_file_fills_the_source_box_of_its_page();
    void every_control_has_an_accessible_name();
    void focus_comes_back_after_every_dialog();
    void focus_comes_back_after_every_dialog_data();
    void enter_presses_a_focused_button();
    void file_goes_through_encrypt_and_decrypt_buttons();
    void rc4_chosen_for_a_des_file_keeps_the_good_output();
    void empty_output_folder_means_the_sources_folder();
};

// Checks the start from both sides: what the widgets show and what the ProgramState holds. The two
// differ for the algorithm, where the DES radio is checked while the state is still 0.
void MainWindowTest::starts_on_the_encrypt_page_with_des_and_empty_boxes() {
    // Made before the program, so that an address opened during the start is caught too; the last
    // check needs that.
    BrowserCatcher browser;
    ProgramUnderTest program;
    auto* window = qobject_cast<QMainWindow*>(program.window.get());
    QCOMPARE(window->windowTitle(), QStringLiteral("Vaultrix"));
    // frameGeometry() counts the window frame, so this is the outer size and not the area left for
    // the controls.
    QCOMPARE(window->frameGeometry().size(), QSize(600, 422));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);

    QCOMPARE(
        program.host.read_property(ui::main_control(name::tab_control), vaultrix::host::Property::current_page), "0");
    for (std::string_view box :
        { name::encrypt_source_box, name::encrypt_output_box, name::encrypt_password_box, name::encrypt_confirm_box,
            name::decrypt_source_box, name::decrypt_output_box, name::decrypt_password_box }) {
        // The name's data() serves as the failure message and is read as a C string, so the name
        // constants have to end in a null character.
        QVERIFY2(text_of(program, box).isEmpty(), box.data());
    }
    QVERIFY(program.control<QRadioButton>(name::encrypt_des_radio)->isChecked());
    QVERIFY(!program.control<QRadioButton>(name::encrypt_rc4_radio)->isChecked());
    QVERIFY(program.control<QRadioButton>(name::decrypt_des_radio)->isChecked());
    QVERIFY(!program.control<QRadioButton>(name::decrypt_rc4_radio)->isChecked());
    // 0 means no radio has been clicked yet; a click stores 1 for DES or 2 for RC4, as
    // radio_pair_sets_only_its_page expects.
    QCOMPARE(program.state.encrypt_algorithm, 0);
    QCOMPARE(program.state.decrypt_algorithm, 0);
    QCOMPARE(program.state.language_index, 0);
    QVERIFY(all_visible(program, encrypt_page_controls, true));
    QVERIFY(all_visible(program, decrypt_page_controls, false));
    QCOMPARE(program.control<QPushButton>(name::language_button)->text(), QStringLiteral("简体中文"));
    // The decrypt page's buttons start with mnemonics, which the Simplified set later drops.
    QCOMPARE(program.control<QPushButton>(name::decrypt_open_button)->text(), QStringLiteral("打开(&O)"));
    QCOMPARE(program.control<QPushButton>(name::decrypt_reset_button)->text(), QStringLiteral("重置(&B)"));
    for (std::string_view control :
        { name::encrypt_open_button, name::encrypt_button, name::decrypt_button, name::language_button }) {
        // In a dialog, a default or auto-default button answers an Enter pressed elsewhere. Both
        // are off here, in keeping with escape_closes_the_window, where Enter in a box or on a
        // radio does nothing.
        QVERIFY(!program.control<QPushButton>(control)->isDefault());
        QVERIFY(!program.control<QPushButton>(control)->autoDefault());
    }
    // Starting the program, its web view included, must hand no address to the browser.
    QVERIFY(browser.opened.isEmpty());
}

// geometry() is relative to the parent widget, so the figures for the page controls count from the
// tab control's corner. The tab control covers rows 0 to 239 and the panel's top is 239.
void MainWindowTest::places_controls_where_the_layout_puts_them() {
    ProgramUnderTest program;
    QCOMPARE(program.control(name::tab_control)->geometry(), QRect(0, 0, 600, 240));
    QCOMPARE(program.control(name::ad_panel)->geometry(), QRect(0, 239, 700, 150));
    QCOMPARE(program.control(name::encrypt_source_box)->geometry(), QRect(24, 48, 483, 20));
    QCOMPARE(program.control(name::encrypt_button)->geometry(), QRect(88, 200, 80, 32));
    QCOMPARE(program.control(name::decrypt_password_box)->geometry(), QRect(24, 179, 150, 20));
    // The top of -2 puts the button's first two rows above its parent, where they are clipped; 22
    // of its 24 rows can be seen. Across it covers columns 515 to 594 of the tab control's 600.
    QCOMPARE(program.control(name::language_button)->geometry(), QRect(515, -2, 80, 24));
    // Page controls sit in the tab control's own area, tab strip included.
    QCOMPARE(program.control(name::encrypt_source_box)->parentWidget(), program.control(name::tab_control));
    // The language button being a child of the tab control is what makes its -2 above count from
    // the tab control's top.
    QCOMPARE(program.control(name::language_button)->parentWidget(), program.control(name::tab_control));
}

// Each path box sits on its button's line, as tall as the button, and stops short of it, in
// every language (the tests run at scale 1 and 2).
void MainWindowTest::path_boxes_line_up_with_their_buttons_and_keep_apart() {
    ProgramUnderTest program;
    const std::pair<std::string_view, std::string_view> boxes_and_buttons[] = {
        { name::encrypt_source_box, name::encrypt_open_button },
        { name::encrypt_output_box, name::encrypt_browse_button },
        { name::decrypt_source_box, name::decrypt_open_button },
        { name::decrypt_output_box, name::decrypt_browse_button },
    };
    for (int language = 0; language < ui::language_count; ++language) {
        for (const auto& [box, button] : boxes_and_buttons) {
            // Hidden widgets keep their geometry, so the decrypt page's boxes are measured without
            // bringing that page forward. Box and button need a common parent for their numbers to
            // be comparable.
            const QRect box_place = program.control(box)->geometry();
            const QRect button_place = program.control(button)->geometry();
            QCOMPARE(box_place.top(), button_place.top());
            QCOMPARE(box_place.height(), button_place.height());
            // QRect::right() is the last column inside the box, so a difference above 2 leaves at
            // least two free columns. The source box starts at 24 and is 483 wide, so it ends at
            // 506; its button may start at 509 at the earliest, leaving 507 and 508 free.
            QVERIFY2(button_place.left() - box_place.right() > 2, box.data());
        }
        // Switched after the checks, so that the first round sees the starting language.
        ui::switch_language(program.host, program.state);
    }
}

// Renders the window once per page and compares single pixels with the palette's window colour.
// The match has to be exact: a style that paints a tab page or a label in a slightly different
// shade fails here.
void MainWindowTest::pages_labels_and_window_share_the_button_face_colour() {
    ProgramUnderTest program;
    auto* tabs = program.control(name::tab_control);
    auto* strip = tabs->findChild<QTabBar*>();
    const QColor face = program.window->palette().color(QPalette::Window);
    for (const int page : { 0, 1 }) {
        ui::show_tab_page(program.host, page);
        // grab() paints the window and its children into a picture instead of reading the screen,
        // so another window lying over this one does not matter. It has to follow the page change,
        // as only the page in front is painted.
        const QImage shot = program.window->grab().toImage();
        auto colour_at = [&](QWidget* widget, QPoint point) {
            // The picture has the screen's pixels: twice the window's at a scale of 2.
            const QPointF in_window = widget->mapTo(program.window.get(), point);
            // Turns a point of the widget into a pixel of the picture: the window point (300, 150)
            // is pixel (300, 150) at scale 1 and pixel (600, 300) at scale 2.
            return QColor(shot.pixel((in_window * shot.devicePixelRatio()).toPoint()));
        };
        // Only the caption of the page in front is visible and painted, so each round needs its
        // own.
        QWidget* label = program.control(page == 0 ? name::encrypt_source_caption : name::decrypt_source_caption);
        const QRect selected_tab = strip->tabRect(page);
        // The points are picked to hit background: near a label's right edge, beyond its text; a
        // few pixels in from the selected tab's left and bottom edges, clear of border and
        // caption; and to the right of the tabs in the strip. Moving controls in the layout may
        // put a point on something drawn.
        const struct {
            const char* where;
            QWidget* widget;
            QPoint point;
        } places[] = {
            { "the page between its controls", tabs, { 300, 150 } },
            { "a label's box past its text", label, { label->width() - 2, 2 } },
            { "the tab in front", strip, { selected_tab.left() + 4, selected_tab.bottom() - 3 } },
            { "the tab strip's free end", tabs, { 400, 8 } },
        };
        for (const auto& place : places) {
            // The message carries both colours, because a difference of one shade cannot be seen
            // from the word "failed".
            QVERIFY2(colour_at(place.widget, place.point) == face,
                qPrintable(QStringLiteral("%1 on page %2: %3, the window %4")
                               .arg(QString::fromLatin1(place.where))
                               .arg(page)
                               .arg(colour_at(place.widget, place.point).name(), face.name())));
        }
    }
}

// Covers two sides of a password box: what it paints and what the program reads from it.
void MainWindowTest::password_boxes_show_stars_and_keep_the_text() {
    ProgramUnderTest program;
    for (std::string_view control :
        { name::encrypt_password_box, name::encrypt_confirm_box, name::decrypt_password_box }) {
        auto* box = program.control<QLineEdit>(control);
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        // QLineEdit asks its style for the character to paint instead of the text. The box is
        // passed along because a style may answer differently for each widget; without it this
        // would test the general default.
        QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), int('*'));
    }
    QCOMPARE(program.control<QLineEdit>(name::encrypt_source_box)->echoMode(), QLineEdit::Normal);
    program.control(name::encrypt_password_box)->setFocus();
    QTest::keyClicks(program.control(name::encrypt_password_box), QStringLiteral("pa55"));
    // Read through the host, the way the program reads it: the property has to give the typed text
    // and not the stars.
    QCOMPARE(program.host.read_property(ui::main_control(name::encrypt_password_box), vaultrix::host::Property::text),
        "pa55");
}

// The algorithm columns hold what the state must be after the click: 1 for DES, 2 for RC4, 0 for
// the page that was not touched. `checked` names the radios then marked on both pages. In the row
// "decrypt RC4" the encrypt algorithm stays 0 although the encrypt page's DES radio is marked,
// since nobody clicked it.
void MainWindowTest::radio_pair_sets_only_its_page_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("encrypt_algorithm");
    QTest::addColumn<int>("decrypt_algorithm");
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("encrypt RC4") << testing::qt(name::encrypt_rc4_radio) << 0 << 2 << 0
                                 << QStringList { testing::qt(name::encrypt_rc4_radio),
                                        testing::qt(name::decrypt_des_radio) };
    QTest::newRow("encrypt DES") << testing::qt(name::encrypt_des_radio) << 0 << 1 << 0
                                 << QStringList { testing::qt(name::encrypt_des_radio),
                                        testing::qt(name::decrypt_des_radio) };
    QTest::newRow("decrypt RC4") << testing::qt(name::decrypt_rc4_radio) << 1 << 0 << 2
                                 << QStringList { testing::qt(name::encrypt_des_radio),
                                        testing::qt(name::decrypt_rc4_radio) };
    QTest::newRow("decrypt DES") << testing::qt(name::decrypt_des_radio) << 1 << 0 << 1
                                 << QStringList { testing::qt(name::encrypt_des_radio),
                                        testing::qt(name::decrypt_des_radio) };
}

// Clicks one radio twice and checks the state after each click, then the marks of the four radios,
// so a pair that reached over to the other page would show either way.
void MainWindowTest::radio_pair_sets_only_its_page() {
    QFETCH(QString, button);
    QFETCH(int, page);
    QFETCH(int, encrypt_algorithm);
    QFETCH(int, decrypt_algorithm);
    QFETCH(QStringList, checked);
    ProgramUnderTest program;
    ui::show_tab_page(program.host, page);
    // The data row carries the control's name as text; it is also the widget's object name, so
    // findChild can use it directly.
    auto* radio = program.window->findChild<QRadioButton*>(button);
    // Twice: a click on the button already checked sets its variable again.
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(radio, Qt::LeftButton);
        QCOMPARE(program.state.encrypt_algorithm, encrypt_algorithm);
        QCOMPARE(program.state.decrypt_algorithm, decrypt_algorithm);
        // Wiping the state makes the second click prove something. A radio that is already checked
        // emits clicked but not toggled, so a program listening to toggled would leave the state
        // at 0 and fail the next round.
        program.state = {};
    }
    // The wiped state does not touch the widgets, so the marks can still be checked here.
    for (std::string_view control :
        { name::encrypt_des_radio, name::encrypt_rc4_radio, name::decrypt_des_radio, name::decrypt_rc4_radio }) {
        QCOMPARE(program.control<QRadioButton>(control)->isChecked(), checked.contains(testing::qt(control)));
    }
}

// `cleared` names the boxes that must be empty after the click: four on the encrypt page, three on
// the decrypt page, which has no confirmation box. The test takes a box not named to be kept.
void MainWindowTest::reset_clears_only_its_page_data() {
    QTest::addColumn<QString>("reset");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("cleared");
    QTest::newRow("encrypt page") << testing::qt(name::encrypt_reset_button) << 0
                                  << QStringList { testing::qt(name::encrypt_source_box),
                                         testing::qt(name::encrypt_output_box), testing::qt(name::encrypt_password_box),
                                         testing::qt(name::encrypt_confirm_box) };
    QTest::newRow("decrypt page") << testing::qt(name::decrypt_reset_button) << 1
                                  << QStringList { testing::qt(name::decrypt_source_box),
                                         testing::qt(name::decrypt_output_box),
                                         testing::qt(name::decrypt_password_box) };
}

// Fills the seven boxes and chooses RC4 on both pages, then presses one Reset button. What must
// survive is set to something other than its starting value beforehand, because a reset could not
// be told from an untouched default otherwise.
void MainWindowTest::reset_clears_only_its_page() {
    QFETCH(QString, reset);
    QFETCH(int, page);
    QFETCH(QStringList, cleared);
    ProgramUnderTest program;
    const std::string_view boxes[] = { name::encrypt_source_box, name::encrypt_output_box, name::encrypt_password_box,
        name::encrypt_confirm_box, name::decrypt_source_box, name::decrypt_output_box, name::decrypt_password_box };
    for (std::string_view box : boxes) {
        // Texts are put into the other page's boxes as well; without them their being kept could
        // not be seen.
        set_box(program, box, QStringLiteral("text of %1").arg(testing::qt(box)));
    }
    // RC4 is chosen because DES is the starting choice: a Reset that also put the algorithm back
    // would go unnoticed with DES. Each page comes to the front before its radio is clicked, as it
    // would for a user.
    ui::show_tab_page(program.host, 0);
    QTest::mouseClick(program.control<QRadioButton>(name::encrypt_rc4_radio), Qt::LeftButton);
    ui::show_tab_page(program.host, 1);
    QTest::mouseClick(program.control<QRadioButton>(name::decrypt_rc4_radio), Qt::LeftButton);
    // Back to the page under test, whose Reset button must be in front for the click.
    ui::show_tab_page(program.host, page);

    QTest::mouseClick(program.window->findChild<QPushButton*>(reset), Qt::LeftButton);

    for (std::string_view box : boxes) {
        const bool empty = cleared.contains(QString::fromUtf8(box));
        // Compares in both directions: a listed box must be empty, an unlisted one must not be.
        // For the encrypt row that means four empty and three kept.
        QCOMPARE(text_of(program, box).isEmpty(), empty);
    }
    // 2 is RC4: Reset empties boxes but leaves the algorithm choice, both in the state and on the
    // radios below.
    QCOMPARE(program.state.encrypt_algorithm, 2);
    QCOMPARE(program.state.decrypt_algorithm, 2);
    QVERIFY(program.control<QRadioButton>(name::encrypt_rc4_radio)->isChecked());
    QVERIFY(program.control<QRadioButton>(name::decrypt_rc4_radio)->isChecked());
}

// Goes through the three ways to a page: the menu item, the tab, and show_tab_page itself. The
// controls' visibility is checked with the page number, since a number could change while the
// wrong controls stay in view.
void MainWindowTest::pages_come_to_the_front_by_menu_and_tab() {
    ProgramUnderTest program;
    const vaultrix::host::Control tabs = ui::main_control(name::tab_control);
    auto current_page = [&] { return program.host.read_property(tabs, vaultrix::host::Property::current_page); };

    // trigger() runs the action without opening the menu, so the focus is not disturbed by a
    // popup.
    menu_action(program, "解密文件")->trigger();
    QCOMPARE(current_page(), "1");
    QVERIFY(all_visible(program, decrypt_page_controls, true));
    QVERIFY(all_visible(program, encrypt_page_controls, false)); // the language button too
    // The control focused before may have been hidden with its page. The focus must be inside the
    // tab control afterwards, or the keyboard would have nowhere to go on from.
    QVERIFY(program.control(name::tab_control)->isAncestorOf(QApplication::focusWidget()));

    // The item of the page already in front must not toggle or move on to the other page.
    menu_action(program, "解密文件")->trigger();
    QCOMPARE(current_page(), "1");

    auto* strip = program.control(name::tab_control)->findChild<QTabBar*>();
    // The click lands in the middle of the first tab; tabRect() gives coordinates of the strip,
    // which is also the widget clicked.
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(0).center());
    QCOMPARE(current_page(), "0");
    QVERIFY(all_visible(program, encrypt_page_controls, true));
    QVERIFY(all_visible(program, decrypt_page_controls, false));

    // Pages outside the control are clamped to the first and the last.
    ui::show_tab_page(program.host, 7);
    // There are two pages, 0 and 1, so 7 ends at 1, and -3 below ends at 0.
    QCOMPARE(current_page(), "1");
    ui::show_tab_page(program.host, -3);
    QCOMPARE(current_page(), "0");
    menu_action(program, "加密文件")->trigger();
    QCOMPARE(current_page(), "0");
}

void MainWindowTest::menu_shows_shortcuts_beside_captions() {
    ProgramUnderTest program;
    QStringList top;
    for (QAction* action : program.window->findChild<QMenuBar*>()->actions()) {
        top << action->text();
    }
    // Compares the whole list, so an added, missing or reordered menu fails as well.
    QCOMPARE(top, (QStringList { "程序(&P)", "帮助(&H)" }));
    const QList<QAction*> program_items = menu_action(program, "程序(&P)")->menu()->actions();
    QStringList captions;
    for (QAction* action : program_items) {
        // Separators have no caption of their own; the dash keeps their places in the list, so the
        // grouping of the items is checked together with their order.
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    // The captions hold no key text. The keys live in the actions' shortcuts, checked below, and
    // Qt draws them beside the caption.
    QCOMPARE(captions, (QStringList { "加密文件", "解密文件", "-", "升级", "广告", "-", "退出" }));
    QStringList ad_items;
    for (QAction* action : menu_action(program, "广告")->menu()->actions()) {
        ad_items << action->text();
    }
    QCOMPARE(ad_items, (QStringList { "屏蔽广告", "投放广告" }));
    QStringList help_items;
    for (QAction* action : menu_action(program, "帮助(&H)")->menu()->actions()) {
        help_items << action->text();
    }
    QCOMPARE(help_items, (QStringList { "说明书", "官方网站", "关于" }));

    // The shortcuts stay through every language.
    for (int language = 0; language < ui::language_count; ++language) {
        // The actions are still found by their starting captions here, although the loop has
        // changed the language: menu_action goes by object name.
        QCOMPARE(menu_action(program, "升级")->shortcut(), QKeySequence(QStringLiteral("Ctrl+U")));
        QCOMPARE(menu_action(program, "退出")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        QCOMPARE(menu_action(program, "说明书")->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
        // An application shortcut works while any window of the program is active, where Qt's
        // default context would tie it to the window holding the action.
        QCOMPARE(menu_action(program, "退出")->shortcutContext(), Qt::ApplicationShortcut);
        ui::switch_language(program.host, program.state);
    }
}

// Presses the shortcuts where another widget could take them first: in a line edit, and in the web
// view. Each press must open exactly one more address, so the running count also catches a key
// handled twice.
void MainWindowTest::shortcut_acts_inside_an_edit_box() {
    BrowserCatcher browser;
    ProgramUnderTest program;
    auto* box = program.control<QLineEdit>(name::encrypt_source_box);
    box->setText(QStringLiteral("abc"));
    box->setFocus();
    // The focus arrives only once the window is active, which may take some turns of the event
    // loop; hence the waiting comparison.
    QTRY_COMPARE(QApplication::focusWidget(), box);

    QTest::keyClick(box, Qt::Key_H, Qt::ControlModifier);
    // Unchanged text shows that the key went to the menu and was not used for editing.
    QCOMPARE(box->text(), QStringLiteral("abc"));
    // site_address is a string view, so its length is passed along and not found by searching for
    // an end mark.
    QCOMPARE(browser.opened,
        (QStringList { QString::fromUtf8(ui::site_address.data(), ui::site_address.size())
            + QStringLiteral("/nd.jsp?id=9&_np=107_318") }));

    QTest::keyClick(box, Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(browser.opened.size(), 2);
    QVERIFY(browser.opened.back().endsWith(QStringLiteral("/pd.jsp?id=21&_pp=3_316")));

    // In English too.
    ui::switch_language(program.host, program.state);
    // The second of two switches: the interface goes from Simplified through Traditional Chinese
    // to English.
    ui::switch_language(program.host, program.state);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(browser.opened.size(), 3);
    QCOMPARE(box->text(), QStringLiteral("abc"));

    // And inside the web view, whose engine widget takes most keys for the page.
    QWidget* view = program.control(name::ad_panel);
    // The view passes the focus on to a widget of the web engine inside it. That inner widget gets
    // a real user's keys, so it is asked for through focusWidget() and checked to lie within the
    // view before a key is sent to it.
    view->setFocus();
    QWidget* engine = QApplication::focusWidget();
    QVERIFY(engine != nullptr && view->isAncestorOf(engine));
    QTest::keyClick(engine, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(browser.opened.size(), 4);
}

// No xdg-open and no browser on the path: the link's message box says the page could not be
// opened and gives its address, in the interface language.
void MainWindowTest::web_link_without_a_browser_says_so_with_its_address() {
    // An existing but empty folder as the whole PATH makes the search for xdg-open or a browser
    // end with nothing found. This test has no BrowserCatcher, because the real way of opening a
    // link is what it checks.
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    qputenv("PATH", empty.path().toLocal8Bit());
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    {
        // The inner block destroys the program and the answerer before the environment is put back
        // below.
        ProgramUnderTest program;
        ModalAnswerer answerer(press_ok);
        const QString manual = QString::fromUtf8(ui::site_address.data(), ui::site_address.size())
            + QStringLiteral("/nd.jsp?id=9&_np=107_318");
        // The first message comes in the starting language. After two switches the same item gives
        // the second one in English, which shows that the text is chosen when the box is shown,
        // not when the program starts.
        menu_action(program, "说明书")->trigger();
        ui::switch_language(program.host, program.state);
        ui::switch_language(program.host, program.state);
        menu_action(program, "说明书")->trigger();
        // The address follows a line break in both languages and is itself not translated.
        QCOMPARE(answerer.messages,
            (QStringList { QStringLiteral("无法打开网页，没有找到浏览器。网页地址：\n") + manual,
                QStringLiteral("The web page could not be opened: no web browser was found. Its address:\n")
                    + manual }));
    }
    qputenv("PATH", path);
    // qgetenv() gives an empty array for a variable that is not set, so BROWSER is put back only
    // if it had a value; otherwise it stays unset.
    if (!browser.isEmpty()) {
        qputenv("BROWSER", browser);
    }
}

// Tries a box, a button and a radio, as each handles keys in its own way. Each round needs a new
// program because the last one ended with its window closed.
void MainWindowTest::escape_closes_the_window() {
    for (std::string_view focus : { name::encrypt_password_box, name::encrypt_open_button, name::encrypt_rc4_radio }) {
        ProgramUnderTest program;
        QWidget* control = program.control(focus);
        control->setFocus();
        // Enter on the Open button would start a modal dialog, and with no ModalAnswerer in this
        // test nothing would close it, so the button is left out of the Enter check.
        if (qobject_cast<QPushButton*>(control) == nullptr) { // Enter presses a focused button
            QTest::keyClick(control, Qt::Key_Return);
            QVERIFY2(program.window->isVisible(), "Enter has no meaning of the window's own");
        }
        // A shortcut matches its modifiers too, so Shift+Esc is a different key and must leave the
        // window open.
        QTest::keyClick(control, Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY(program.window->isVisible());
        QTest::keyClick(control, Qt::Key_Escape);
        QVERIFY2(!program.window->isVisible(), focus.data());
    }
}

// Ending the program ends this process, so the window runs in a child run of this test.
void MainWindowTest::program_ends_with_code_zero_by_quit_item_and_escape() {
    // The same slot plays two parts. With the variable unset it is the parent, which starts the
    // children further down. With it set it is a child, which ends the program in the way the
    // variable names and does not go on to the parent's loop.
    if (qEnvironmentVariableIsSet("VAULTRIX_QUIT_CHILD")) {
        const QByteArray how = qgetenv("VAULTRIX_QUIT_CHILD");
        if (how == "escape") {
            // The program's own start sequence, ended by Esc in a box: the event loop ends
            // with the window and everything is torn down in order. Esc is a shortcut of the
            // window, so it is sent once the window is shown and active, however long that takes.
            ui::ProgramState state;
            // Polls instead of waiting once: run_program creates the window later and then stays
            // in its event loop, so the timer is the way to act from inside. It cannot fire before
            // that loop runs.
            auto* send_escape = new QTimer(qApp);
            QObject::connect(send_escape, &QTimer::timeout, [send_escape] {
                QWidget* window = QApplication::activeWindow();
                // Null while no window is active, while the active one is not yet shown, or if it
                // has no source box; in those cases the next tick tries again.
                auto* box = window == nullptr || !window->isVisible()
                    ? nullptr
                    : window->findChild<QLineEdit*>(testing::qt(name::encrypt_source_box));
                if (box == nullptr) {
                    return;
                }
                // Stopped before the key is sent, because the window is going away afterwards and
                // another tick must not send a second Esc.
                send_escape->stop();
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Escape);
            });
            send_escape->start(10);
            // Hands run_program's return value over as the exit code of the process, which the
            // parent compares with 0. std::exit also runs the exit handlers and the destructors of
            // static objects, so a crash during that part shows in the parent as well.
            std::exit(vaultrix::host::run_program(
                {}, [&state](vaultrix::host::Host& host) { return ui::program_layouts(host, state); },
                ui::main_window_name));
        }
        ProgramUnderTest program;
        if (how == "shortcut") {
            // A window's shortcut acts only in the active window.
            if (!QTest::qWaitForWindowActive(program.window.get())) {
                // A code of its own, so that a window that never became active can be told from a
                // shortcut that did nothing, which ends with 3.
                std::_Exit(4);
            }
            program.control(name::encrypt_source_box)->setFocus();
            QTest::keyClick(program.control(name::encrypt_source_box), Qt::Key_Q, Qt::ControlModifier);
        } else {
            // trigger() does not go through the key handling, so this way needs no active window.
            menu_action(program, "退出")->trigger();
        }
        // Any code but 0 makes the parent's comparison fail; returning from the slot instead could
        // end the test run with 0 and look like success.
        std::_Exit(3); // not reached when the item works
    }
    for (std::string_view how : { "shortcut", "menu", "escape" }) {
        // Starts this test program again for this one slot, with the way to end it in the
        // variable. One child per way is needed, since each way ends its process.
        const vaultrix::test_support::ChildRun run = vaultrix::test_support::run_self(
            { QStringLiteral("program_ends_with_code_zero_by_quit_item_and_escape") },
            QStringLiteral("VAULTRIX_QUIT_CHILD"), QString::fromLatin1(how));
        // Asked in this order because an exit code means something only for a process that has
        // finished and has not crashed.
        QVERIFY2(run.finished, how.data());
        QVERIFY2(!run.crashed, how.data());
        QCOMPARE(run.exit_code, 0);
    }
}

// Opens the dialog four times: once accepted, then cancelled with a full path, with a relative
// path and on the other page. The answerer notes where each dialog started, and the checks after
// each click look at the last note.
void MainWindowTest::open_dialog_fills_the_box_and_keeps_its_choice_per_page() {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("原文 1.txt"));
    // The file has to exist, since a dialog in ExistingFile mode does not accept a name that is
    // not there.
    QFile(file).open(QIODevice::WriteOnly);
    QDir(folder.path()).mkdir(QStringLiteral("子目录"));
    const QString start_directory = QDir::currentPath();
    ProgramUnderTest program;
    QStringList shown_at_start;
    QStringList folder_at_start;
    QString chosen = file;
    bool cancel = false;
    // Runs while the click that opened the dialog is still waiting for the dialog to close. It
    // captures by reference, so setting `cancel` later changes how the following dialogs are
    // answered.
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        // Qt's own dialog is needed here: a native one would have no child widgets for the
        // answerer to find and fill in.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        // value(0) gives an empty string when nothing is selected, where indexing would be out of
        // range.
        shown_at_start << dialog->selectedFiles().value(0);
        folder_at_start << dialog->directory().absolutePath();
        if (cancel) {
            dialog->reject();
        } else {
            // Typed into the dialog's field once the field has the keyboard focus, as a user
            // would: the dialog is then in the same state however loaded the machine is.
            // selectFile() leaves a focused field alone, and the dialog would stay open on an
            // empty choice.
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(field != nullptr);
            QTRY_VERIFY(field->hasFocus());
            field->setText(chosen);
            // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call
            // is virtual, so QFileDialog's own version still runs and checks the name.
            static_cast<QDialog*>(dialog)->accept();
        }
    });

    QTest::mouseClick(program.control(name::encrypt_open_button), Qt::LeftButton);
    QCOMPARE(text_of(program, name::encrypt_source_box), file);
    // A file dialog must not move the working directory, because relative paths typed into the
    // boxes are resolved against it.
    QCOMPARE(QDir::currentPath(), start_directory); // the folder the program was started in
    QCOMPARE(
        program.host.read_property(ui::main_control(name::encrypt_file_dialog), vaultrix::host::Property::chosen_file),
        file.toStdString());

    // The dialog starts at the path in its box: the file there, or the folder a typed path
    // names, relative paths meaning the working directory's.
    cancel = true;
    // Cancelled this time: only the starting selection matters, which must be the file already in
    // the box.
    QTest::mouseClick(program.control(name::encrypt_open_button), Qt::LeftButton);
    QVERIFY(shown_at_start.back().endsWith(QStringLiteral("原文 1.txt")));
    // Makes the relative path below mean the temporary folder. The file in that path does not
    // exist but its folder does, so the dialog is expected to start in that folder.
    QDir::setCurrent(folder.path());
    set_box(program, name::encrypt_source_box, QStringLiteral("子目录/not yet there.txt"));
    QTest::mouseClick(program.control(name::encrypt_open_button), Qt::LeftButton);
    // Cancelling leaves the text as typed, unlike the folder browser, where Cancel empties its
    // box.
    QCOMPARE(text_of(program, name::encrypt_source_box), QStringLiteral("子目录/not yet there.txt"));
    QCOMPARE(folder_at_start.back(), QDir(folder.filePath(QStringLiteral("子目录"))).absolutePath());
    QDir::setCurrent(start_directory);

    // The decrypt page's box is empty and its dialog has chosen nothing yet: it starts in the
    // last folder used in this run, with no file.
    ui::show_tab_page(program.host, 1);
    QTest::mouseClick(program.control(name::decrypt_open_button), Qt::LeftButton);
    QVERIFY(!shown_at_start.back().endsWith(QStringLiteral("原文 1.txt")));
    // The expected folder is the one the file was chosen from, not the subfolder where the
    // cancelled dialog had started: only an accepted choice counts as the last folder used.
    QCOMPARE(folder_at_start.back(), QDir(folder.path()).absolutePath());
    QVERIFY(text_of(program, name::decrypt_source_box).isEmpty());
    // One accepted and three cancelled dialogs; another number would mean that a click opened none
    // or more than one.
    QCOMPARE(answerer.answered, 4);
}

// Checks the texts that come from Qt itself, the standard buttons, in the three kinds of dialog
// the program opens: file, folder and message box.
void MainWindowTest::qt_dialogs_speak_chinese_in_a_chinese_locale() {
    // Declared before the program, so the translator outlives its widgets. A QTranslator takes
    // itself out of the application when destroyed, which leaves later tests with the untranslated
    // buttons.
    const std::unique_ptr<QTranslator> chinese(
        vaultrix::host::install_qt_translations(QLocale(QLocale::Chinese, QLocale::China)));
    QVERIFY(chinese != nullptr);
    ProgramUnderTest program;
    QStringList buttons;
    ModalAnswerer answerer([&](QWidget* modal) {
        // The captions are collected before reject(), while the dialog still exists.
        for (QDialogButtonBox* box : modal->findChildren<QDialogButtonBox*>()) {
            for (QAbstractButton* button : box->buttons()) {
                buttons << button->text();
            }
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        }
    });

    QTest::mouseClick(program.control(name::encrypt_open_button), Qt::LeftButton);
    QCOMPARE(buttons, (QStringList { "打开(&O)", "取消" }));
    buttons.clear();
    QTest::mouseClick(program.control(name::encrypt_browse_button), Qt::LeftButton);
    QCOMPARE(buttons, (QStringList { "选择(&C)", "取消" }));
    buttons.clear();
    // Only the first password box is filled, so the two differ and the job stops at its message
    // box without needing a file.
    set_box(program, name::encrypt_password_box, QStringLiteral("一"));
    QTest::mouseClick(program.control(name::encrypt_button), Qt::LeftButton);
    // The list holds just this one text: the two file dialogs before it were answered too but are
    // not message boxes.
    QCOMPARE(answerer.messages, QStringList { "两次密码不一致，请重新输入！" });
    QCOMPARE(buttons, QStringList { "确定" });
}

void MainWindowTest::message_box_shows_caption_and_text_centred_over_the_window() {
    ProgramUnderTest program;
    // Centred over the window and centred on the screen must be two different places, or the check
    // of the centre would prove nothing.
    program.window->move(40, 30); // away from the screen's centre
    // What is measured on each box while it is open. The boxes are closed by the time of the
    // checks, so values are kept and not pointers.
    struct Seen {
        QString text;
        QSize size;
        int label_width = 0;
        int text_width = 0;
        QPoint centre;
    };
    std::vector<Seen> seen;
    ModalAnswerer answerer([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // The object name Qt gives the text label inside its message box.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label != nullptr);
            int text_width = 0;
            // A text may have several lines, and the label has to be as wide as the longest, so
            // each is measured on its own.
            for (const QString& line : box->text().split(u'\n')) {
                text_width = std::max(text_width, label->fontMetrics().horizontalAdvance(line));
            }
            seen.push_back(
                { box->text(), box->size(), label->contentsRect().width(), text_width, box->frameGeometry().center() });
        }
        // Closes the box after the measuring, and lets the job go on to its next one.
        press_ok(modal);
    });
    // Both password boxes empty, so the job starts and then finds no source file.
    QTest::mouseClick(program.control(name::encrypt_button), Qt::LeftButton);
    // value(0) gives an empty string if no box came, so the test fails on the comparison instead
    // of reading past the end.
    QCOMPARE(answerer.messages.value(0), QStringLiteral("加密开始！"));
    QVERIFY(!seen.empty());
    // Asks for the font by class name, as the application may set a different one for message
    // boxes. It stands in for the title bar's font in the width estimate below.
    const QFontMetrics metrics(QApplication::font("QMessageBox"));
    for (const Seen& box : seen) {
        // The title bar's caption beside room for the frame's icon and close button.
        QVERIFY2(box.size.width() >= metrics.horizontalAdvance(QStringLiteral("信息：")) + 4 * metrics.height(),
            qPrintable(QStringLiteral("%1: %2 wide").arg(box.text).arg(box.size.width())));
        // With the label at least as wide as its longest line, no line of the message is wrapped
        // or cut off.
        QVERIFY2(box.label_width >= box.text_width,
            qPrintable(QStringLiteral("%1: %2 of %3").arg(box.text).arg(box.label_width).arg(box.text_width)));
        // Halving an odd difference in size can shift a centre by one pixel across and one down,
        // so a total distance of up to 2 is accepted.
        QVERIFY2((box.centre - program.window->frameGeometry().center()).manhattanLength() <= 2,
            qPrintable(QStringLiteral("%1,%2 over %3,%4")
                           .arg(box.centre.x())
                           .arg(box.centre.y())
                           .arg(program.window->frameGeometry().center().x())
                           .arg(program.window->frameGeometry().center().y())));
    }
}

// In UTF-16 a high surrogate (0xD800 to 0xDBFF) needs a low one (0xDC00 to 0xDFFF) right after it.
// The rows break this in three ways: a high one followed by an ordinary character, a low one with
// none before it, and both halves in the wrong order. None of them has a valid UTF-8 form.
void MainWindowTest::password_with_a_lone_surrogate_is_unusable_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("high surrogate alone") << QStringLiteral("密") + QChar(0xD800) + QStringLiteral("码");
    QTest::newRow("low surrogate alone") << QStringLiteral("密") + QChar(0xDC00);
    QTest::newRow("low before high") << QString(QChar(0xDC00)) + QChar(0xD800);
}

void MainWindowTest::password_with_a_lone_surrogate_is_unusable() {
    QFETCH(QString, password);
    ProgramUnderTest program;
    ModalAnswerer answerer(press_ok);
    // Pasted, as a lone surrogate comes; the same text in both boxes, so they agree.
    set_box(program, name::encrypt_password_box, password);
    set_box(program, name::encrypt_confirm_box, password);
    QTest::mouseClick(program.control(name::encrypt_button), Qt::LeftButton);
    // The only message: the password is refused before the job announces its start, so "加密开始！"
    // must not appear.
    QCOMPARE(answerer.messages, QStringList { "密码中含有无法使用的字符，请重新输入！" });
}

// The fourth row mixes both cases: 0xD800 followed by 0xDFFF forms a valid pair, U+103FF, and the
// 0xDC00 after it stands alone. The empty row makes sure that a read without any text works too.
void MainWindowTest::secret_text_is_the_box_text_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QStringLiteral("s3cret pass");
    QTest::newRow("CJK") << QStringLiteral("中文密码");
    QTest::newRow("beyond the BMP") << QStringLiteral("密\U0001D11E码");
    QTest::newRow("lone surrogates") << QStringLiteral("密") + QChar(0xD800) + QChar(0xDFFF) + QChar(0xDC00);
    QTest::newRow("empty") << QString();
}

// The password boxes are read for the jobs as SecretText, byte for byte what the text property
// gives (a lone surrogate included, which the jobs then refuse).
void MainWindowTest::secret_text_is_the_box_text() {
    QFETCH(QString, text);
    ProgramUnderTest program;
    set_box(program, name::encrypt_password_box, text);
    const auto box = ui::main_control(name::encrypt_password_box);
    // Compares the two ways of reading with each other and not with fixed bytes, so the text
    // property is the reference and any change in how it encodes must be made in both.
    QCOMPARE(program.host.read_secret_text(box).view(), program.host.read_property(box, vaultrix::host::Property::text));
}

// Cancelling the folder browser is a choice of its own: it empties the output box, which the job
// then takes as the source's folder (see empty_output_folder_means_the_sources_folder).
void MainWindowTest::cancelled_folder_browser_empties_the_box() {
    ProgramUnderTest program;
    QString title;
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        title = dialog->windowTitle();
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        dialog->reject();
    });
    // The box starts with an existing folder, so its being empty afterwards can only come from
    // Cancel.
    set_box(program, name::encrypt_output_box, QDir::tempPath());
    QTest::mouseClick(program.control(name::encrypt_browse_button), Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("请选择输出目录："));
    QVERIFY(text_of(program, name::encrypt_output_box).isEmpty());

    // The same again for the decrypt page, which has its own button and box.
    ui::show_tab_page(program.host, 1);
    set_box(program, name::decrypt_output_box, QDir::tempPath());
    QTest::mouseClick(program.control(name::decrypt_browse_button), Qt::LeftButton);
    QVERIFY(text_of(program, name::decrypt_output_box).isEmpty());
    QCOMPARE(answerer.answered, 2);
}

void MainWindowTest::chosen_folder_fills_the_box() {
    QTemporaryDir folder;
    ProgramUnderTest program;
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        // The folder typed into the dialog's field once it has the focus, as a user may.
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(field != nullptr);
        QTRY_VERIFY(field->hasFocus());
        field->setText(folder.path());
        // Cast for the same reason as in the Open dialog test: accept() is public only in the base
        // class.
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(program.control(name::encrypt_browse_button), Qt::LeftButton);
    // absolutePath() brings the expected path into the form the box is expected to hold, without
    // doubled separators.
    QCOMPARE(text_of(program, name::encrypt_output_box), QDir(folder.path()).absolutePath());
}

// Checks the order in which the browser looks for a starting folder. Each dialog is cancelled,
// since only where it starts matters.
void MainWindowTest::folder_browser_starts_at_its_box_else_the_sources_folder_else_home() {
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("输出"));
    QDir(folder.path()).mkpath(QStringLiteral("原文"));
    ProgramUnderTest program;
    QStringList started_in;
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        started_in << dialog->directory().absolutePath();
        dialog->reject();
    });
    // The output box wins if its folder exists. If it is empty, the source's folder is used, even
    // though a.txt itself does not exist. If both boxes name a folder that is gone, or both are
    // empty, the home folder is left.
    const struct {
        QString output_box, source_box, expected;
    } cases[] = {
        { folder.filePath(QStringLiteral("输出")), folder.filePath(QStringLiteral("原文/a.txt")),
            folder.filePath(QStringLiteral("输出")) },
        { QString(), folder.filePath(QStringLiteral("原文/a.txt")), folder.filePath(QStringLiteral("原文")) },
        { folder.filePath(QStringLiteral("gone")), folder.filePath(QStringLiteral("gone/a.txt")), QDir::homePath() },
        { QString(), QString(), QDir::homePath() },
    };
    for (const auto& c : cases) {
        // Both boxes are set in each round, because the Cancel of the round before has emptied the
        // output box.
        set_box(program, name::encrypt_output_box, c.output_box);
        set_box(program, name::encrypt_source_box, c.source_box);
        QTest::mouseClick(program.control(name::encrypt_browse_button), Qt::LeftButton);
        QCOMPARE(started_in.back(), QDir(c.expected).absolutePath());
    }
    QCOMPARE(answerer.answered, 4);
}

// A file goes to the page's source box and a folder to its output box, wherever on the page they
// land. With several items the first file counts: "file2" before "file" gives file2, and "folder"
// before "file" gives the file and leaves the output box empty.
void MainWindowTest::drop_lands_by_what_and_where_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("dropped"); // "file", "file2", "folder" in the temporary folder
    QTest::addColumn<QString>("on"); // a control's name, or "page" for the tab control around them
    QTest::addColumn<QString>("source"); // what the page's source box then holds
    QTest::addColumn<QString>("output"); // and its output box
    const struct {
        int page;
        QStringList dropped;
        std::string_view on;
        const char* source;
        const char* output;
    } rows[] = {
        { 0, { "file" }, name::encrypt_source_box, "file", "" },
        { 0, { "file" }, name::encrypt_output_box, "file", "" },
        { 0, { "file" }, name::encrypt_password_box, "file", "" },
        { 0, { "file" }, name::encrypt_button, "file", "" },
        { 1, { "file" }, {}, "file", "" },
        { 0, { "folder" }, name::encrypt_output_box, "", "folder" },
        { 0, { "folder" }, name::encrypt_source_box, "", "folder" },
        { 1, { "folder" }, name::decrypt_password_box, "", "folder" },
        { 1, { "folder" }, {}, "", "folder" },
        { 0, { "file2", "file" }, name::encrypt_source_box, "file2", "" },
        { 1, { "folder", "file" }, name::decrypt_output_box, "file", "" },
    };
    for (const auto& row : rows) {
        // An empty name in a row stands for the page itself, which the test turns into the tab
        // control around the controls.
        const QString on = row.on.empty() ? QStringLiteral("page") : testing::qt(row.on);
        QTest::addRow("%s on %s, page %d", qPrintable(row.dropped.join(u'+')), qPrintable(on), row.page)
            << row.page << row.dropped << on << QString::fromLatin1(row.source) << QString::fromLatin1(row.output);
    }
}

// Plays a file manager's drop by sending the drag events straight to the widget, then checks the
// boxes of both pages.
void MainWindowTest::drop_lands_by_what_and_where() {
    QFETCH(int, page);
    QFETCH(QStringList, dropped);
    QFETCH(QString, on);
    QFETCH(QString, source);
    QFETCH(QString, output);
    QTemporaryDir folder;
    // Turns the short names of the rows into paths in this run's temporary folder, which the rows
    // cannot know in advance.
    const QMap<QString, QString> paths {
        { QStringLiteral("file"), folder.filePath(QStringLiteral("拖来的.bin")) },
        { QStringLiteral("file2"), folder.filePath(QStringLiteral("第二个.bin")) },
        { QStringLiteral("folder"), folder.filePath(QStringLiteral("输出")) },
    };
    // The items must really exist, so that the program can tell a file from a folder.
    QFile(paths[QStringLiteral("file")]).open(QIODevice::WriteOnly);
    QFile(paths[QStringLiteral("file2")]).open(QIODevice::WriteOnly);
    QVERIFY(QDir().mkdir(paths[QStringLiteral("folder")]));
    ProgramUnderTest program;
    ui::show_tab_page(program.host, page);
    QWidget* target
        = on == QStringLiteral("page") ? program.control(name::tab_control) : program.control(on.toStdString());
    // A control on the page behind could not receive a drop from a user, so the row has to name
    // one of the page in front.
    QVERIFY(target != nullptr && target->isVisible());

    QMimeData data;
    QList<QUrl> urls;
    for (const QString& item : dropped) {
        // A folder as a file manager hands it, with a trailing separator.
        urls << QUrl::fromLocalFile(paths[item] + (item == QStringLiteral("folder") ? QStringLiteral("/") : QString()));
    }
    data.setUrls(urls);
    const QPointF point = QRectF(target->rect()).center();
    // The drag has to be accepted on entering before a drop can follow, so this event goes first
    // and its answer is checked.
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());

    const auto source_box = page == 0 ? name::encrypt_source_box : name::decrypt_source_box;
    const auto output_box = page == 0 ? name::encrypt_output_box : name::decrypt_output_box;
    QCOMPARE(text_of(program, source_box), source.isEmpty() ? QString() : paths[source]);
    // The expected folder path has no trailing separator while the dropped one had, so the program
    // must have removed it.
    QCOMPARE(text_of(program, output_box), output.isEmpty() ? QString() : paths[output]);
    // A line edit takes dropped text by itself. A path dropped on a password box must go to the
    // path boxes and leave no trace in the password.
    for (std::string_view box : { name::encrypt_password_box, name::encrypt_confirm_box, name::decrypt_password_box }) {
        QVERIFY(text_of(program, box).isEmpty());
    }
    // The other page is left alone.
    QVERIFY(text_of(program, page == 0 ? name::decrypt_source_box : name::encrypt_source_box).isEmpty());
    QVERIFY(text_of(program, page == 0 ? name::decrypt_output_box : name::encrypt_output_box).isEmpty());
}

// The prefix 加密过的, which encrypting puts before a file's name, sends a file to the decrypt page.
// It counts only at the start of the file name itself: in a folder's name or further inside the
// name, the file goes to the encrypt page.
void MainWindowTest::command_line_file_fills_the_source_box_of_its_page_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("page");
    QTest::newRow("plain name") << QStringLiteral("/home/用户/报告.doc") << 0;
    QTest::newRow("encrypted name") << QStringLiteral("/home/用户/加密过的报告.doc") << 1;
    QTest::newRow("prefix only in the folder") << QStringLiteral("/home/加密过的/报告.doc") << 0;
    QTest::newRow("prefix inside the name") << QStringLiteral("/home/用户/旧的加密过的报告.doc") << 0;
}

void MainWindowTest::command_line_file_fills_the_source_box_of_its_page() {
    QFETCH(QString, path);
    QFETCH(int, page);
    ProgramUnderTest program;
    // None of these paths exists on the disk, so the page has to be chosen from the name alone.
    ui::open_command_line_file(program.host, path.toStdString());
    const std::string_view filled = page == 0 ? name::encrypt_source_box : name::decrypt_source_box;
    const std::string_view other = page == 0 ? name::decrypt_source_box : name::encrypt_source_box;
    QCOMPARE(text_of(program, filled), path);
    QVERIFY(text_of(program, other).isEmpty());
    // The property is text, hence the number turned into a string for the comparison.
    QCOMPARE(program.host.read_property(ui::main_control(name::tab_control), vaultrix::host::Property::current_page),
        std::to_string(page));
    QVERIFY(program.control(filled)->isVisible());
}

// What a screen reader is told a control is called, as Qt's accessibility reports it: for a
// button or a label its caption unless an accessible name was set, so reading the caption
// property itself would prove nothing.
QString spoken_name(QWidget* widget) {
    // A widget without an accessibility interface gives an empty name here, which fails in the
    // test because the expected names are checked to be non-empty. The interface belongs to Qt and
    // is not deleted by the caller.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible == nullptr ? QString() : accessible->text(QAccessible::Name);
}

// Goes through the window's own layout, so a control added there is covered without touching this
// test. It then has to have a role or a caption.
void MainWindowTest::every_control_has_an_accessible_name() {
    ProgramUnderTest program;
    // The names as the layout gives them: its role, or where it gives none, the caption
    // without its mnemonic mark.
    const std::vector<vaultrix::host::WindowLayout> layouts = ui::program_layouts(program.host, program.state);
    // The program has several windows; only the main one's controls can be looked up through
    // program.control().
    const auto main_layout = std::find_if(layouts.begin(), layouts.end(),
        [](const vaultrix::host::WindowLayout& layout) { return layout.name == ui::main_window_name; });
    QVERIFY(main_layout != layouts.end());
    int named = 0;
    for (const vaultrix::host::ControlLayout& control : main_layout->controls) {
        using Kind = vaultrix::host::ControlKind;
        // A file-open dialog stands in the layout as a control but has no widget in the window to
        // ask for a name.
        if (control.kind == Kind::file_open_dialog) {
            continue;
        }
        QWidget* widget = program.control(control.name);
        QVERIFY2(widget != nullptr, control.name.data());
        // The role comes first. A caption used in its place loses its mnemonic mark: "重置(&B)" is
        // expected to be spoken as "重置(B)".
        const QString expected
            = control.role.empty() ? testing::qt(control.text).remove(QLatin1Char('&')) : testing::qt(control.role);
        QVERIFY2(!expected.isEmpty(), control.name.data());
        QCOMPARE(spoken_name(widget), expected);
        ++named;
    }
    // A lower bound, so that a layout with few controls left in it cannot pass just because the
    // loop had little to check.
    QVERIFY(named >= 28); // both pages, the language button, the tab control and the web view
    // A fixed text, because the loop above compares the widgets with the layout and would not
    // notice a wrong name in the layout itself.
    QCOMPARE(spoken_name(program.control(name::encrypt_source_box)), QStringLiteral("要加密的原文件"));
    // The names follow the language.
    ui::switch_language(program.host, program.state);
    // One switch leads to Traditional Chinese. The mnemonic's letter stays in the name, its mark
    // does not.
    QCOMPARE(spoken_name(program.control(name::encrypt_open_button)), QStringLiteral("打開(O)"));
    QCOMPARE(spoken_name(program.control(name::decrypt_password_caption)), QStringLiteral("密碼："));
}

// `dialog` is compared with fixed texts in the test to choose how the dialog is opened, closed and
// checked, so the spelling has to match there. The opener has the focus before the dialog and must
// have it again afterwards; for the About window this is a box, since a menu item opens it.
void MainWindowTest::focus_comes_back_after_every_dialog_data() {
    QTest::addColumn<QString>("opener"); // focused when the dialog opens
    QTest::addColumn<QString>("dialog");
    QTest::newRow("folder browser, a typed folder confirmed with Enter")
        << testing::qt(name::encrypt_browse_button) << "folder browser";
    QTest::newRow("file-open dialog, a typed path confirmed with Enter")
        << testing::qt(name::decrypt_open_button) << "file-open dialog";
    QTest::newRow("message box, dismissed with Enter") << testing::qt(name::encrypt_button) << "message box";
    QTest::newRow("About window, closed with Esc") << testing::qt(name::encrypt_password_box) << "About window";
}

// Each dialog opened and closed by keyboard alone leaves the main window active, the focus on
// the control that opened it, and Tab going on from there.
void MainWindowTest::focus_comes_back_after_every_dialog() {
    QFETCH(QString, opener);
    QFETCH(QString, dialog);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("原文.txt"));
    QFile(file).open(QIODevice::WriteOnly);
    ProgramUnderTest program;
    QWidget* control = program.window->findChild<QWidget*>(opener);
    // The program starts on the encrypt page. An opener that is not visible there is on the
    // decrypt page, which then has to come forward, as a hidden control cannot take the focus.
    if (!program.control(name::tab_control)->isAncestorOf(control) || !control->isVisible()) {
        ui::show_tab_page(program.host, 1);
    }
    // Without an active window there is no focus widget, so the checks below would have nothing to
    // compare.
    QTRY_COMPARE(QApplication::activeWindow(), program.window.get());
    set_box(program, name::encrypt_password_box, QStringLiteral("one"));
    // The two passwords differ, so the job ends with a single message box and `answered` can be 1
    // for each row.
    set_box(program, name::encrypt_confirm_box, QStringLiteral("two")); // the job stops at its first box
    control->setFocus();
    ModalAnswerer answerer([&](QWidget* modal) {
        if (auto* file_dialog = qobject_cast<QFileDialog*>(modal)) {
            auto* field = file_dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(field != nullptr);
            field->setFocus();
            field->setText(dialog == QStringLiteral("folder browser") ? folder.path() : file);
            // Return in the field confirms the dialog as a user's key does; accept() would skip
            // the key handling that this test is about.
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            // The keys go to the dialog itself: Esc closes the About window, Return presses the
            // message box's button.
            QTest::keyClick(modal, dialog == QStringLiteral("About window") ? Qt::Key_Escape : Qt::Key_Return);
        }
    });
    if (dialog == QStringLiteral("About window")) {
        // This item has no button in the window, so it is triggered directly and the focus stays
        // in the password box until the window opens.
        menu_action(program, "关于")->trigger();
    } else {
        QTest::keyClick(control, Qt::Key_Return);
    }
    QCOMPARE(answerer.answered, 1);
    // The window system gives the activation back some time after the dialog closes, so this waits
    // before the focus is looked at.
    QTRY_COMPARE(QApplication::activeWindow(), program.window.get());
    QCOMPARE(QApplication::focusWidget(), control);
    // Tab must move on to another control of the window; a focus that only looked right but took
    // no keys would stay where it is.
    QTest::keyClick(control, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != control && program.window->isAncestorOf(QApplication::focusWidget()));
    // The dialog must also have done its work, so that a dialog closed without a result does not
    // pass.
    if (dialog == QStringLiteral("folder browser")) {
        QCOMPARE(text_of(program, name::encrypt_output_box), QDir(folder.path()).absolutePath());
    } else if (dialog == QStringLiteral("file-open dialog")) {
        QCOMPARE(text_of(program, name::decrypt_source_box), QDir::toNativeSeparators(file));
    } else if (dialog == QStringLiteral("message box")) {
        QCOMPARE(answerer.messages, QStringList { QStringLiteral("两次密码不一致，请重新输入！") });
    }
}

// Covers both Enter keys on a focused button and an Enter with a modifier held, which must do
// nothing.
void MainWindowTest::enter_presses_a_focused_button() {
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("报告.txt"));
    write_text(source.toStdString(), "twelve bytes");
    ProgramUnderTest program;
    QTRY_COMPARE(QApplication::activeWindow(), program.window.get());
    ModalAnswerer answerer(press_ok);
    set_box(program, name::encrypt_source_box, source);
    set_box(program, name::encrypt_output_box, folder.path());
    set_box(program, name::encrypt_password_box, QStringLiteral("pw"));
    set_box(program, name::encrypt_confirm_box, QStringLiteral("pw"));
    QWidget* encrypt = program.control(name::encrypt_button);
    encrypt->setFocus();
    QTest::keyClick(encrypt, Qt::Key_Return);
    // One press of Enter runs the whole job: the start and success messages are there once each,
    // so the key was not handled twice.
    QCOMPARE(answerer.messages, (QStringList { "加密开始！", "加密数据成功！" }));
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("加密过的报告.txt"))));
    QTRY_COMPARE(QApplication::focusWidget(), encrypt);
    // Enter on the keypad too; the Reset button empties its page.
    QWidget* reset = program.control(name::encrypt_reset_button);
    reset->setFocus();
    // The keypad's Enter has its own key code and carries the keypad modifier, so a button that
    // insists on no modifiers at all would miss it.
    QTest::keyClick(reset, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(text_of(program, name::encrypt_source_box).isEmpty());
    // With a modifier held Enter presses nothing.
    set_box(program, name::encrypt_source_box, source);
    // The Reset button still has the focus, so only the held Ctrl keeps this press from emptying
    // the box again.
    QTest::keyClick(reset, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(text_of(program, name::encrypt_source_box), source);
    // The two boxes came from encrypting; neither Reset nor Ctrl+Enter may show another.
    QCOMPARE(answerer.answered, 2);
}

// Encrypts and decrypts the same file in two passes, DES and then RC4, through the buttons alone,
// and compares the result with the original contents.
void MainWindowTest::file_goes_through_encrypt_and_decrypt_buttons() {
    QTemporaryDir folder;
    QDir(folder.path()).mkdir(QStringLiteral("密文"));
    QDir(folder.path()).mkdir(QStringLiteral("明文"));
    const QString source = folder.filePath(QStringLiteral("报告.txt"));
    const QByteArray contents = QByteArrayLiteral("Vaultrix 文件内容, twenty-odd bytes and more\n");
    write_text(source.toStdString(), contents.toStdString());
    // Each page's other button is clicked first: the last click decides.
    const qsizetype size = contents.size();
    // The DES size is the contents plus 4, rounded up to a multiple of 8; RC4 keeps the length.
    // The contents are 49 bytes in UTF-8, as each of the four Chinese characters takes three: (49
    // + 4 + 7) / 8 * 8 = 56 for DES and 49 for RC4. The different sizes also show which algorithm
    // really ran.
    const struct {
        std::string_view encrypt_first, encrypt_radio, decrypt_first, decrypt_radio;
        qsizetype encrypted_size;
    } passes[] = {
        { name::encrypt_rc4_radio, name::encrypt_des_radio, name::decrypt_rc4_radio, name::decrypt_des_radio,
            (size + 4 + 7) / 8 * 8 },
        { name::encrypt_des_radio, name::encrypt_rc4_radio, name::decrypt_des_radio, name::decrypt_rc4_radio, size },
    };
    // Both passes use the same folders and names, so the second writes over the first one's files.
    // The size check then tells a new file from one left behind.
    for (const auto& pass : passes) {
        ProgramUnderTest program;
        ModalAnswerer answerer(press_ok);
        const QString encrypted_folder = folder.filePath(QStringLiteral("密文"));
        const QString plain_folder = folder.filePath(QStringLiteral("明文"));
        set_box(program, name::encrypt_source_box, source);
        set_box(program, name::encrypt_output_box, encrypted_folder);
        QTest::mouseClick(program.control(pass.encrypt_first), Qt::LeftButton);
        QTest::mouseClick(program.control(pass.encrypt_radio), Qt::LeftButton);
        // Typed as key presses and not set, so that Chinese characters take the same way into the
        // password box as a user's.
        type_text(program.control(name::encrypt_password_box), QStringLiteral("中文密码"));
        type_text(program.control(name::encrypt_confirm_box), QStringLiteral("中文密码"));
        QTest::mouseClick(program.control(name::encrypt_button), Qt::LeftButton);
        QCOMPARE(answerer.messages, (QStringList { "加密开始！", "加密数据成功！" }));

        const QString encrypted = encrypted_folder + QStringLiteral("/加密过的报告.txt");
        QFile encrypted_file(encrypted);
        QVERIFY(encrypted_file.open(QIODevice::ReadOnly));
        const QByteArray cipher_text = encrypted_file.readAll();
        // A readable word of the contents must not turn up in the encrypted file, which would
        // happen if it were merely copied.
        QVERIFY(!cipher_text.contains("Vaultrix"));
        QCOMPARE(cipher_text.size(), pass.encrypted_size); // a DES container, or RC4's bytes

        ui::show_tab_page(program.host, 1);
        set_box(program, name::decrypt_source_box, encrypted);
        set_box(program, name::decrypt_output_box, plain_folder);
        QTest::mouseClick(program.control(pass.decrypt_first), Qt::LeftButton);
        QTest::mouseClick(program.control(pass.decrypt_radio), Qt::LeftButton);
        type_text(program.control(name::decrypt_password_box), QStringLiteral("中文密码"));
        QTest::mouseClick(program.control(name::decrypt_button), Qt::LeftButton);
        // The answerer keeps its messages for the whole pass, so the first two, from encrypting,
        // are skipped.
        QCOMPARE(answerer.messages.mid(2), (QStringList { "解密开始！", "解密数据成功！" }));
        // Each job puts its own prefix before the name it is given, so the decrypted name carries
        // both, the latest in front.
        QFile decrypted(plain_folder + QStringLiteral("/解密过的加密过的报告.txt"));
        QVERIFY(decrypted.open(QIODevice::ReadOnly));
        QCOMPARE(decrypted.readAll(), contents);
    }
    // Two different confirmations stop the job at its first message.
    ProgramUnderTest program;
    ModalAnswerer answerer(press_ok);
    set_box(program, name::encrypt_source_box, source);
    set_box(program, name::encrypt_output_box, folder.path());
    set_box(program, name::encrypt_password_box, QStringLiteral("one"));
    set_box(program, name::encrypt_confirm_box, QStringLiteral("two"));
    QTest::mouseClick(program.control(name::encrypt_button), Qt::LeftButton);
    // The source and folder are valid, so the message can only come from the passwords, and no
    // start message may come before it.
    QCOMPARE(answerer.messages, (QStringList { "两次密码不一致，请重新输入！" }));
}

// RC4 would turn a DES file into noise over the good decrypted file: the window refuses it, as
// vaultrix-cli does, and says to choose DES.
void MainWindowTest::rc4_chosen_for_a_des_file_keeps_the_good_output() {
    QTemporaryDir folder;
    const QByteArray plain = QByteArrayLiteral("the good plaintext, kept\n");
    const QString sealed = folder.filePath(QStringLiteral("加密过的报告.txt"));
    {
        // The first program encrypts with DES, the choice it starts with, and ends with this
        // block; the part below begins with a new window whose answerer has no messages yet.
        ProgramUnderTest program;
        ModalAnswerer answerer(press_ok);
        QFile source(folder.filePath(QStringLiteral("报告.txt")));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write(plain);
        source.close();
        set_box(program, name::encrypt_source_box, source.fileName());
        set_box(program, name::encrypt_output_box, folder.path());
        type_text(program.control(name::encrypt_password_box), QStringLiteral("pw"));
        type_text(program.control(name::encrypt_confirm_box), QStringLiteral("pw"));
        QTest::mouseClick(program.control(name::encrypt_button), Qt::LeftButton);
        QCOMPARE(answerer.messages, (QStringList { "加密开始！", "加密数据成功！" }));
    }
    QDir(folder.path()).mkdir(QStringLiteral("d"));
    const QString good = folder.filePath(QStringLiteral("d/解密过的加密过的报告.txt"));
    // Puts a correct decrypted file exactly where the next job would write its result. Had the job
    // gone ahead, it would have replaced this file.
    QVERIFY(QFile::copy(folder.filePath(QStringLiteral("报告.txt")), good));

    ProgramUnderTest program;
    ModalAnswerer answerer(press_ok);
    ui::show_tab_page(program.host, 1);
    set_box(program, name::decrypt_source_box, sealed);
    set_box(program, name::decrypt_output_box, folder.filePath(QStringLiteral("d")));
    QTest::mouseClick(program.control(name::decrypt_rc4_radio), Qt::LeftButton);
    type_text(program.control(name::decrypt_password_box), QStringLiteral("pw"));
    QTest::mouseClick(program.control(name::decrypt_button), Qt::LeftButton);
    // The job does start; the refusal comes when it has looked at the file, and it names the
    // algorithm to choose.
    QCOMPARE(answerer.messages,
        (QStringList { "解密开始！", "解密数据失败！\n这是用此密码加密的 DES 文件，请选择 DES 解密。" }));
    QFile kept(good);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), plain);
    // Just the good file is in the folder. Hidden files are counted too, so a partly written or
    // temporary file left behind would be noticed.
    QCOMPARE(QDir(folder.filePath(QStringLiteral("d"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Browse then Cancel empties the output box; the job then writes beside its source, never into
// the root folder.
void MainWindowTest::empty_output_folder_means_the_sources_folder() {
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("报告.txt"));
    write_text(source.toStdString(), "contents");
    ProgramUnderTest program;
    ModalAnswerer answerer(press_ok);
    // The output box is never filled, which is the same as the state that Cancel in the folder
    // browser leaves.
    set_box(program, name::encrypt_source_box, source);
    type_text(program.control(name::encrypt_password_box), QStringLiteral("pw"));
    type_text(program.control(name::encrypt_confirm_box), QStringLiteral("pw"));
    QTest::mouseClick(program.control(name::encrypt_button), Qt::LeftButton);
    QCOMPARE(answerer.messages, (QStringList { "加密开始！", "加密数据成功！" }));
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("加密过的报告.txt"))));
    // Joining an empty folder and the name with a slash would give a path in the root folder; this
    // checks that it did not happen.
    QVERIFY(!QFile::exists(QStringLiteral("/加密过的报告.txt")));

    ui::show_tab_page(program.host, 1);
    set_box(program, name::decrypt_source_box, folder.filePath(QStringLiteral("加密过的报告.txt")));
    type_text(program.control(name::decrypt_password_box), QStringLiteral("pw"));
    QTest::mouseClick(program.control(name::decrypt_button), Qt::LeftButton);
    QCOMPARE(answerer.messages.mid(2), (QStringList { "解密开始！", "解密数据成功！" }));
    // The decrypt job follows the same rule, with the encrypted file as its source, so the result
    // lies beside it in the same folder.
    QFile decrypted(folder.filePath(QStringLiteral("解密过的加密过的报告.txt")));
    QVERIFY(decrypted.open(QIODevice::ReadOnly));
    QCOMPARE(decrypted.readAll(), QByteArray("contents"));
}

// Supplies main(), which creates the QApplication and runs the slots, or only those named on the
// command line; the child runs rely on that. The include after it is needed because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_tests.moc"

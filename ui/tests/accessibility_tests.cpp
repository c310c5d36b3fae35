// The windows as assistive technology meets them through Qt's accessibility interfaces: every
// control's role and name in each interface language, the edit boxes labelled by their captions,
// the radio pairs, the page tabs, the focus, the web panel, the windows listed and the About window.
#include "test_support/assistive_technology.h"
#include "ui/languages.h"
#include "window_test_support.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QWindow>

#include <array>
#include <functional>
#include <vector>

using vaultrix::des_algorithm;
using vaultrix::no_algorithm_chosen;
using vaultrix::rc4_algorithm;
using vaultrix::ui::testing::ModalAnswerer;
using vaultrix::ui::testing::ProgramUnderTest;
namespace testing = vaultrix::ui::testing;
namespace ui = vaultrix::ui;
namespace name = vaultrix::ui::name;

namespace {

QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

QAccessibleInterface* accessible(const ProgramUnderTest& program, std::string_view control) {
    return accessible(program.control(control));
}

// Every interface below `root`, depth first, in the order a screen reader walks them.
void walk(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit) {
    visit(root);
    for (int index = 0; index < root->childCount(); ++index) {
        if (QAccessibleInterface* child = root->child(index)) {
            walk(child, visit);
        }
    }
}

struct ExpectedControl {
    std::string_view control;
    QAccessible::Role role;
    std::array<const char*, 3> names; // at start (Simplified Chinese), Traditional Chinese, English
};

using R = QAccessible::Role;

// Written out again here, so that a slip in the program's tables shows up as a difference.
// Buttons are called by their captions without the "&"; the decrypt page's start with mnemonics.
const ExpectedControl expected_controls[] = {
    { name::tab_control, R::Client, { "加密和解密的页面", "加密和解密的頁面", "Encrypt and decrypt pages" } },
    { name::encrypt_source_caption, R::StaticText, { "原文件：", "原文件：", "From:" } },
    { name::encrypt_source_box, R::EditableText, { "要加密的原文件", "要加密的原文件", "File to encrypt" } },
    { name::encrypt_open_button, R::Button, { "打开(O)", "打開(O)", "Open" } },
    { name::encrypt_output_caption, R::StaticText, { "加密到：", "加密到：", "To" } },
    { name::encrypt_output_box, R::EditableText, { "加密到的目录", "加密到的目錄", "Folder for the encrypted file" } },
    { name::encrypt_browse_button, R::Button, { "浏览(S)", "流覽(S)", "Skim" } },
    { name::encrypt_algorithm_caption, R::StaticText, { "格式：", "格式：", "form:" } },
    { name::encrypt_des_radio, R::RadioButton, { "DES", "DES", "DES" } },
    { name::encrypt_rc4_radio, R::RadioButton, { "RC4", "RC4", "RC4" } },
    { name::encrypt_password_caption, R::StaticText, { "密码：", "密碼：", "Password:" } },
    { name::encrypt_password_box, R::EditableText, { "密码", "密碼", "Password" } },
    { name::encrypt_confirm_caption, R::StaticText, { "确认密码：", "確認密碼：", "Affirm password:" } },
    { name::encrypt_confirm_box, R::EditableText, { "确认密码", "確認密碼", "Confirm password" } },
    { name::encrypt_button, R::Button, { "加密(G)", "加密(G)", "Go (encrypt)" } },
    { name::encrypt_reset_button, R::Button, { "重置(B)", "重置(B)", "Blank" } },
    { name::language_button, R::Button, { "切换界面语言", "切換介面語言", "Switch interface language" } },
    { name::decrypt_source_caption, R::StaticText, { "原文件：", "原文件：", "Form:" } },
    { name::decrypt_source_box, R::EditableText, { "要解密的原文件", "要解密的原文件", "File to decrypt" } },
    { name::decrypt_open_button, R::Button, { "打开(O)", "打開(O)", "Open" } },
    { name::decrypt_output_caption, R::StaticText, { "解密到：", "解密到：", "To:" } },
    { name::decrypt_output_box, R::EditableText, { "解密到的目录", "解密到的目錄", "Folder for the decrypted file" } },
    { name::decrypt_browse_button, R::Button, { "浏览(S)", "流覽(S)", "Skim" } },
    { name::decrypt_algorithm_caption, R::StaticText, { "格式：", "格式：", "form:" } },
    { name::decrypt_des_radio, R::RadioButton, { "DES", "DES", "DES" } },
    { name::decrypt_rc4_radio, R::RadioButton, { "RC4", "RC4", "RC4" } },
    { name::decrypt_password_caption, R::StaticText, { "密码：", "密碼：", "Password:" } },
    { name::decrypt_password_box, R::EditableText, { "密码", "密碼", "Password" } },
    { name::decrypt_button, R::Button, { "解密(G)", "解密(G)", "Go (decrypt)" } },
    { name::decrypt_reset_button, R::Button, { "重置(B)", "重置(B)", "Blank" } },
    { name::ad_panel, R::Grouping, { "广告", "廣告", "Advertisement" } },
};

// Each edit box and the caption label beside it.
const std::pair<std::string_view, std::string_view> boxes_and_captions[] = {
    { name::encrypt_source_box, name::encrypt_source_caption },
    { name::encrypt_output_box, name::encrypt_output_caption },
    { name::encrypt_password_box, name::encrypt_password_caption },
    { name::encrypt_confirm_box, name::encrypt_confirm_caption },
    { name::decrypt_source_box, name::decrypt_source_caption },
    { name::decrypt_output_box, name::decrypt_output_caption },
    { name::decrypt_password_box, name::decrypt_password_caption },
};

// The interfaces of the main window that say they have the focus, the web panel's included but
// not the engine's tree inside it: the engine reports its documents focused whenever the page
// has a focus of its own, wherever the window's focus is.
QList<QAccessibleInterface*> focused_interfaces(const ProgramUnderTest& program) {
    QList<QAccessibleInterface*> focused;
    QAccessibleInterface* panel = accessible(program, name::ad_panel);
    const std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* iface) {
        if (iface->state().focused) {
            focused << iface;
        }
        for (int index = 0; iface != panel && index < iface->childCount(); ++index) {
            if (QAccessibleInterface* child = iface->child(index)) {
                visit(child);
            }
        }
    };
    visit(accessible(program.window.get()));
    return focused;
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void every_control_has_its_role_and_name_in_each_language();
    void edit_boxes_are_labelled_by_their_captions();
    void radio_pairs_are_radio_buttons_that_arrow_keys_move_through();
    void page_tabs_report_the_page_in_front();
    void page_tabs_tell_when_the_page_in_front_changes();
    void only_the_focused_control_reports_the_focus();
    void focus_goes_straight_to_the_page_brought_to_the_front();
    void message_box_reports_only_its_button_focused();
    void program_lists_only_shown_windows();
    void about_window_is_a_dialog_with_its_texts_in_reading_order();
    void password_boxes_tell_no_typed_character();
    void radio_pairs_are_labelled_by_their_caption();
    void about_window_texts_take_the_focus_in_turn();
};

void AccessibilityTest::every_control_has_its_role_and_name_in_each_language() {
    ProgramUnderTest program;
    for (int language = 0; language < ui::language_count; ++language) {
        for (const ExpectedControl& expected : expected_controls) {
            const QByteArray where
                = testing::qt(expected.control).toUtf8() + " in language " + QByteArray::number(language);
            QAccessibleInterface* iface = accessible(program, expected.control);
            QVERIFY2(iface != nullptr, where);
            QVERIFY2(iface->role() == expected.role, where);
            QCOMPARE(iface->text(QAccessible::Name), QString::fromUtf8(expected.names[language]));
        }
        // The action buttons share their caption in English, not their name.
        QVERIFY(accessible(program, name::encrypt_button)->text(QAccessible::Name)
            != accessible(program, name::decrypt_button)->text(QAccessible::Name));
        // The language button names the language in force beside what it does.
        QCOMPARE(accessible(program, name::language_button)->text(QAccessible::Description),
            testing::qt(ui::language_names[static_cast<std::size_t>(language)]));
        // The page tabs and their list follow the captions too.
        QAccessibleInterface* strip = accessible(program.control(name::tab_control)->findChild<QTabBar*>());
        QCOMPARE(strip->role(), QAccessible::PageTabList);
        QCOMPARE(strip->text(QAccessible::Name), QString::fromUtf8(expected_controls[0].names[language]));
        const char* const page_names[][3]
            = { { "加密文件", "加密檔", "Encrypt File" }, { "解密文件", "解密檔", "Deciphering File" } };
        for (int page = 0; page < 2; ++page) {
            QCOMPARE(strip->child(page)->role(), QAccessible::PageTab);
            QCOMPARE(strip->child(page)->text(QAccessible::Name), QString::fromUtf8(page_names[page][language]));
        }
        // A description adds to the name or is left empty.
        walk(accessible(program.window.get()), [&](QAccessibleInterface* iface) {
            const QString description = iface->text(QAccessible::Description);
            QVERIFY2(description.isEmpty() || description != iface->text(QAccessible::Name),
                qPrintable(iface->text(QAccessible::Name)));
        });
        QTest::mouseClick(program.control(name::language_button), Qt::LeftButton);
    }
}

void AccessibilityTest::edit_boxes_are_labelled_by_their_captions() {
    ProgramUnderTest program;
    for (const auto& [box, caption] : boxes_and_captions) {
        const auto labels = accessible(program, box)->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.front().first->object(), program.control(caption));
    }
}

void AccessibilityTest::radio_pairs_are_radio_buttons_that_arrow_keys_move_through() {
    ProgramUnderTest program;
    QTRY_COMPARE(QApplication::activeWindow(), program.window.get());
    for (std::string_view radio : { name::encrypt_des_radio, name::encrypt_rc4_radio }) {
        QAccessibleInterface* iface = accessible(program, radio);
        QCOMPARE(iface->role(), QAccessible::RadioButton);
        QVERIFY(iface->state().checkable);
        QCOMPARE(bool(iface->state().checked), radio == name::encrypt_des_radio);
    }
    auto* des = program.control<QRadioButton>(name::encrypt_des_radio);
    auto* rc4 = program.control<QRadioButton>(name::encrypt_rc4_radio);
    des->setFocus();
    // Each key moves to the other button of the pair and checks it, as its click would.
    const struct {
        Qt::Key key;
        QRadioButton* lands_on;
        int algorithm;
    } steps[] = { { Qt::Key_Down, rc4, rc4_algorithm }, { Qt::Key_Up, des, des_algorithm },
        { Qt::Key_Right, rc4, rc4_algorithm }, { Qt::Key_Left, des, des_algorithm } };
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        QCOMPARE(QApplication::focusWidget(), step.lands_on);
        QVERIFY(step.lands_on->isChecked());
        QCOMPARE(program.state.encrypt_algorithm, step.algorithm);
    }
    QVERIFY(!rc4->isChecked());
    // The other page's pair is left alone.
    QVERIFY(program.control<QRadioButton>(name::decrypt_des_radio)->isChecked());
    QCOMPARE(program.state.decrypt_algorithm, no_algorithm_chosen);
}

void AccessibilityTest::page_tabs_report_the_page_in_front() {
    ProgramUnderTest program;
    QAccessibleInterface* strip = accessible(program.control(name::tab_control)->findChild<QTabBar*>());
    // Two tabs and nothing else: the strip's scroll buttons are never shown.
    QCOMPARE(strip->childCount(), 2);
    for (int page : { 0, 1, 0 }) {
        ui::show_tab_page(program.host, page);
        for (int tab = 0; tab < 2; ++tab) {
            QAccessibleInterface* iface = strip->child(tab);
            QCOMPARE(iface->role(), QAccessible::PageTab);
            QCOMPARE(strip->indexOfChild(iface), tab);
            QCOMPARE(iface->parent(), strip);
            QVERIFY(iface->state().selectable);
            QCOMPARE(bool(iface->state().selected), tab == page);
            QVERIFY(!iface->state().focused);
        }
    }
    // Its press action brings the page to the front.
    auto* actions = strip->child(1)->actionInterface();
    QVERIFY(actions != nullptr);
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(
        program.host.read_property(ui::main_control(name::tab_control), vaultrix::host::Property::current_page), "1");
}

// A screen reader learns of the other page from the tabs' state-change events alone: it does
// not read the tabs again on its own.
void AccessibilityTest::page_tabs_tell_when_the_page_in_front_changes() {
    vaultrix::test_support::AssistiveTechnology reader;
    // The page tabs whose selection a state-change event told, and whether each said it was
    // selected then.
    const auto told_selections = [&reader] {
        QStringList told;
        for (const auto& update : reader.told) {
            if (update.type == QAccessible::StateChanged && update.changed_states.selected) {
                told << update.name
                        + (update.state.selected ? QStringLiteral(" selected") : QStringLiteral(" not selected"));
            }
        }
        told.sort();
        return told;
    };
    ProgramUnderTest program;
    QAccessibleInterface* strip = accessible(program.control(name::tab_control)->findChild<QTabBar*>());
    const QString first = strip->child(0)->text(QAccessible::Name);
    const QString second = strip->child(1)->text(QAccessible::Name);
    for (const int page : { 1, 0 }) {
        reader.told.clear();
        ui::show_tab_page(program.host, page);
        const QString front = page == 0 ? first : second;
        const QString back = page == 0 ? second : first;
        QStringList expected { front + QStringLiteral(" selected"), back + QStringLiteral(" not selected") };
        expected.sort();
        QCOMPARE(told_selections(), expected);
    }
}

void AccessibilityTest::only_the_focused_control_reports_the_focus() {
    ProgramUnderTest program;
    QTRY_COMPARE(QApplication::activeWindow(), program.window.get());
    for (std::string_view control : { name::encrypt_password_box, name::encrypt_button, name::encrypt_rc4_radio }) {
        program.control(control)->setFocus();
        QTRY_COMPARE(focused_interfaces(program), (QList<QAccessibleInterface*> { accessible(program, control) }));
    }
    // In the web panel the engine inside takes the focus; the panel is one stop, named, holding
    // the engine's view (and through it the page's tree).
    QWidget* panel = program.control(name::ad_panel);
    panel->setFocus();
    QTRY_VERIFY(panel->isAncestorOf(QApplication::focusWidget()));
    QAccessibleInterface* iface = accessible(panel);
    QCOMPARE(iface->childCount(), 1);
    QCOMPARE(iface->child(0)->object()->parent(), panel);
    QCOMPARE(focused_interfaces(program), (QList<QAccessibleInterface*> { iface }));
    QVERIFY(iface->state().focusable);
}

// A screen reader announces every control the focus passes: from the page left behind it goes to
// the new page at once, not down the controls being hidden.
void AccessibilityTest::focus_goes_straight_to_the_page_brought_to_the_front() {
    ProgramUnderTest program;
    QTRY_COMPARE(QApplication::activeWindow(), program.window.get());
    const struct {
        std::string_view focus_before;
        int page;
        std::string_view focus_after;
    } switches[] = {
        { name::encrypt_source_box, 1, name::decrypt_source_box },
        { name::decrypt_reset_button, 0, name::encrypt_source_box },
        { name::language_button, 1, name::decrypt_source_box },
    };
    for (const auto& change : switches) {
        program.control(change.focus_before)->setFocus();
        QCOMPARE(QApplication::focusWidget(), program.control(change.focus_before));
        QSignalSpy focus_changes(qApp, &QApplication::focusChanged);
        ui::show_tab_page(program.host, change.page);
        QCOMPARE(focus_changes.size(), 1);
        QCOMPARE(QApplication::focusWidget(), program.control(change.focus_after));
    }
}

// A message box is read as an alert with its text; Qt's button box forwards the focus to its
// button, and only the button may say it has it.
void AccessibilityTest::message_box_reports_only_its_button_focused() {
    ProgramUnderTest program;
    QTRY_COMPARE(QApplication::activeWindow(), program.window.get());
    program.control<QLineEdit>(name::encrypt_password_box)->setText(QStringLiteral("one"));
    program.control<QLineEdit>(name::encrypt_confirm_box)->setText(QStringLiteral("two"));
    QStringList focused;
    QStringList texts;
    ModalAnswerer answerer([&](QWidget* modal) {
        QAccessibleInterface* box = accessible(modal);
        QCOMPARE(box->role(), QAccessible::AlertMessage);
        QCOMPARE(box->text(QAccessible::Name), QStringLiteral("信息："));
        walk(box, [&](QAccessibleInterface* iface) {
            if (iface->state().focused) {
                focused << QString::number(iface->role()) + QLatin1Char(' ') + iface->text(QAccessible::Name);
            }
            if (iface->role() == QAccessible::StaticText && !iface->text(QAccessible::Name).isEmpty()) {
                texts << iface->text(QAccessible::Name);
            }
        });
        QTest::keyClick(modal, Qt::Key_Return);
    });
    QTest::keyClick(program.control(name::encrypt_button), Qt::Key_Return);
    QCOMPARE(answerer.answered, 1);
    QCOMPARE(texts, QStringList { QStringLiteral("两次密码不一致，请重新输入！") });
    QCOMPARE(focused.size(), 1);
    QCOMPARE(focused.front(), QString::number(QAccessible::Button) + QStringLiteral(" OK"));
}

void AccessibilityTest::program_lists_only_shown_windows() {
    ProgramUnderTest program;
    QWidget never_shown;
    never_shown.setWindowTitle(QStringLiteral("never shown"));
    (void)never_shown.winId(); // a window of its own, as the web engine's off-screen helper has
    QAccessibleInterface* application = accessible(qApp);
    QObjectList listed;
    for (int index = 0; index < application->childCount(); ++index) {
        QAccessibleInterface* window = application->child(index);
        QCOMPARE(application->indexOfChild(window), index);
        QCOMPARE(window->parent(), application);
        listed << window->object();
    }
    QVERIFY(listed.contains(program.window.get()));
    QVERIFY(!listed.contains(&never_shown));
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible()) {
            QVERIFY2(window->accessibleRoot() == nullptr || !listed.contains(window->accessibleRoot()->object()),
                qPrintable(window->title()));
        }
    }
    QCOMPARE(accessible(program.window.get())->role(), QAccessible::Window);
}

void AccessibilityTest::about_window_is_a_dialog_with_its_texts_in_reading_order() {
    ProgramUnderTest program;
    QStringList texts;
    ModalAnswerer answerer([&](QWidget* modal) {
        QAccessibleInterface* window = accessible(modal);
        QCOMPARE(window->role(), QAccessible::Dialog);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("关于"));
        walk(window, [&](QAccessibleInterface* iface) {
            if (iface->role() == QAccessible::StaticText) {
                texts << iface->text(QAccessible::Name);
            }
        });
        modal->close();
    });
    program.window->findChild<QAction*>(QStringLiteral("关于"))->trigger();
    QCOMPARE(answerer.answered, 1);
    QCOMPARE(texts.size(), 2);
    QVERIFY(texts[0].startsWith(QStringLiteral("开发者：")));
    QVERIFY(texts[1].startsWith(QStringLiteral("Programer:")));
}

// A screen reader reads text events aloud: typing, deleting and clearing a password must tell
// it the mask characters at most, never the characters typed.
void AccessibilityTest::password_boxes_tell_no_typed_character() {
    QStringList told;
    {
        vaultrix::test_support::AssistiveTechnology reader; // the host's masking goes in front of it
        ProgramUnderTest program;
        const QString typed = QStringLiteral("kb-Qz7");
        for (const std::string_view box_name : { name::encrypt_password_box, name::encrypt_confirm_box }) {
            auto* box = program.control<QLineEdit>(box_name);
            box->setFocus();
            QTest::keyClicks(box, typed);
            QTest::keyClick(box, Qt::Key_Backspace);
            QTest::keyClick(box, Qt::Key_Left);
            QTest::keyClick(box, Qt::Key_Delete);
            QCOMPARE(box->text(), QStringLiteral("kb-Q"));
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, QStringLiteral("7zQ"));
        }
        QTest::mouseClick(program.control(name::encrypt_reset_button), Qt::LeftButton);
        QVERIFY(program.control<QLineEdit>(name::encrypt_password_box)->text().isEmpty());
        for (const auto& update : reader.told) {
            told << update.texts << update.name;
        }
    }
    QVERIFY2(!told.filter(QStringLiteral("*")).isEmpty(), "typing told nothing at all");
    for (const QString& text : std::as_const(told)) {
        for (const QChar character : QStringLiteral("kb-Qz7")) {
            QVERIFY2(!text.contains(character), qPrintable(QStringLiteral("told: ") + text));
        }
    }
}

// "格式：" names its page's DES/RC4 pair: each button of the pair is labelled by it.
void AccessibilityTest::radio_pairs_are_labelled_by_their_caption() {
    ProgramUnderTest program;
    const std::pair<std::string_view, std::string_view> radios_and_captions[] = {
        { name::encrypt_des_radio, name::encrypt_algorithm_caption },
        { name::encrypt_rc4_radio, name::encrypt_algorithm_caption },
        { name::decrypt_des_radio, name::decrypt_algorithm_caption },
        { name::decrypt_rc4_radio, name::decrypt_algorithm_caption },
    };
    for (const auto& [radio, caption] : radios_and_captions) {
        const auto labels = accessible(program, radio)->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.front().second, QAccessible::Label); // the caption labels the button, not the reverse
        QCOMPARE(labels.front().first->object(), program.control(caption));
        QCOMPARE(labels.front().first->text(QAccessible::Name), QStringLiteral("格式："));
        QVERIFY(accessible(program, radio)
                    ->actionInterface()
                    ->actionNames()
                    .contains(QAccessibleActionInterface::toggleAction()));
    }
}

// The About window's texts take the keyboard focus, one after the other, so that a screen
// reader reads them; Esc still closes the window.
void AccessibilityTest::about_window_texts_take_the_focus_in_turn() {
    ProgramUnderTest program;
    QStringList focused;
    ModalAnswerer answerer([&](QWidget* modal) {
        QTRY_VERIFY(QApplication::focusWidget() != nullptr && modal->isAncestorOf(QApplication::focusWidget()));
        for (int step = 0; step < 2; ++step) {
            QAccessibleInterface* iface = accessible(QApplication::focusWidget());
            QCOMPARE(iface->role(), QAccessible::StaticText);
            QVERIFY(iface->state().focused);
            focused << iface->text(QAccessible::Name).section(QLatin1Char('\n'), 0, 0).trimmed();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    program.window->findChild<QAction*>(QStringLiteral("关于"))->trigger();
    QCOMPARE(answerer.answered, 1);
    QCOMPARE(focused.size(), 2);
    QVERIFY2(focused[0].startsWith(QStringLiteral("开发者：")), qPrintable(focused.join('|')));
    QVERIFY2(focused[1].startsWith(QStringLiteral("Programer:")), qPrintable(focused.join('|')));
}

QTEST_MAIN(AccessibilityTest)
#include "accessibility_tests.moc"

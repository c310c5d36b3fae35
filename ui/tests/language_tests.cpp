// The language button over its whole cycle: every caption target read back from the widgets
// after each click, against the texts a user sees in each language.
#include "ui/languages.h"
#include "window_test_support.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>

using vaultrix::no_algorithm_chosen;
using vaultrix::rc4_algorithm;
using vaultrix::ui::testing::ProgramUnderTest;
namespace ui = vaultrix::ui;
namespace name = vaultrix::ui::name;

namespace {

// What the window shows for each target: by control name, "page 1"/"page 2" for the page
// names, and "menu:" + the item's caption at start for the menu.
struct Expected {
    // The lookup key that shown_caption takes. Its prefix picks the kind of lookup, and a key
    // without a known prefix is taken as a widget's object name. The pointer is later read by
    // QString::fromUtf8, so it must end in a zero byte.
    const char* target;
    const char* simplified;
    const char* traditional;
    const char* english;
};

// Written out again here from the product's caption sets, so that a slip in the table the
// program uses shows up as a difference.
const Expected expected_captions[] = {
    { name::encrypt_source_caption.data(), "原文件：", "原文件：", "From:" },
    { name::encrypt_output_caption.data(), "加密到：", "加密到：", "To" },
    { name::encrypt_password_caption.data(), "密码：", "密碼：", "Password:" },
    { name::encrypt_confirm_caption.data(), "确认密码：", "確認密碼：", "Affirm password:" },
    { name::encrypt_algorithm_caption.data(), "格式：", "格式：", "form:" },
    { name::encrypt_open_button.data(), "打开(&O)", "打開(&O)", "&Open" },
    { name::encrypt_browse_button.data(), "浏览(&S)", "流覽(&S)", "&Skim" },
    { name::encrypt_button.data(), "加密(&G)", "加密(&G)", "&Go" },
    { name::encrypt_reset_button.data(), "重置(&B)", "重置(&B)", "&Blank" },
    { name::decrypt_source_caption.data(), "原文件：", "原文件：", "Form:" },
    { name::decrypt_output_caption.data(), "解密到：", "解密到：", "To:" },
    { name::decrypt_password_caption.data(), "密码：", "密碼：", "Password:" },
    { name::decrypt_algorithm_caption.data(), "格式：", "格式：", "form:" },
    { name::decrypt_open_button.data(), "打开", "打開(&O)", "&Open" },
    { name::decrypt_browse_button.data(), "浏览", "流覽(&S)", "&Skim" },
    { name::decrypt_button.data(), "解密", "解密(&G)", "&Go" },
    { name::decrypt_reset_button.data(), "重置", "重置(&B)", "&Blank" },
    { "page 1", "加密文件", "加密檔", "Encrypt File" },
    { "page 2", "解密文件", "解密檔", "Deciphering File" },
    { "menu:程序(&P)", "程序(&P)", "程式(&P)", "&Program" },
    { "menu:加密文件", "加密文件", "加密檔", "Encrypt File" },
    { "menu:解密文件", "解密文件", "解密檔", "Deciphering File" },
    { "menu:升级", "升级", "升級", "Upset" },
    { "menu:广告", "广告", "廣告", "AD." },
    { "menu:屏蔽广告", "屏蔽广告", "遮罩廣告", "Close AD." },
    { "menu:投放广告", "投放广告", "投放廣告", "Buy AD." },
    { "menu:退出", "退出", "退出", "Exit" },
    { "menu:帮助(&H)", "帮助(&H)", "幫助(&H)", "&Help" },
    { "menu:说明书", "说明书", "說明書", "Directions" },
    { "menu:官方网站", "官方网站", "官方網站", "Website" },
    { "menu:关于", "关于", "關於", "About" },
    { name::language_button.data(), "简体中文", "繁體中文", "English" },
};

// Reads the text from the live widget or action and not from the program's own tables, so a
// caption that was never applied shows up as a difference.
QString shown_caption(const ProgramUnderTest& program, const QString& target) {
    if (target.startsWith(QStringLiteral("page "))) {
        // Both prefixes are five characters long, hence mid(5). Page names count from 1 and tab
        // indexes from 0: "page 2" gives 2 and reads tab 1.
        const int page = target.mid(5).toInt();
        return program.control(name::tab_control)->findChild<QTabBar*>()->tabText(page - 1);
    }
    if (target.startsWith(QStringLiteral("menu:"))) {
        // Actions are found by object name, which stays the caption they had at start. "menu:退出"
        // therefore still finds its action once the text reads "Exit".
        auto* action = program.window->findChild<QAction*>(target.mid(5));
        return action == nullptr ? QStringLiteral("<missing>") : action->text();
    }
    QWidget* widget = program.window->findChild<QWidget*>(target);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    // Reached when no widget has that name or it is neither a button nor a label. The text matches
    // no expected caption, so the comparison fails and prints it instead of crashing on a null
    // pointer.
    return QStringLiteral("<missing>");
}

// Where a label or button of the pages cuts its caption, or empty when the whole caption shows:
// the caption's ink (mnemonic marks taken out) against the room the style gives it.
QString cut_caption(QWidget* control) {
    QString text;
    QRect room;
    if (auto* label = qobject_cast<QLabel*>(control)) {
        text = label->text();
        room = label->contentsRect();
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        // The mark is not drawn as a character of its own, so counting it would overstate the
        // width: "&Open" is measured as "Open", "打开(&O)" as "打开(O)".
        text = button->text().remove(QLatin1Char('&'));
        QStyleOptionButton option;
        // Copies the button's rectangle, font metrics and state into the option. The style works
        // out the contents rectangle from these, so this has to come before subElementRect.
        option.initFrom(button);
        option.text = button->text();
        // The two kinds lose room to different things, a radio button to its indicator and a push
        // button to its frame, so each needs its own sub-element.
        const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
        room = button->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option, button);
    } else {
        return {};
    }
    // No word-wrap flag is passed, so the text is not folded to fit the room and the result can
    // come out wider than it.
    const QRect ink = control->fontMetrics().boundingRect(room, Qt::AlignLeft | Qt::AlignVCenter, text);
    // Only sizes are compared, not positions, and an exact fit passes. Ink of 40x15 in a room of
    // 36x20 is reported for its width although the height fits.
    if (room.width() >= ink.width() && room.height() >= ink.height()) {
        return {};
    }
    return QStringLiteral("%1 \"%2\": %3x%4 of ink in %5x%6")
        .arg(control->objectName(), text)
        .arg(ink.width())
        .arg(ink.height())
        .arg(room.width())
        .arg(room.height());
}

} // namespace

class LanguageTest : public QObject {
    Q_OBJECT

private slots:
    void every_target_follows_the_cycle();
    // Qt Test pairs this with the slot of the same name without "_data" and runs that slot once
    // per row.
    void every_target_follows_the_cycle_data();
    void switching_touches_nothing_else();
    void every_caption_shows_whole_in_every_language();
};

// The program starts in language 0 and there are three languages, so the expected index is clicks
// modulo 3. The fourth row (4 % 3 = 1) shows that the cycle continues after wrapping round.
void LanguageTest::every_target_follows_the_cycle_data() {
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("language");
    QTest::newRow("first click: Traditional Chinese") << 1 << 1;
    QTest::newRow("second click: English") << 2 << 2;
    QTest::newRow("third click: Simplified Chinese") << 3 << 0;
    QTest::newRow("fourth click: Traditional Chinese again") << 4 << 1;
}

void LanguageTest::every_target_follows_the_cycle() {
    QFETCH(int, clicks);
    QFETCH(int, language);
    // Built anew for each data row, so the clicks are counted from the starting language.
    ProgramUnderTest program;
    auto* button = program.control<QPushButton>(name::language_button);
    for (int click = 0; click < clicks; ++click) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(program.state.language_index, language);
    for (const Expected& row : expected_captions) {
        // The order must follow the language index: 0 Simplified, 1 Traditional, 2 English.
        // QCOMPARE leaves the function at the first mismatch, so later captions go unchecked in
        // that run.
        const char* texts[] = { row.simplified, row.traditional, row.english };
        QCOMPARE(shown_caption(program, QString::fromUtf8(row.target)), QString::fromUtf8(texts[language]));
    }
    // The window title and the radio captions keep their texts.
    QCOMPARE(program.window->windowTitle(), QStringLiteral("Vaultrix"));
    QCOMPARE(program.control<QRadioButton>(name::encrypt_rc4_radio)->text(), QStringLiteral("RC4"));
    QCOMPARE(program.control<QRadioButton>(name::decrypt_des_radio)->text(), QStringLiteral("DES"));
}

void LanguageTest::switching_touches_nothing_else() {
    ProgramUnderTest program;
    program.control<QLineEdit>(name::encrypt_source_box)->setText(QStringLiteral("/tmp/a"));
    program.control<QLineEdit>(name::decrypt_password_box)->setText(QStringLiteral("secret"));
    // Only the encrypt page gets a choice. The decrypt page is left without one, so the checks
    // below cover both a kept choice and a kept absence of one.
    QTest::mouseClick(program.control(name::encrypt_rc4_radio), Qt::LeftButton);
    // Three clicks pass through each language once and end at the starting one. The checks sit
    // inside the loop so that a value lost and later restored is still noticed.
    for (int click = 0; click < 3; ++click) {
        QTest::mouseClick(program.control(name::language_button), Qt::LeftButton);
        QCOMPARE(program.control<QLineEdit>(name::encrypt_source_box)->text(), QStringLiteral("/tmp/a"));
        QCOMPARE(program.control<QLineEdit>(name::decrypt_password_box)->text(), QStringLiteral("secret"));
        QCOMPARE(program.state.encrypt_algorithm, rc4_algorithm);
        QCOMPARE(program.state.decrypt_algorithm, no_algorithm_chosen);
        QVERIFY(program.control<QRadioButton>(name::encrypt_rc4_radio)->isChecked());
        QCOMPARE(
            program.host.read_property(ui::main_control(name::tab_control), vaultrix::host::Property::current_page),
            "0");
        // Looked up by its starting name, which also works after the caption has changed; the
        // shortcut must not depend on the language.
        auto* quit = program.window->findChild<QAction*>(QStringLiteral("退出"));
        QCOMPARE(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    }
}

// Run at scale 1 and, as a test of its own, at QT_SCALE_FACTOR=2, where the fonts are
// measured on twice the pixels.
void LanguageTest::every_caption_shows_whole_in_every_language() {
    ProgramUnderTest program;
    QStringList cut;
    // The index only labels the messages. It agrees with the window because the program starts at
    // 0 and the button is clicked once at the end of each pass.
    for (int language = 0; language < ui::language_count; ++language) {
        for (const int page : { 0, 1 }) {
            // Controls of the page that is not showing are invisible and would be skipped below,
            // so each page has to be brought up before its captions are measured.
            ui::show_tab_page(program.host, page);
            for (QWidget* control : program.control(name::tab_control)->findChildren<QWidget*>()) {
                if (!control->isVisible()) {
                    continue;
                }
                if (const QString where = cut_caption(control); !where.isEmpty()) {
                    cut << QStringLiteral("language %1: %2").arg(language).arg(where);
                }
            }
        }
        QTest::mouseClick(program.control(name::language_button), Qt::LeftButton);
    }
    // Cut captions are gathered over the whole run and reported together, so one failure lists
    // them all. Identical messages are merged first.
    cut.removeDuplicates();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

// Supplies main() with the application object the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(LanguageTest)
#include "language_tests.moc"

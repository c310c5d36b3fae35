// The main window as a person uses it, on the real widgets of the host: the initial state,
// the radio pairs, the Reset buttons, the pages, the menu and its shortcuts, Esc, the Open
// dialog and the folder browser, and a file encrypted and decrypted through the buttons.
#include "host/program_run.h"
#include "ui/languages.h"
#include "ui/web_links.h"
#include "window_test_support.h"

#include <QAction>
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
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QTemporaryDir>

using vaultrix::ui::testing::BrowserCatcher;
using vaultrix::ui::testing::ModalAnswerer;
using vaultrix::ui::testing::press_ok;
using vaultrix::ui::testing::ProgramUnderTest;
namespace ui = vaultrix::ui;

namespace {

QString text_of(const ProgramUnderTest& program, const char* box) {
    return program.control<QLineEdit>(box)->text();
}

void set_box(const ProgramUnderTest& program, const char* box, const QString& text) {
    program.control<QLineEdit>(box)->setText(text);
}

// Types `text` into `widget` as key presses carrying the characters (any script).
void type_text(QWidget* widget, const QString& text) {
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &release);
    }
}

QAction* menu_action(const ProgramUnderTest& program, const char* caption_at_start) {
    return program.window->findChild<QAction*>(QString::fromUtf8(caption_at_start));
}

const char* const encrypt_page_controls[] = { "标签1", "编辑框1", "按钮1", "标签2", "编辑框2", "按钮2", "标签8",
    "单选框1", "单选框2", "标签3", "编辑框3", "标签4", "编辑框4", "按钮3", "按钮4", "语言切换" };
const char* const decrypt_page_controls[] = { "标签5", "编辑框5", "按钮8", "标签6", "编辑框6", "按钮7", "标签9",
    "单选框3", "单选框4", "标签7", "编辑框7", "按钮5", "按钮6" };

bool all_visible(const ProgramUnderTest& program, auto const& names, bool visible) {
    for (const char* name : names) {
        QWidget* widget = program.control(name);
        if (widget == nullptr || widget->isVisible() != visible) {
            return false;
        }
    }
    return true;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void starts_on_the_encrypt_page_with_des_and_empty_boxes();
    void places_controls_where_the_layout_puts_them();
    void password_boxes_show_stars_and_keep_the_text();
    void radio_pair_sets_only_its_page();
    void radio_pair_sets_only_its_page_data();
    void reset_clears_only_its_page();
    void reset_clears_only_its_page_data();
    void pages_come_to_the_front_by_menu_and_tab();
    void menu_shows_shortcuts_beside_captions();
    void shortcut_acts_inside_an_edit_box();
    void escape_closes_the_window();
    void program_ends_with_code_zero_by_quit_item_and_escape();
    void open_dialog_fills_the_box_and_keeps_its_choice_per_page();
    void cancelled_folder_browser_empties_the_box();
    void chosen_folder_fills_the_box();
    void dropped_file_fills_the_source_box_of_its_page();
    void every_control_has_an_accessible_name();
    void file_goes_through_encrypt_and_decrypt_buttons();
};

void MainWindowTest::starts_on_the_encrypt_page_with_des_and_empty_boxes() {
    BrowserCatcher browser;
    ProgramUnderTest program;
    auto* window = qobject_cast<QMainWindow*>(program.window.get());
    QCOMPARE(window->windowTitle(), QStringLiteral("Vaultrix"));
    QCOMPARE(window->frameGeometry().size(), QSize(600, 422));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);

    QCOMPARE(program.host.read_property(ui::main_control("选择夹1"), vaultrix::host::Property::current_page), "0");
    for (const char* box : { "编辑框1", "编辑框2", "编辑框3", "编辑框4", "编辑框5", "编辑框6", "编辑框7" }) {
        QVERIFY2(text_of(program, box).isEmpty(), box);
    }
    QVERIFY(program.control<QRadioButton>("单选框1")->isChecked());
    QVERIFY(!program.control<QRadioButton>("单选框2")->isChecked());
    QVERIFY(program.control<QRadioButton>("单选框3")->isChecked());
    QVERIFY(!program.control<QRadioButton>("单选框4")->isChecked());
    QCOMPARE(program.state.encrypt_algorithm, 0);
    QCOMPARE(program.state.decrypt_algorithm, 0);
    QCOMPARE(program.state.language_index, 0);
    QVERIFY(all_visible(program, encrypt_page_controls, true));
    QVERIFY(all_visible(program, decrypt_page_controls, false));
    QCOMPARE(program.control<QPushButton>("语言切换")->text(), QStringLiteral("简体中文"));
    // The decrypt page's buttons start with mnemonics, which the Simplified set later drops.
    QCOMPARE(program.control<QPushButton>("按钮8")->text(), QStringLiteral("打开(&O)"));
    QCOMPARE(program.control<QPushButton>("按钮6")->text(), QStringLiteral("重置(&B)"));
    for (const char* name : { "按钮1", "按钮3", "按钮5", "语言切换" }) {
        QVERIFY(!program.control<QPushButton>(name)->isDefault());
        QVERIFY(!program.control<QPushButton>(name)->autoDefault());
    }
    QVERIFY(browser.opened.isEmpty());
}

void MainWindowTest::places_controls_where_the_layout_puts_them() {
    ProgramUnderTest program;
    QCOMPARE(program.control("选择夹1")->geometry(), QRect(0, 0, 600, 240));
    QCOMPARE(program.control("超文本浏览框1")->geometry(), QRect(0, 239, 700, 150));
    QCOMPARE(program.control("编辑框1")->geometry(), QRect(24, 49, 488, 20));
    QCOMPARE(program.control("按钮3")->geometry(), QRect(88, 200, 80, 32));
    QCOMPARE(program.control("编辑框7")->geometry(), QRect(24, 179, 150, 20));
    QCOMPARE(program.control("语言切换")->geometry(), QRect(515, -2, 80, 24));
    // Page controls sit in the tab control's own area, tab strip included.
    QCOMPARE(program.control("编辑框1")->parentWidget(), program.control("选择夹1"));
    QCOMPARE(program.control("语言切换")->parentWidget(), program.control("选择夹1"));
}

void MainWindowTest::password_boxes_show_stars_and_keep_the_text() {
    ProgramUnderTest program;
    for (const char* name : { "编辑框3", "编辑框4", "编辑框7" }) {
        auto* box = program.control<QLineEdit>(name);
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), int('*'));
    }
    QCOMPARE(program.control<QLineEdit>("编辑框1")->echoMode(), QLineEdit::Normal);
    program.control("编辑框3")->setFocus();
    QTest::keyClicks(program.control("编辑框3"), QStringLiteral("pa55"));
    QCOMPARE(program.host.read_property(ui::main_control("编辑框3"), vaultrix::host::Property::text), "pa55");
}

void MainWindowTest::radio_pair_sets_only_its_page_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("encrypt_algorithm");
    QTest::addColumn<int>("decrypt_algorithm");
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("encrypt RC4") << "单选框2" << 0 << 2 << 0 << QStringList { "单选框2", "单选框3" };
    QTest::newRow("encrypt DES") << "单选框1" << 0 << 1 << 0 << QStringList { "单选框1", "单选框3" };
    QTest::newRow("decrypt RC4") << "单选框4" << 1 << 0 << 2 << QStringList { "单选框1", "单选框4" };
    QTest::newRow("decrypt DES") << "单选框3" << 1 << 0 << 1 << QStringList { "单选框1", "单选框3" };
}

void MainWindowTest::radio_pair_sets_only_its_page() {
    QFETCH(QString, button);
    QFETCH(int, page);
    QFETCH(int, encrypt_algorithm);
    QFETCH(int, decrypt_algorithm);
    QFETCH(QStringList, checked);
    ProgramUnderTest program;
    ui::show_tab_page(program.host, page);
    auto* radio = program.window->findChild<QRadioButton*>(button);
    // Twice: a click on the button already checked sets its variable again.
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(radio, Qt::LeftButton);
        QCOMPARE(program.state.encrypt_algorithm, encrypt_algorithm);
        QCOMPARE(program.state.decrypt_algorithm, decrypt_algorithm);
        program.state = {};
    }
    for (const char* name : { "单选框1", "单选框2", "单选框3", "单选框4" }) {
        QCOMPARE(program.control<QRadioButton>(name)->isChecked(), checked.contains(QString::fromUtf8(name)));
    }
}

void MainWindowTest::reset_clears_only_its_page_data() {
    QTest::addColumn<QString>("reset");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("cleared");
    QTest::newRow("encrypt page") << "按钮4" << 0 << QStringList { "编辑框1", "编辑框2", "编辑框3", "编辑框4" };
    QTest::newRow("decrypt page") << "按钮6" << 1 << QStringList { "编辑框5", "编辑框6", "编辑框7" };
}

void MainWindowTest::reset_clears_only_its_page() {
    QFETCH(QString, reset);
    QFETCH(int, page);
    QFETCH(QStringList, cleared);
    ProgramUnderTest program;
    const char* const boxes[] = { "编辑框1", "编辑框2", "编辑框3", "编辑框4", "编辑框5", "编辑框6", "编辑框7" };
    for (const char* box : boxes) {
        set_box(program, box, QStringLiteral("text of %1").arg(QString::fromUtf8(box)));
    }
    ui::show_tab_page(program.host, 0);
    QTest::mouseClick(program.control<QRadioButton>("单选框2"), Qt::LeftButton);
    ui::show_tab_page(program.host, 1);
    QTest::mouseClick(program.control<QRadioButton>("单选框4"), Qt::LeftButton);
    ui::show_tab_page(program.host, page);

    QTest::mouseClick(program.window->findChild<QPushButton*>(reset), Qt::LeftButton);

    for (const char* box : boxes) {
        const bool empty = cleared.contains(QString::fromUtf8(box));
        QCOMPARE(text_of(program, box).isEmpty(), empty);
    }
    QCOMPARE(program.state.encrypt_algorithm, 2);
    QCOMPARE(program.state.decrypt_algorithm, 2);
    QVERIFY(program.control<QRadioButton>("单选框2")->isChecked());
    QVERIFY(program.control<QRadioButton>("单选框4")->isChecked());
}

void MainWindowTest::pages_come_to_the_front_by_menu_and_tab() {
    ProgramUnderTest program;
    const vaultrix::host::Control tabs = ui::main_control("选择夹1");
    auto current_page = [&] { return program.host.read_property(tabs, vaultrix::host::Property::current_page); };

    menu_action(program, "解密文件")->trigger();
    QCOMPARE(current_page(), "1");
    QVERIFY(all_visible(program, decrypt_page_controls, true));
    QVERIFY(all_visible(program, encrypt_page_controls, false)); // the language button too
    QVERIFY(program.control("选择夹1")->isAncestorOf(QApplication::focusWidget()));

    menu_action(program, "解密文件")->trigger();
    QCOMPARE(current_page(), "1");

    auto* strip = program.control("选择夹1")->findChild<QTabBar*>();
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(0).center());
    QCOMPARE(current_page(), "0");
    QVERIFY(all_visible(program, encrypt_page_controls, true));
    QVERIFY(all_visible(program, decrypt_page_controls, false));

    // Pages outside the control are clamped to the first and the last.
    ui::show_tab_page(program.host, 7);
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
    QCOMPARE(top, (QStringList { "程序(&P)", "帮助(&H)" }));
    const QList<QAction*> program_items = menu_action(program, "程序(&P)")->menu()->actions();
    QStringList captions;
    for (QAction* action : program_items) {
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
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
        QCOMPARE(menu_action(program, "升级")->shortcut(), QKeySequence(QStringLiteral("Ctrl+U")));
        QCOMPARE(menu_action(program, "退出")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        QCOMPARE(menu_action(program, "说明书")->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
        QCOMPARE(menu_action(program, "退出")->shortcutContext(), Qt::ApplicationShortcut);
        ui::switch_language(program.host, program.state);
    }
}

void MainWindowTest::shortcut_acts_inside_an_edit_box() {
    BrowserCatcher browser;
    ProgramUnderTest program;
    auto* box = program.control<QLineEdit>("编辑框1");
    box->setText(QStringLiteral("abc"));
    box->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), box);

    QTest::keyClick(box, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("abc"));
    QCOMPARE(browser.opened,
        (QStringList { QString::fromUtf8(ui::site_address.data(), ui::site_address.size())
            + QStringLiteral("/nd.jsp?id=9&_np=107_318") }));

    QTest::keyClick(box, Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(browser.opened.size(), 2);
    QVERIFY(browser.opened.back().endsWith(QStringLiteral("/pd.jsp?id=21&_pp=3_316")));

    // In English too.
    ui::switch_language(program.host, program.state);
    ui::switch_language(program.host, program.state);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(browser.opened.size(), 3);
    QCOMPARE(box->text(), QStringLiteral("abc"));

    // And inside the web view, whose engine widget takes most keys for the page.
    QWidget* view = program.control("超文本浏览框1");
    view->setFocus();
    QWidget* engine = QApplication::focusWidget();
    QVERIFY(engine != nullptr && view->isAncestorOf(engine));
    QTest::keyClick(engine, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(browser.opened.size(), 4);
}

void MainWindowTest::escape_closes_the_window() {
    for (const char* focus : { "编辑框3", "按钮1", "单选框2" }) {
        ProgramUnderTest program;
        QWidget* control = program.control(focus);
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Return);
        QVERIFY2(program.window->isVisible(), "Enter has no meaning of the window's own");
        QTest::keyClick(control, Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY(program.window->isVisible());
        QTest::keyClick(control, Qt::Key_Escape);
        QVERIFY2(!program.window->isVisible(), focus);
    }
}

// Ending the program ends this process, so the window runs in a child run of this test.
void MainWindowTest::program_ends_with_code_zero_by_quit_item_and_escape() {
    if (qEnvironmentVariableIsSet("VAULTRIX_QUIT_CHILD")) {
        const QByteArray how = qgetenv("VAULTRIX_QUIT_CHILD");
        if (how == "escape") {
            // The program's own start sequence, ended by Esc in a box: the event loop ends
            // with the window and everything is torn down in order.
            ui::ProgramState state;
            QTimer::singleShot(200, [] {
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    if (auto* box = window->findChild<QLineEdit*>(QStringLiteral("编辑框1"))) {
                        box->setFocus();
                        QTest::keyClick(box, Qt::Key_Escape);
                    }
                }
            });
            std::exit(vaultrix::host::run_program(
                {}, [&state](vaultrix::host::Host& host) { return ui::program_layouts(host, state); },
                ui::main_window_name));
        }
        ProgramUnderTest program;
        if (how == "shortcut") {
            program.control("编辑框1")->setFocus();
            QTest::keyClick(program.control("编辑框1"), Qt::Key_Q, Qt::ControlModifier);
        } else {
            menu_action(program, "退出")->trigger();
        }
        std::_Exit(3); // not reached when the item works
    }
    for (const char* how : { "shortcut", "menu", "escape" }) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VAULTRIX_QUIT_CHILD"), QString::fromLatin1(how));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("program_ends_with_code_zero_by_quit_item_and_escape") });
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
}

void MainWindowTest::open_dialog_fills_the_box_and_keeps_its_choice_per_page() {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("原文 1.txt"));
    QFile(file).open(QIODevice::WriteOnly);
    const QString start_directory = QDir::currentPath();
    ProgramUnderTest program;
    QStringList shown_at_start;
    QString chosen = file;
    bool cancel = false;
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        shown_at_start << dialog->selectedFiles().value(0);
        if (cancel) {
            dialog->reject();
        } else {
            dialog->selectFile(chosen);
            static_cast<QDialog*>(dialog)->accept();
        }
    });

    QTest::mouseClick(program.control("按钮1"), Qt::LeftButton);
    QCOMPARE(text_of(program, "编辑框1"), file);
    QCOMPARE(QDir::currentPath(), QDir(folder.path()).canonicalPath());
    QCOMPARE(program.host.read_property(ui::main_control("通用对话框1"), vaultrix::host::Property::chosen_file),
        file.toStdString());

    cancel = true;
    set_box(program, "编辑框1", QStringLiteral("typed"));
    QTest::mouseClick(program.control("按钮1"), Qt::LeftButton);
    QCOMPARE(text_of(program, "编辑框1"), QStringLiteral("typed"));
    QVERIFY(shown_at_start.back().endsWith(QStringLiteral("原文 1.txt")));

    // The decrypt page's dialog has chosen nothing yet.
    ui::show_tab_page(program.host, 1);
    QTest::mouseClick(program.control("按钮8"), Qt::LeftButton);
    QVERIFY(!shown_at_start.back().endsWith(QStringLiteral("原文 1.txt")));
    QVERIFY(text_of(program, "编辑框5").isEmpty());
    QCOMPARE(answerer.answered, 3);
    QDir::setCurrent(start_directory);
}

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
    set_box(program, "编辑框2", QDir::tempPath());
    QTest::mouseClick(program.control("按钮2"), Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("请选择输出目录："));
    QVERIFY(text_of(program, "编辑框2").isEmpty());

    ui::show_tab_page(program.host, 1);
    set_box(program, "编辑框6", QDir::tempPath());
    QTest::mouseClick(program.control("按钮7"), Qt::LeftButton);
    QVERIFY(text_of(program, "编辑框6").isEmpty());
    QCOMPARE(answerer.answered, 2);
}

void MainWindowTest::chosen_folder_fills_the_box() {
    QTemporaryDir folder;
    ProgramUnderTest program;
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        // The folder typed into the dialog's field, as a user may.
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(field != nullptr);
        field->setText(folder.path());
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(program.control("按钮2"), Qt::LeftButton);
    QCOMPARE(text_of(program, "编辑框2"), QDir(folder.path()).absolutePath());
}

void MainWindowTest::dropped_file_fills_the_source_box_of_its_page() {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("拖来的.bin"));
    QFile(file).open(QIODevice::WriteOnly);
    ProgramUnderTest program;
    auto drop_on = [&](QWidget* target) {
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(file) });
        const QPointF point = QRectF(target->rect()).center();
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    };
    // On the box itself, on another box of the page, and on the page around the controls.
    QVERIFY(drop_on(program.control("编辑框1")));
    QCOMPARE(text_of(program, "编辑框1"), file);
    set_box(program, "编辑框1", {});
    QVERIFY(drop_on(program.control("编辑框3")));
    QCOMPARE(text_of(program, "编辑框1"), file);
    QVERIFY(text_of(program, "编辑框3").isEmpty());

    ui::show_tab_page(program.host, 1);
    QVERIFY(drop_on(program.control("选择夹1")));
    QCOMPARE(text_of(program, "编辑框5"), file);
}

void MainWindowTest::every_control_has_an_accessible_name() {
    ProgramUnderTest program;
    for (QWidget* widget : program.control("选择夹1")->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (widget->objectName() == QStringLiteral("tab_strip")) {
            continue;
        }
        QString name = widget->accessibleName();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            name = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            name = label->text();
        }
        QVERIFY2(!name.isEmpty(), qPrintable(widget->objectName()));
    }
    QVERIFY(!program.control("超文本浏览框1")->accessibleName().isEmpty());
    QCOMPARE(program.control("编辑框1")->accessibleName(), QStringLiteral("要加密的原文件"));
}

void MainWindowTest::file_goes_through_encrypt_and_decrypt_buttons() {
    QTemporaryDir folder;
    QDir(folder.path()).mkdir(QStringLiteral("密文"));
    QDir(folder.path()).mkdir(QStringLiteral("明文"));
    const QString source = folder.filePath(QStringLiteral("报告.txt"));
    const QByteArray contents = QByteArrayLiteral("Vaultrix 文件内容, twenty-odd bytes and more\n");
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    for (const char* algorithm : { "单选框1", "单选框2" }) {
        ProgramUnderTest program;
        ModalAnswerer answerer(press_ok);
        const QString encrypted_folder = folder.filePath(QStringLiteral("密文"));
        const QString plain_folder = folder.filePath(QStringLiteral("明文"));
        set_box(program, "编辑框1", source);
        set_box(program, "编辑框2", encrypted_folder);
        QTest::mouseClick(program.control(algorithm), Qt::LeftButton);
        type_text(program.control("编辑框3"), QStringLiteral("中文密码"));
        type_text(program.control("编辑框4"), QStringLiteral("中文密码"));
        QTest::mouseClick(program.control("按钮3"), Qt::LeftButton);
        QCOMPARE(answerer.messages, (QStringList { "加密开始！", "加密数据成功！" }));

        const QString encrypted = encrypted_folder + QStringLiteral("/加密过的报告.txt");
        QFile encrypted_file(encrypted);
        QVERIFY(encrypted_file.open(QIODevice::ReadOnly));
        const QByteArray cipher_text = encrypted_file.readAll();
        QVERIFY(!cipher_text.contains("Vaultrix"));

        ui::show_tab_page(program.host, 1);
        set_box(program, "编辑框5", encrypted);
        set_box(program, "编辑框6", plain_folder);
        if (QByteArray(algorithm) == "单选框2") {
            QTest::mouseClick(program.control("单选框4"), Qt::LeftButton);
        }
        type_text(program.control("编辑框7"), QStringLiteral("中文密码"));
        QTest::mouseClick(program.control("按钮5"), Qt::LeftButton);
        QCOMPARE(answerer.messages.mid(2), (QStringList { "解密开始！", "解密数据成功！" }));
        QFile decrypted(plain_folder + QStringLiteral("/解密过的加密过的报告.txt"));
        QVERIFY(decrypted.open(QIODevice::ReadOnly));
        QCOMPARE(decrypted.readAll(), contents);
    }
    // Two different confirmations stop the job at its first message.
    ProgramUnderTest program;
    ModalAnswerer answerer(press_ok);
    set_box(program, "编辑框1", source);
    set_box(program, "编辑框2", folder.path());
    set_box(program, "编辑框3", QStringLiteral("one"));
    set_box(program, "编辑框4", QStringLiteral("two"));
    QTest::mouseClick(program.control("按钮3"), Qt::LeftButton);
    QCOMPARE(answerer.messages, (QStringList { "两次密码不一致，请重新输入！" }));
}

QTEST_MAIN(MainWindowTest)
#include "main_window_tests.moc"

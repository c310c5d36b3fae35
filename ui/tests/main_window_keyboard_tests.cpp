// The main window from the keyboard: the menu's shortcuts, Esc and the Quit item, Enter on a
// focused button, and the focus back where it was after every dialog.
#include "host/program_run.h"
#include "main_window_test.h"
#include "test_support/child_process.h"
#include "ui/languages.h"
#include "ui/web_links.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenuBar>
#include <QTemporaryDir>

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
    auto* box = program.control<QLineEdit>(name::encrypt_source_box);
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
    QWidget* view = program.control(name::ad_panel);
    view->setFocus();
    QWidget* engine = QApplication::focusWidget();
    QVERIFY(engine != nullptr && view->isAncestorOf(engine));
    QTest::keyClick(engine, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(browser.opened.size(), 4);
}

void MainWindowTest::escape_closes_the_window() {
    for (std::string_view focus : { name::encrypt_password_box, name::encrypt_open_button, name::encrypt_rc4_radio }) {
        ProgramUnderTest program;
        QWidget* control = program.control(focus);
        control->setFocus();
        if (qobject_cast<QPushButton*>(control) == nullptr) { // Enter presses a focused button
            QTest::keyClick(control, Qt::Key_Return);
            QVERIFY2(program.window->isVisible(), "Enter has no meaning of the window's own");
        }
        QTest::keyClick(control, Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY(program.window->isVisible());
        QTest::keyClick(control, Qt::Key_Escape);
        QVERIFY2(!program.window->isVisible(), focus.data());
    }
}

// Ending the program ends this process, so the window runs in a child run of this test.
void MainWindowTest::program_ends_with_code_zero_by_quit_item_and_escape() {
    if (qEnvironmentVariableIsSet("VAULTRIX_QUIT_CHILD")) {
        const QByteArray how = qgetenv("VAULTRIX_QUIT_CHILD");
        if (how == "escape") {
            // The program's own start sequence, ended by Esc in a box: the event loop ends
            // with the window and everything is torn down in order. Esc is a shortcut of the
            // window, so it is sent once the window is shown and active, however long that takes.
            ui::ProgramState state;
            auto* send_escape = new QTimer(qApp);
            QObject::connect(send_escape, &QTimer::timeout, [send_escape] {
                QWidget* window = QApplication::activeWindow();
                auto* box = window == nullptr || !window->isVisible()
                    ? nullptr
                    : window->findChild<QLineEdit*>(testing::qt(name::encrypt_source_box));
                if (box == nullptr) {
                    return;
                }
                send_escape->stop();
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Escape);
            });
            send_escape->start(10);
            std::exit(vaultrix::host::run_program(
                {}, [&state](vaultrix::host::Host& host) { return ui::program_layouts(host, state); },
                ui::main_window_name));
        }
        ProgramUnderTest program;
        if (how == "shortcut") {
            // A window's shortcut acts only in the active window.
            if (!QTest::qWaitForWindowActive(program.window.get())) {
                std::_Exit(4);
            }
            program.control(name::encrypt_source_box)->setFocus();
            QTest::keyClick(program.control(name::encrypt_source_box), Qt::Key_Q, Qt::ControlModifier);
        } else {
            menu_action(program, "退出")->trigger();
        }
        std::_Exit(3); // not reached when the item works
    }
    for (std::string_view how : { "shortcut", "menu", "escape" }) {
        const vaultrix::test_support::ChildRun run = vaultrix::test_support::run_self(
            { QStringLiteral("program_ends_with_code_zero_by_quit_item_and_escape") },
            QStringLiteral("VAULTRIX_QUIT_CHILD"), QString::fromLatin1(how));
        QVERIFY2(run.finished, how.data());
        QVERIFY2(!run.crashed, how.data());
        QCOMPARE(run.exit_code, 0);
    }
}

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
    if (!program.control(name::tab_control)->isAncestorOf(control) || !control->isVisible()) {
        ui::show_tab_page(program.host, 1);
    }
    QTRY_COMPARE(QApplication::activeWindow(), program.window.get());
    // The job stops at its first box: a password the cipher cannot take (after two that differ,
    // the focus goes on to the first password box instead).
    set_box(program, name::encrypt_password_box, QStringLiteral("😀"));
    set_box(program, name::encrypt_confirm_box, QStringLiteral("😀"));
    control->setFocus();
    ModalAnswerer answerer([&](QWidget* modal) {
        if (auto* file_dialog = qobject_cast<QFileDialog*>(modal)) {
            auto* field = file_dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(field != nullptr);
            field->setFocus();
            field->setText(dialog == QStringLiteral("folder browser") ? folder.path() : file);
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            QTest::keyClick(modal, dialog == QStringLiteral("About window") ? Qt::Key_Escape : Qt::Key_Return);
        }
    });
    if (dialog == QStringLiteral("About window")) {
        menu_action(program, "关于")->trigger();
    } else {
        QTest::keyClick(control, Qt::Key_Return);
    }
    QCOMPARE(answerer.answered, 1);
    QTRY_COMPARE(QApplication::activeWindow(), program.window.get());
    QCOMPARE(QApplication::focusWidget(), control);
    QTest::keyClick(control, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != control && program.window->isAncestorOf(QApplication::focusWidget()));
    if (dialog == QStringLiteral("folder browser")) {
        QCOMPARE(text_of(program, name::encrypt_output_box), QDir(folder.path()).absolutePath());
    } else if (dialog == QStringLiteral("file-open dialog")) {
        QCOMPARE(text_of(program, name::decrypt_source_box), QDir::toNativeSeparators(file));
    } else if (dialog == QStringLiteral("message box")) {
        QCOMPARE(answerer.messages, QStringList { QStringLiteral("密码中含有无法使用的字符，请重新输入！") });
    }
}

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
    QCOMPARE(answerer.messages,
        (QStringList {
            "加密开始！", "加密数据成功！\n输出文件：" + folder.filePath(QStringLiteral("加密过的报告.txt")) }));
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("加密过的报告.txt"))));
    QTRY_COMPARE(QApplication::focusWidget(), encrypt);
    // Enter on the keypad too; the Reset button empties its page.
    QWidget* reset = program.control(name::encrypt_reset_button);
    reset->setFocus();
    QTest::keyClick(reset, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(text_of(program, name::encrypt_source_box).isEmpty());
    // With a modifier held Enter presses nothing.
    set_box(program, name::encrypt_source_box, source);
    QTest::keyClick(reset, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(text_of(program, name::encrypt_source_box), source);
    QCOMPARE(answerer.answered, 2);
}

// The main window's dialogs: the Open dialog and the folder browser fill their boxes, a web link
// without a browser says so, and Qt's own dialogs speak Chinese in a Chinese locale.
#include "host/qt_translations.h"
#include "main_window_test.h"
#include "ui/languages.h"
#include "ui/web_links.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTranslator>

// No xdg-open and no browser on the path: the link's message box says the page could not be
// opened and gives its address, in the interface language.
void MainWindowTest::web_link_without_a_browser_says_so_with_its_address() {
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    qputenv("PATH", empty.path().toLocal8Bit());
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    {
        ProgramUnderTest program;
        ModalAnswerer answerer(press_ok);
        const QString manual = QString::fromUtf8(ui::site_address.data(), ui::site_address.size())
            + QStringLiteral("/nd.jsp?id=9&_np=107_318");
        menu_action(program, "说明书")->trigger();
        ui::switch_language(program.host, program.state);
        ui::switch_language(program.host, program.state);
        menu_action(program, "说明书")->trigger();
        QCOMPARE(answerer.messages,
            (QStringList { QStringLiteral("无法打开网页，没有找到浏览器。网页地址：\n") + manual,
                QStringLiteral("无法打开网页，没有找到浏览器。网页地址：\n"
                               "The web page could not be opened: no web browser was found. Its address:\n")
                    + manual }));
    }
    qputenv("PATH", path);
    if (!browser.isEmpty()) {
        qputenv("BROWSER", browser);
    }
}

void MainWindowTest::open_dialog_fills_the_box_and_keeps_its_choice_per_page() {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("原文 1.txt"));
    QFile(file).open(QIODevice::WriteOnly);
    QDir(folder.path()).mkdir(QStringLiteral("子目录"));
    const QString start_directory = QDir::currentPath();
    ProgramUnderTest program;
    QStringList shown_at_start;
    QStringList folder_at_start;
    QString chosen = file;
    bool cancel = false;
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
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
            static_cast<QDialog*>(dialog)->accept();
        }
    });

    QTest::mouseClick(program.control(name::encrypt_open_button), Qt::LeftButton);
    QCOMPARE(text_of(program, name::encrypt_source_box), file);
    QCOMPARE(QDir::currentPath(), start_directory); // the folder the program was started in
    QCOMPARE(
        program.host.read_property(ui::main_control(name::encrypt_file_dialog), vaultrix::host::Property::chosen_file),
        file.toStdString());

    // The dialog starts at the path in its box: the file there, or the folder a typed path
    // names, relative paths meaning the working directory's.
    cancel = true;
    QTest::mouseClick(program.control(name::encrypt_open_button), Qt::LeftButton);
    QVERIFY(shown_at_start.back().endsWith(QStringLiteral("原文 1.txt")));
    QDir::setCurrent(folder.path());
    set_box(program, name::encrypt_source_box, QStringLiteral("子目录/not yet there.txt"));
    QTest::mouseClick(program.control(name::encrypt_open_button), Qt::LeftButton);
    QCOMPARE(text_of(program, name::encrypt_source_box), QStringLiteral("子目录/not yet there.txt"));
    QCOMPARE(folder_at_start.back(), QDir(folder.filePath(QStringLiteral("子目录"))).absolutePath());
    QDir::setCurrent(start_directory);

    // The decrypt page's box is empty and its dialog has chosen nothing yet: it starts in the
    // last folder used in this run, with no file.
    ui::show_tab_page(program.host, 1);
    QTest::mouseClick(program.control(name::decrypt_open_button), Qt::LeftButton);
    QVERIFY(!shown_at_start.back().endsWith(QStringLiteral("原文 1.txt")));
    QCOMPARE(folder_at_start.back(), QDir(folder.path()).absolutePath());
    QVERIFY(text_of(program, name::decrypt_source_box).isEmpty());
    QCOMPARE(answerer.answered, 4);
}

void MainWindowTest::qt_dialogs_speak_chinese_in_a_chinese_locale() {
    const std::unique_ptr<QTranslator> chinese(
        vaultrix::host::install_qt_translations(QLocale(QLocale::Chinese, QLocale::China)));
    QVERIFY(chinese != nullptr);
    ProgramUnderTest program;
    QStringList buttons;
    ModalAnswerer answerer([&](QWidget* modal) {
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
    set_box(program, name::encrypt_password_box, QStringLiteral("一"));
    QTest::mouseClick(program.control(name::encrypt_button), Qt::LeftButton);
    QCOMPARE(answerer.messages, QStringList { "两次密码不一致，请重新输入！" });
    QCOMPARE(buttons, QStringList { "确定" });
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
    set_box(program, name::encrypt_output_box, QDir::tempPath());
    QTest::mouseClick(program.control(name::encrypt_browse_button), Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("请选择输出目录："));
    QVERIFY(text_of(program, name::encrypt_output_box).isEmpty());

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
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(program.control(name::encrypt_browse_button), Qt::LeftButton);
    QCOMPARE(text_of(program, name::encrypt_output_box), QDir(folder.path()).absolutePath());
}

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
        set_box(program, name::encrypt_output_box, c.output_box);
        set_box(program, name::encrypt_source_box, c.source_box);
        QTest::mouseClick(program.control(name::encrypt_browse_button), Qt::LeftButton);
        QCOMPARE(started_in.back(), QDir(c.expected).absolutePath());
    }
    QCOMPARE(answerer.answered, 4);
}

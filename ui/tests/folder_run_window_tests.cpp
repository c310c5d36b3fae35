// A folder in the window's source box: the action button runs one job per file of its tree, into
// the output folder's mirrored tree (or beside each file), under one progress window whose
// Cancel keeps the finished outputs and leaves nothing half-written, and ends with one message
// that counts what happened and names the failures. A folder with no file to take starts nothing.
#include "cipher/password_cipher.h"
#include "ui/languages.h"
#include "window_test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

using vaultrix::ui::testing::ModalAnswerer;
using vaultrix::ui::testing::press_ok;
using vaultrix::ui::testing::ProgramUnderTest;
namespace ui = vaultrix::ui;
namespace name = vaultrix::ui::name;

namespace {

const vaultrix::Bytes cp936_password { 'p', 'w' };

void write_file(const QString& path, const QByteArray& contents) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

vaultrix::Bytes bytes_of(const QByteArray& data) {
    return vaultrix::Bytes(data.begin(), data.end());
}

// Every file below `root`, hidden ones too, as paths relative to it, sorted.
QStringList tree_of(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(root).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

QWidget* progress_window() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("progress_window") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

QString figure(const char* name) {
    QWidget* window = progress_window();
    auto* label = window == nullptr ? nullptr : window->findChild<QLabel*>(QString::fromLatin1(name));
    return label == nullptr ? QString() : label->text();
}

// Fills the page's boxes and presses its action button, the password "pw".
void press_action(ProgramUnderTest& program, bool encrypting, const QString& source, const QString& output) {
    ui::show_tab_page(program.host, encrypting ? 0 : 1);
    program.control<QLineEdit>(encrypting ? name::encrypt_source_box : name::decrypt_source_box)->setText(source);
    program.control<QLineEdit>(encrypting ? name::encrypt_output_box : name::decrypt_output_box)->setText(output);
    program.control<QLineEdit>(encrypting ? name::encrypt_password_box : name::decrypt_password_box)
        ->setText(QStringLiteral("pw"));
    if (encrypting) {
        program.control<QLineEdit>(name::encrypt_confirm_box)->setText(QStringLiteral("pw"));
    }
    QTest::mouseClick(program.control(encrypting ? name::encrypt_button : name::decrypt_button), Qt::LeftButton);
}

} // namespace

class FolderRunWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(folder_.isValid()); }
    void encrypts_a_tree_into_its_mirror_and_a_rerun_skips_it_data();
    void encrypts_a_tree_into_its_mirror_and_a_rerun_skips_it();
    void empty_output_box_writes_beside_each_file();
    void a_folder_named_on_the_command_line_keeps_its_bytes();
    void failures_are_counted_and_named_with_their_paths();
    void a_folder_with_no_file_to_take_starts_nothing_data();
    void a_folder_with_no_file_to_take_starts_nothing();
    void cancel_keeps_the_finished_outputs_and_nothing_half_written();

private:
    QTemporaryDir folder_;
};

void FolderRunWindowTest::encrypts_a_tree_into_its_mirror_and_a_rerun_skips_it_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("started");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("rerun_counts");
    QTest::newRow("Simplified Chinese") << 0 << "加密开始！"
                                        << "已加密 3 个，跳过 0 个（输出已存在），失败 0 个"
                                        << "已加密 0 个，跳过 3 个（输出已存在），失败 0 个";
    QTest::newRow("Traditional Chinese") << 1 << "加密开始！\n加密開始！"
                                         << "已加密 3 個，略過 0 個（輸出已存在），失敗 0 個"
                                         << "已加密 0 個，略過 3 個（輸出已存在），失敗 0 個";
    QTest::newRow("English") << 2 << "加密开始！\nEncryption has started."
                             << "3 encrypted, 0 skipped (output exists), 0 failed"
                             << "0 encrypted, 3 skipped (output exists), 0 failed";
}

void FolderRunWindowTest::encrypts_a_tree_into_its_mirror_and_a_rerun_skips_it() {
    QFETCH(int, language);
    QFETCH(QString, started);
    QFETCH(QString, counts);
    QFETCH(QString, rerun_counts);
    const QString row = QString::number(language);
    const QString source = folder_.filePath(QStringLiteral("报告") + row);
    const QMap<QString, QByteArray> files {
        { QStringLiteral("a.txt"), "first file" },
        { QStringLiteral("2019/q1.doc"), "a report of the first quarter" },
        { QStringLiteral("2019/深/空.bin"), "" },
    };
    for (auto it = files.begin(); it != files.end(); ++it) {
        write_file(source + u'/' + it.key(), it.value());
    }
    // Left out by the walk's rules: an earlier output and a job's hidden leftover.
    write_file(source + QStringLiteral("/2019/加密过的old.doc"), "old output");
    write_file(source + QStringLiteral("/.vaultrix-123.tmp"), "leftover");
    const QString output = folder_.filePath(QStringLiteral("加密的树") + row);

    ProgramUnderTest program;
    while (program.state.language_index != language) {
        ui::switch_language(program.host, program.state);
    }
    ModalAnswerer answerer(press_ok);
    // A folder as a file manager hands it, with a trailing separator.
    press_action(program, true, source + u'/', output);
    QCOMPARE(answerer.messages, (QStringList { started, QStringLiteral("加密数据成功！\n") + counts }));

    // The mirrored tree, the prefix on file names only; each output is the cipher's.
    QCOMPARE(tree_of(output), (QStringList { "2019/加密过的q1.doc", "2019/深/加密过的空.bin", "加密过的a.txt" }));
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString relative = it.key();
        const qsizetype cut = relative.lastIndexOf(u'/') + 1;
        const QString encrypted = output + u'/' + relative.left(cut) + QStringLiteral("加密过的") + relative.mid(cut);
        QCOMPARE(bytes_of(read_file(encrypted)), vaultrix::encrypt_data(bytes_of(it.value()), cp936_password, 0));
    }
    QCOMPARE(read_file(source + QStringLiteral("/2019/加密过的old.doc")), QByteArray("old output"));

    // The same run again finds every output there and writes nothing.
    const QByteArray first_output = read_file(output + QStringLiteral("/加密过的a.txt"));
    write_file(source + QStringLiteral("/a.txt"), "changed meanwhile");
    answerer.messages.clear();
    press_action(program, true, source, output);
    QCOMPARE(answerer.messages, (QStringList { started, QStringLiteral("加密数据成功！\n") + rerun_counts }));
    QCOMPARE(read_file(output + QStringLiteral("/加密过的a.txt")), first_output);
}

void FolderRunWindowTest::empty_output_box_writes_beside_each_file() {
    const QString source = folder_.filePath(QStringLiteral("beside"));
    write_file(source + QStringLiteral("/x.txt"), "x");
    write_file(source + QStringLiteral("/sub/y.txt"), "y");
    ProgramUnderTest program;
    ModalAnswerer answerer(press_ok);
    press_action(program, true, source, QString());
    QCOMPARE(
        answerer.messages.value(1), QStringLiteral("加密数据成功！\n已加密 2 个，跳过 0 个（输出已存在），失败 0 个"));
    QCOMPARE(tree_of(source), (QStringList { "sub/y.txt", "sub/加密过的y.txt", "x.txt", "加密过的x.txt" }));

    // And back: decryption takes only the earlier outputs, and writes beside them too.
    answerer.messages.clear();
    press_action(program, false, source, QString());
    QCOMPARE(answerer.messages,
        (QStringList { "解密开始！", "解密数据成功！\n已解密 2 个，跳过 0 个（输出已存在），失败 0 个" }));
    QCOMPARE(read_file(source + QStringLiteral("/sub/解密过的加密过的y.txt")), QByteArray("y"));
    QCOMPARE(read_file(source + QStringLiteral("/解密过的加密过的x.txt")), QByteArray("x"));
}

// `vaultrix DIR` as a file manager passes it: a folder whose name is no UTF-8 (GBK, as zips made
// on Chinese Windows name them), holding a file named so too.
void FolderRunWindowTest::a_folder_named_on_the_command_line_keeps_its_bytes() {
    const std::string root = folder_.path().toStdString() + "/\xb1\xa8\xb8\xe6"; // 报告 in GBK
    std::filesystem::create_directories(root + "/\xc9\xee"); // 深
    // QTemporaryDir cannot remove names that are no UTF-8.
    const auto remove_tree = qScopeGuard([&] {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    });
    {
        std::ofstream(root + "/\xc9\xee/\xce\xc4.txt") << "GBK-named contents"; // 文.txt
    }
    ProgramUnderTest program;
    ui::open_command_line_file(program.host, root);
    QCOMPARE(
        program.host.read_property(ui::main_control(name::encrypt_source_box), vaultrix::host::Property::text), root);
    program.control<QLineEdit>(name::encrypt_password_box)->setText(QStringLiteral("pw"));
    program.control<QLineEdit>(name::encrypt_confirm_box)->setText(QStringLiteral("pw"));
    ModalAnswerer answerer(press_ok);
    QTest::mouseClick(program.control(name::encrypt_button), Qt::LeftButton);
    QCOMPARE(
        answerer.messages.value(1), QStringLiteral("加密数据成功！\n已加密 1 个，跳过 0 个（输出已存在），失败 0 个"));
    std::ifstream output(root + "/\xc9\xee/加密过的\xce\xc4.txt", std::ios::binary);
    QVERIFY(output.good());
    const std::string encrypted((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
    QCOMPARE(vaultrix::Bytes(encrypted.begin(), encrypted.end()),
        vaultrix::encrypt_data(bytes_of("GBK-named contents"), cp936_password, 0));
}

void FolderRunWindowTest::failures_are_counted_and_named_with_their_paths() {
    const QString source = folder_.filePath(QStringLiteral("混合"));
    const auto good = vaultrix::encrypt_data(bytes_of("fine"), cp936_password, 0);
    write_file(source + QStringLiteral("/加密过的good.txt"),
        QByteArray(reinterpret_cast<const char*>(good.data()), static_cast<qsizetype>(good.size())));
    // Not a DES container under the password: refused, nothing written.
    write_file(source + QStringLiteral("/sub/加密过的bad.txt"), QByteArray(64, 'z'));
    const QString output = folder_.filePath(QStringLiteral("out"));

    ProgramUnderTest program;
    ui::switch_language(program.host, program.state);
    ui::switch_language(program.host, program.state); // English
    ModalAnswerer answerer(press_ok);
    press_action(program, false, source, output);
    QCOMPARE(answerer.messages.size(), 2);
    QCOMPARE(answerer.messages.value(1),
        QStringLiteral("解密数据失败！\n1 decrypted, 0 skipped (output exists), 1 failed\n"
                       "Wrong password, or not a file of this tool: ")
            + source + QStringLiteral("/sub/加密过的bad.txt"));
    QCOMPARE(tree_of(output), QStringList { "解密过的加密过的good.txt" });
    QCOMPARE(read_file(output + QStringLiteral("/解密过的加密过的good.txt")), QByteArray("fine"));
}

void FolderRunWindowTest::a_folder_with_no_file_to_take_starts_nothing_data() {
    QTest::addColumn<bool>("encrypting");
    QTest::addColumn<QStringList>("files"); // in the folder
    QTest::addColumn<QString>("message");
    QTest::newRow("encrypt, empty folder") << true << QStringList {} << "文件夹中没有可加密的文件。";
    QTest::newRow("encrypt, only earlier outputs")
        << true << QStringList { "加密过的a.txt", "sub/.vaultrix-1.tmp" } << "文件夹中没有可加密的文件。";
    QTest::newRow("decrypt, no earlier output")
        << false << QStringList { "a.txt", "sub/b.txt" } << "文件夹中没有可解密的文件（名称以“加密过的”开头的文件）。";
}

void FolderRunWindowTest::a_folder_with_no_file_to_take_starts_nothing() {
    QFETCH(bool, encrypting);
    QFETCH(QStringList, files);
    QFETCH(QString, message);
    const QString source = folder_.filePath(QStringLiteral("nothing-") + QString::number(encrypting));
    QVERIFY(QDir().mkpath(source));
    for (const QString& file : files) {
        write_file(source + u'/' + file, "x");
    }
    const QStringList before = tree_of(source);
    const QString output = folder_.filePath(QStringLiteral("no-output"));
    ProgramUnderTest program;
    ModalAnswerer answerer(press_ok);
    press_action(program, encrypting, source, output);
    QCOMPARE(answerer.messages, QStringList { message });
    QCOMPARE(tree_of(source), before);
    QVERIFY(!QFileInfo::exists(output));
}

void FolderRunWindowTest::cancel_keeps_the_finished_outputs_and_nothing_half_written() {
    // The walk takes names in byte order: two small files, then 8 GiB of holes (RC4: DES takes
    // less than 2 GiB) that the job is still reading when Cancel is pressed, then one it never
    // starts.
    const QString source = folder_.filePath(QStringLiteral("长"));
    write_file(source + QStringLiteral("/a1.txt"), "one");
    write_file(source + QStringLiteral("/a2.txt"), "two");
    write_file(source + QStringLiteral("/b.bin"), {});
    QVERIFY(QFile::resize(source + QStringLiteral("/b.bin"), qint64 { 8 } << 30));
    write_file(source + QStringLiteral("/c.txt"), "three");
    const QString output = folder_.filePath(QStringLiteral("cancelled-out"));

    ProgramUnderTest program;
    program.host.set_progress_window_delay(std::chrono::milliseconds(0));
    QTest::mouseClick(program.control(name::encrypt_rc4_radio), Qt::LeftButton);
    ModalAnswerer answerer(press_ok);
    QString files_figure;
    QString stage_after_cancel;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Once the large file is under way: two files done of four.
        if (progress_window() == nullptr || figure("progress_files") != QStringLiteral("2 / 4")
            || !figure("progress_done").endsWith(QStringLiteral(" / 8.59 GB"))) {
            return;
        }
        watch.stop();
        files_figure = figure("progress_files");
        QTest::mouseClick(
            progress_window()->findChild<QPushButton*>(QStringLiteral("progress_cancel")), Qt::LeftButton);
        stage_after_cancel = figure("progress_stage");
    });
    watch.start(10);
    press_action(program, true, source, output);
    QCOMPARE(files_figure, QStringLiteral("2 / 4"));
    QCOMPARE(stage_after_cancel, QStringLiteral("正在取消…"));
    QCOMPARE(answerer.messages,
        (QStringList {
            "加密开始！", "加密数据失败！\n已加密 2 个，跳过 0 个（输出已存在），失败 0 个；已取消，未处理 2 个" }));
    // The finished outputs stay; of the cancelled one not even a hidden file is left.
    QCOMPARE(tree_of(output), (QStringList { "加密过的a1.txt", "加密过的a2.txt" }));

    // The same run again finishes the rest (the large file emptied, to keep it short).
    QVERIFY(QFile::resize(source + QStringLiteral("/b.bin"), 0));
    answerer.messages.clear();
    press_action(program, true, source, output);
    QCOMPARE(
        answerer.messages.value(1), QStringLiteral("加密数据成功！\n已加密 2 个，跳过 2 个（输出已存在），失败 0 个"));
    QCOMPARE(tree_of(output), (QStringList { "加密过的a1.txt", "加密过的a2.txt", "加密过的b.bin", "加密过的c.txt" }));
}

QTEST_MAIN(FolderRunWindowTest)
#include "folder_run_window_tests.moc"

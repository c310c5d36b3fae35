// Files named in GBK bytes, as an archive made on Chinese Windows leaves them ("\xb1\xa8\xb8\xe6.txt",
// 报告.txt): the window shows such a name readably and keeps its bytes from the command line, a
// drop and the Open dialog through to the job, which names the output with the same bytes.
#include "host/path_bytes.h"
#include "test_support/files.h"
#include "window_test_support.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

using vaultrix::ui::testing::ModalAnswerer;
using vaultrix::ui::testing::press_ok;
using vaultrix::ui::testing::ProgramUnderTest;
namespace fs = std::filesystem;
namespace host = vaultrix::host;
namespace ui = vaultrix::ui;
namespace name = vaultrix::ui::name;

namespace {

const std::string gbk_name = "\xb1\xa8\xb8\xe6.txt"; // 报告.txt
const std::string contents = "a report from an old zip\n";

std::string bytes_of(const QTemporaryDir& folder) {
    return QFile::encodeName(folder.path()).toStdString();
}

// QTemporaryDir removes by Qt's names, which miss the GBK ones: this removes by the bytes.
struct RemovedByBytes {
    std::string folder;
    ~RemovedByBytes() {
        std::error_code error;
        fs::remove_all(folder, error);
    }
};

void drop_file(QWidget* target, const std::string& path_bytes) {
    // As a file manager hands it: the name's bytes percent-encoded in a file URL.
    const QByteArray encoded = QByteArray("file://") + QByteArray::fromStdString(path_bytes).toPercentEncoding("/");
    QMimeData data;
    data.setUrls({ QUrl::fromEncoded(encoded) });
    const QPointF point = QRectF(target->rect()).center();
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Runs the page's job with password "pw", every message answered; the messages shown.
QStringList run_job(ProgramUnderTest& program, bool encrypt) {
    program.control<QLineEdit>(encrypt ? name::encrypt_password_box : name::decrypt_password_box)
        ->setText(QStringLiteral("pw"));
    if (encrypt) {
        program.control<QLineEdit>(name::encrypt_confirm_box)->setText(QStringLiteral("pw"));
    }
    ModalAnswerer answerer(press_ok);
    QTest::mouseClick(program.control(encrypt ? name::encrypt_button : name::decrypt_button), Qt::LeftButton);
    return answerer.messages;
}

} // namespace

class GbkNameTest : public QObject {
    Q_OBJECT

private slots:
    void names_read_as_utf8_or_gbk_data();
    void names_read_as_utf8_or_gbk();
    void command_line_file_keeps_its_bytes();
    void box_keeps_the_bytes_until_edited();
    void dropped_file_is_encrypted_and_decrypted_by_its_bytes();
    void open_dialog_chooses_a_gbk_named_file();
};

void GbkNameTest::names_read_as_utf8_or_gbk_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addRow("GBK name") << QByteArray("/tmp/\xb1\xa8\xb8\xe6.txt") << QStringLiteral("/tmp/报告.txt");
    QTest::addRow("UTF-8 folder, GBK name")
        << QByteArray("/tmp/文件/\xb1\xa8\xb8\xe6.txt") << QStringLiteral("/tmp/文件/报告.txt");
    QTest::addRow("UTF-8 as it is") << QByteArray("/tmp/报告.txt") << QStringLiteral("/tmp/报告.txt");
    QTest::addRow("the output's UTF-8 prefix before a GBK name")
        << QByteArray("/tmp/加密过的\xb1\xa8\xb8\xe6.txt") << QStringLiteral("/tmp/加密过的报告.txt");
    QTest::addRow("in a message") << QByteArray("加密数据失败！\n无法读取原始文件：/g/\xb1\xa8\xb8\xe6.txt")
                                  << QStringLiteral("加密数据失败！\n无法读取原始文件：/g/报告.txt");
    // A lone lead byte is neither: what cannot be read is marked, the rest stays.
    QTest::addRow("neither") << QByteArray("/tmp/a\xff.txt") << QStringLiteral("/tmp/a\uFFFD.txt");
}

void GbkNameTest::names_read_as_utf8_or_gbk() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(host::readable_text(bytes.toStdString()), shown);
}

void GbkNameTest::command_line_file_keeps_its_bytes() {
    std::string file = "/g/" + gbk_name;
    std::string dash_file = "-x";
    std::string options_end = "--";
    std::string program_name = "vaultrix";
    std::string option = "--version-unknown";
    std::vector<char*> argv { program_name.data(), option.data(), file.data() };
    QCOMPARE(host::argument_bytes(3, argv.data(), QString::fromLocal8Bit(file.c_str())), file);
    std::vector<char*> after_end { program_name.data(), options_end.data(), dash_file.data() };
    QCOMPARE(host::argument_bytes(3, after_end.data(), QStringLiteral("-x")), dash_file);
    // Relative to the working directory, its bytes kept.
    QCOMPARE(host::absolute_path_bytes("./g/../" + gbk_name), fs::current_path().native() + "/" + gbk_name);
}

void GbkNameTest::box_keeps_the_bytes_until_edited() {
    ProgramUnderTest program;
    const host::Control box = ui::main_control(name::encrypt_source_box);
    const std::string path = "/g/" + gbk_name;
    program.host.write_property(box, host::Property::text, path);
    QCOMPARE(program.control<QLineEdit>(name::encrypt_source_box)->text(), QStringLiteral("/g/报告.txt"));
    QCOMPARE(program.host.read_property(box, host::Property::text), path);
    // What the user types is what the box says.
    program.control<QLineEdit>(name::encrypt_source_box)->setText(QStringLiteral("/g/报告2.txt"));
    QCOMPARE(program.host.read_property(box, host::Property::text), std::string("/g/报告2.txt"));
}

void GbkNameTest::dropped_file_is_encrypted_and_decrypted_by_its_bytes() {
    QTemporaryDir folder;
    const std::string root = bytes_of(folder);
    const RemovedByBytes removed { root };
    vaultrix::test_support::write_text(root + "/" + gbk_name, contents);
    ProgramUnderTest program;

    drop_file(program.control(name::tab_control), root + "/" + gbk_name);
    QCOMPARE(program.control<QLineEdit>(name::encrypt_source_box)->text(), folder.filePath(QStringLiteral("报告.txt")));
    // The output named readably, as the box names the source.
    QCOMPARE(run_job(program, true).value(1),
        QStringLiteral("加密数据成功！\n输出文件：") + folder.filePath(QStringLiteral("加密过的报告.txt")));
    const std::string encrypted = root + "/加密过的" + gbk_name;
    QVERIFY(fs::exists(encrypted));

    ui::show_tab_page(program.host, 1);
    drop_file(program.control(name::tab_control), encrypted);
    QVERIFY(run_job(program, false).value(1).startsWith(QStringLiteral("解密数据成功！\n")));
    QCOMPARE(vaultrix::test_support::read_text(root + "/解密过的加密过的" + gbk_name), contents);
}

void GbkNameTest::open_dialog_chooses_a_gbk_named_file() {
    QTemporaryDir folder;
    const std::string root = bytes_of(folder);
    const RemovedByBytes removed { root };
    vaultrix::test_support::write_text(root + "/" + gbk_name, contents);
    ProgramUnderTest program;
    bool chose = false;
    {
        ModalAnswerer answerer([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                // Qt's list leaves out a name it cannot read as UTF-8; the person types it as
                // the window shows it.
                auto* typed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(typed != nullptr);
                typed->setText(folder.filePath(QStringLiteral("报告.txt")));
                static_cast<QDialog*>(dialog)->accept(); // as its Open button does
                chose = true;
            } else {
                press_ok(modal);
            }
        });
        QTest::mouseClick(program.control(name::encrypt_open_button), Qt::LeftButton);
    }
    QVERIFY(chose);
    QCOMPARE(program.control<QLineEdit>(name::encrypt_source_box)->text(), folder.filePath(QStringLiteral("报告.txt")));
    QVERIFY(run_job(program, true).value(1).startsWith(QStringLiteral("加密数据成功！\n")));
    QVERIFY(fs::exists(root + "/加密过的" + gbk_name));
}

QTEST_MAIN(GbkNameTest)
#include "gbk_name_tests.moc"

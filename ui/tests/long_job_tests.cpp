// Long jobs through the real buttons: a large sparse file is encrypted or decrypted off the
// user-interface thread with the progress window up, in each interface language; the window paints meanwhile and
// none of its handlers runs; Cancel leaves the output folder as it was and the failure message
// follows. A small file shows no progress window and the messages of before.
#include "cipher/password_cipher.h"
#include "test_support/paint_counter.h"
#include "ui/languages.h"
#include "window_test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>

using vaultrix::test_support::PaintCounter;
using vaultrix::ui::testing::ModalAnswerer;
using vaultrix::ui::testing::press_ok;
using vaultrix::ui::testing::ProgramUnderTest;
namespace ui = vaultrix::ui;
namespace name = vaultrix::ui::name;

namespace {

QWidget* progress_window() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("progress_window") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

template <typename Widget> Widget* part(const char* name) {
    QWidget* window = progress_window();
    return window == nullptr ? nullptr : window->findChild<Widget*>(QString::fromLatin1(name));
}

QString text_of(const char* name) {
    auto* label = part<QLabel>(name);
    return label == nullptr ? QString() : label->text();
}

// Waits until `holds` is true, at most five seconds. Unlike QTRY_*, which waits twice as long
// again on a failure to say how long it should have waited, a figure that never comes fails
// the check at the deadline.
template <typename Condition> bool soon(Condition holds) {
    // Short steps, as QTRY_* takes, so that the condition is seen as soon as it holds.
    const QDeadlineTimer deadline(5000);
    while (!holds()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

// The names and sizes of a folder's entries, and the contents of the small ones.
QStringList folder_state(const QString& path) {
    QStringList state;
    for (const QFileInfo& entry :
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QFile file(entry.filePath());
        state << entry.fileName() + QStringLiteral(" ") + QString::number(entry.size())
                + (entry.size() < 4096 && file.open(QIODevice::ReadOnly) ? QStringLiteral(" ") + file.readAll().toHex()
                                                                         : QString());
    }
    return state;
}

// A click as the window system delivers it, at the centre of `widget`, or at `place` inside it.
void click_through_window(QWidget* window, QWidget* widget, std::optional<QPoint> place = std::nullopt) {
    const QPoint at = widget->mapTo(window, place.value_or(widget->rect().center()));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
}

// The controls of a page that runs a job.
struct JobPage {
    std::string_view source_box, output_box, password_box, rc4_radio, job_button, reset_button;
};
constexpr JobPage encrypt_page { name::encrypt_source_box, name::encrypt_output_box, name::encrypt_password_box,
    name::encrypt_rc4_radio, name::encrypt_button, name::encrypt_reset_button };
constexpr JobPage decrypt_page { name::decrypt_source_box, name::decrypt_output_box, name::decrypt_password_box,
    name::decrypt_rc4_radio, name::decrypt_button, name::decrypt_reset_button };

} // namespace

class LongJobTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void large_file_shows_progress_and_cancel_leaves_the_folder_as_it_was();
    void large_file_shows_progress_and_cancel_leaves_the_folder_as_it_was_data();
    void small_file_shows_no_progress_window();

private:
    QTemporaryDir folder_;
    QByteArray failed_function_;
};

void LongJobTest::init() {
    // The rows of a function run the same job through the same code: after one fails the others
    // would only fail the same way, each after its own wait.
    if (failed_function_ == QTest::currentTestFunction()) {
        QSKIP("an earlier row of this function failed");
    }
    QVERIFY(folder_.isValid());
}

void LongJobTest::cleanup() {
    if (QTest::currentTestFailed()) {
        failed_function_ = QTest::currentTestFunction();
    }
}

void LongJobTest::large_file_shows_progress_and_cancel_leaves_the_folder_as_it_was_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("encrypting");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("working");
    QTest::addColumn<QString>("cancelling");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("cancelled"); // the outcome's second line, in the interface language
    QTest::newRow("encrypt, Simplified Chinese") << 0 << true << "正在加密"
                                                 << "正在加密文件…"
                                                 << "正在取消…"
                                                 << "取消"
                                                 << "已取消，输出文件未改动。";
    QTest::newRow("encrypt, Traditional Chinese") << 1 << true << "正在加密"
                                                  << "正在加密檔案…"
                                                  << "正在取消…"
                                                  << "取消"
                                                  << "已取消，輸出檔案未改動。";
    QTest::newRow("encrypt, English") << 2 << true << "Encrypting"
                                      << "Encrypting the file…"
                                      << "Cancelling…"
                                      << "Cancel"
                                      << "Cancelled; the output was left as it was.";
    QTest::newRow("decrypt, Simplified Chinese") << 0 << false << "正在解密"
                                                 << "正在解密文件…"
                                                 << "正在取消…"
                                                 << "取消"
                                                 << "已取消，输出文件未改动。";
    QTest::newRow("decrypt, Traditional Chinese") << 1 << false << "正在解密"
                                                  << "正在解密檔案…"
                                                  << "正在取消…"
                                                  << "取消"
                                                  << "已取消，輸出檔案未改動。";
    QTest::newRow("decrypt, English") << 2 << false << "Decrypting"
                                      << "Decrypting the file…"
                                      << "Cancelling…"
                                      << "Cancel"
                                      << "Cancelled; the output was left as it was.";
}

void LongJobTest::large_file_shows_progress_and_cancel_leaves_the_folder_as_it_was() {
    QFETCH(int, language);
    QFETCH(bool, encrypting);
    QFETCH(QString, title);
    QFETCH(QString, working);
    QFETCH(QString, cancelling);
    QFETCH(QString, cancel);
    QFETCH(QString, cancelled);
    // The page the job starts from, and its controls.
    const int page = encrypting ? 0 : 1;
    const JobPage controls = encrypting ? encrypt_page : decrypt_page;
    // The first line stays Simplified Chinese; what it says, and the reason, follow in the
    // interface language.
    const QStringList started_in { "", encrypting ? "\n加密開始！" : "\n解密開始！",
        encrypting ? "\nEncryption has started." : "\nDecryption has started." };
    const QStringList failed_in { "", encrypting ? "加密資料失敗。" : "解密資料失敗。",
        encrypting ? "Encryption failed. " : "Decryption failed. " };
    const QString start_message
        = (encrypting ? QStringLiteral("加密开始！") : QStringLiteral("解密开始！")) + started_in.value(language);
    const QString cancelled_message
        = (encrypting ? QStringLiteral("加密数据失败！\n") : QStringLiteral("解密数据失败！\n"))
        + failed_in.value(language) + cancelled;

    // 8 GiB of holes: read at memory speed, more than the job gets through before the test
    // cancels it, and past every 32-bit count. RC4 has no header, so it decrypts as well.
    const QString source_name = encrypting ? QStringLiteral("大文件.bin") : QStringLiteral("加密过的大文件.bin");
    const QString source = folder_.filePath(source_name);
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (!encrypting) {
            // The encrypted file starts as the encryption of zeros does, so that its result passes
            // the content check, which judges the first bytes.
            const vaultrix::Bytes key { 0xD6, 0xD0, 0xCE, 0xC4, 0xC3, 0xDC, 0xC2, 0xEB }; // 中文密码 in CP936
            const auto start = vaultrix::encrypt_data(vaultrix::Bytes(std::size_t { 64 } << 10, 0), key, 2);
            QVERIFY(file.write(reinterpret_cast<const char*>(start.data()), static_cast<qint64>(start.size()))
                == static_cast<qint64>(start.size()));
        }
        QVERIFY(file.resize(qint64 { 8 } << 30));
    }
    const QString output_folder = folder_.filePath(QStringLiteral("输出"));
    QVERIFY(QDir().mkpath(output_folder));
    {
        // An earlier output of the same name, which a cancelled job must leave alone.
        QFile earlier(
            output_folder + (encrypting ? QStringLiteral("/加密过的") : QStringLiteral("/解密过的")) + source_name);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier output");
    }
    const QStringList before = folder_state(output_folder);

    ProgramUnderTest program;
    while (program.state.language_index != language) {
        ui::switch_language(program.host, program.state);
    }
    ui::show_tab_page(program.host, page);
    program.control<QLineEdit>(controls.source_box)->setText(source);
    program.control<QLineEdit>(controls.output_box)->setText(output_folder);
    program.control<QLineEdit>(controls.password_box)->setText(QStringLiteral("中文密码"));
    if (encrypting) {
        program.control<QLineEdit>(name::encrypt_confirm_box)->setText(QStringLiteral("中文密码"));
    }
    QTest::mouseClick(program.control<QRadioButton>(controls.rc4_radio), Qt::LeftButton);
    PaintCounter painted(program.window.get());

    ModalAnswerer answerer(press_ok);
    bool checked = false;
    // The checks run once the progress window is up, inside the job's wait (not inside the
    // start message's, which has to end first).
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (progress_window() == nullptr) {
            return;
        }
        watch.stop();
        // Whatever happens below, the job is cancelled so that the click returns.
        const auto cancel_at_the_end = qScopeGuard([] {
            if (auto* button = part<QPushButton>("progress_cancel")) {
                button->click();
            }
        });
        QWidget* window = progress_window();
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(part<QPushButton>("progress_cancel")->text(), cancel);
        QCOMPARE(answerer.messages, QStringList { start_message });

        // The figures move.
        soon([&] { return text_of("progress_stage") == working; });
        QCOMPARE(text_of("progress_stage"), working);
        auto* bar = part<QProgressBar>("progress_bar");
        QVERIFY(soon([&] { return bar->value() > 0; }));
        const QString done_first = text_of("progress_done");
        const int bar_first = bar->value();
        QVERIFY(soon([&] { return text_of("progress_done") != done_first && bar->value() > bar_first; }));
        QVERIFY2(text_of("progress_done").endsWith(QStringLiteral(" / 8.59 GB")), qPrintable(text_of("progress_done")));
        QVERIFY2(soon([&] { return text_of("progress_speed").endsWith(QStringLiteral(" MB/s")); }),
            qPrintable(text_of("progress_speed")));
        QVERIFY2(soon([&] { return !text_of("progress_time_left").isEmpty(); }), "no time left shown");

        // The main window paints meanwhile; a click on the other page's tab, on the page's own
        // buttons or on the language button does nothing, nor does a menu shortcut.
        painted.paints = 0;
        program.window->update();
        QVERIFY(soon([&] { return painted.paints > 0; }));
        auto* tabs = program.control<QWidget>(name::tab_control)->findChild<QTabBar*>();
        click_through_window(program.window.get(), tabs, tabs->tabRect(1 - page).center());
        click_through_window(program.window.get(), program.control(controls.reset_button));
        click_through_window(program.window.get(), program.control(controls.job_button));
        if (program.control(name::language_button)->isVisible()) {
            click_through_window(program.window.get(), program.control(name::language_button));
        }
        QTest::keyClick(program.control(controls.source_box), Qt::Key_Q, Qt::ControlModifier);
        QApplication::processEvents();
        QCOMPARE(
            program.host.read_property(ui::main_control(name::tab_control), vaultrix::host::Property::current_page),
            std::to_string(page));
        QCOMPARE(program.control<QLineEdit>(controls.source_box)->text(), source);
        QCOMPARE(program.state.language_index, language);
        QCOMPARE(answerer.messages, QStringList { start_message }); // no second job started
        QVERIFY(program.window->isVisible());

        // Cancel: the window says so until the job has undone its work, then the message follows.
        // The click comes back before the job can return: the window is still there to say so.
        QTest::mouseClick(part<QPushButton>("progress_cancel"), Qt::LeftButton);
        QVERIFY(progress_window() != nullptr);
        QCOMPARE(text_of("progress_stage"), cancelling);
        QVERIFY(!part<QPushButton>("progress_cancel")->isEnabled());
        checked = true;
    });
    watch.start(20);
    QTest::mouseClick(program.control(controls.job_button), Qt::LeftButton);
    QVERIFY(checked);
    QCOMPARE(progress_window(), nullptr);
    QCOMPARE(answerer.messages, (QStringList { start_message, cancelled_message }));
    QCOMPARE(folder_state(output_folder), before);
    // Afterwards the window takes clicks again.
    click_through_window(program.window.get(), program.control(controls.reset_button));
    QCOMPARE(program.control<QLineEdit>(controls.source_box)->text(), QString());
}

void LongJobTest::small_file_shows_no_progress_window() {
    const QString source = folder_.filePath(QStringLiteral("报告.txt"));
    const QByteArray contents = QByteArrayLiteral("Vaultrix 文件内容, twenty-odd bytes and more\n");
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    ProgramUnderTest program;
    // Longer than any small job takes on a loaded machine: the progress window waits for its
    // delay, and a job that ends within it never shows one. (The large file's cases show it after
    // the usual delay.)
    program.host.set_progress_window_delay(std::chrono::minutes(10));
    ModalAnswerer answerer(press_ok);
    bool progress_seen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { progress_seen = progress_seen || progress_window() != nullptr; });
    watch.start(5);

    program.control<QLineEdit>(name::encrypt_source_box)->setText(source);
    program.control<QLineEdit>(name::encrypt_output_box)->setText(folder_.path());
    program.control<QLineEdit>(name::encrypt_password_box)->setText(QStringLiteral("pw"));
    program.control<QLineEdit>(name::encrypt_confirm_box)->setText(QStringLiteral("pw"));
    QTest::mouseClick(program.control(name::encrypt_button), Qt::LeftButton);
    ui::show_tab_page(program.host, 1);
    program.control<QLineEdit>(name::decrypt_source_box)->setText(folder_.filePath(QStringLiteral("加密过的报告.txt")));
    program.control<QLineEdit>(name::decrypt_output_box)->setText(folder_.path());
    program.control<QLineEdit>(name::decrypt_password_box)->setText(QStringLiteral("pw"));
    QTest::mouseClick(program.control(name::decrypt_button), Qt::LeftButton);

    QCOMPARE(answerer.messages,
        (QStringList { "加密开始！",
            "加密数据成功！\n输出文件：" + folder_.filePath(QStringLiteral("加密过的报告.txt")), "解密开始！",
            "解密数据成功！\n输出文件：" + folder_.filePath(QStringLiteral("解密过的加密过的报告.txt")) }));
    QCOMPARE(answerer.answered, 4); // message boxes only
    QVERIFY(!progress_seen);
    QFile decrypted(folder_.filePath(QStringLiteral("解密过的加密过的报告.txt")));
    QVERIFY(decrypted.open(QIODevice::ReadOnly));
    QCOMPARE(decrypted.readAll(), contents);
}

QTEST_MAIN(LongJobTest)
#include "long_job_tests.moc"

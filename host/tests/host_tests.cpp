// The host's message box and its start and end: working directory, hooks, the event loop's
// exit code and the fatal-error box. Runs that end the process run in a child run of this test.
#include "host/program_run.h"
#include "host/qt_host.h"
#include "test_support/child_process.h"
#include "test_support/modal_answerer.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using vaultrix::host::QtHost;
using vaultrix::test_support::ChildLines;
using vaultrix::test_support::ModalAnswerer;
using vaultrix::test_support::press_ok;
namespace host = vaultrix::host;

namespace {

constexpr const char* child_variable = "VAULTRIX_HOST_CHILD";

// A window that can be built, with one button whose click ends the program with code 3, asks
// for more memory than any machine has (the request fails at once, touching nothing), or throws.
host::WindowLayout small_window(host::Host& program_host, const QByteArray& how) {
    host::ControlLayout button { "按钮1", host::ControlKind::push_button, host::no_page, { 10, 10 }, { 80, 24 },
        "结束" };
    if (how == "out of memory") {
        button.on_event = [] {
            const std::vector<char> huge(std::size_t { 1 } << 50);
            std::printf("allocated %zu\n", huge.size());
        };
    } else if (how == "handler throws") {
        button.on_event = [] { throw std::runtime_error("处理程序出错"); };
    } else if (how == "handler throws a number") {
        button.on_event = [] { throw 42; };
    } else {
        button.on_event = [&program_host] { program_host.end_program(3); };
    }
    return { .name = "启动窗口", .title = "test", .outer_size = { 200, 100 }, .controls = { button } };
}

// Clicks the button of the small window once the event loop runs.
void click_button_soon() {
    QTimer::singleShot(50, [] {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->objectName() == QStringLiteral("按钮1")) {
                static_cast<QPushButton*>(widget)->click();
            }
        }
    });
}

// Answers each message box with OK after printing its caption and text (line breaks as "\n").
// The child ends its process, so the answerer is never destroyed.
void answer_boxes() {
    new ModalAnswerer([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            std::printf("box:%s|%s\n", qPrintable(box->windowTitle()),
                qPrintable(box->text().replace(QLatin1Char('\n'), QStringLiteral("\\n"))));
            std::fflush(stdout);
        }
        press_ok(modal);
    });
}

// The child runs: what they print tells the parent what happened.
int run_child(const QByteArray& how) {
    const host::ProgramHooks hooks { .start = [] { std::printf("start\n"); },
        .end =
            [] {
                std::printf("end\n");
                std::fflush(stdout);
            } };
    host::LayoutSource layouts = [&how](host::Host& program_host) {
        std::printf("cwd:%s\n", qPrintable(QDir::currentPath()));
        std::vector<host::WindowLayout> windows;
        if (how != "no layouts") {
            windows.push_back(small_window(program_host, how));
        }
        return windows;
    };
    const std::string_view main_window = how == "no main window" ? "其他窗口" : "启动窗口";
    if (how == "no layouts" || how == "no main window") {
        answer_boxes();
    } else if (how == "close") {
        QTimer::singleShot(50, [] { QApplication::topLevelWidgets().front()->window()->close(); });
    } else if (how == "end program") {
        click_button_soon();
    } else if (how == "out of memory" || how.startsWith("handler throws")) {
        answer_boxes();
        click_button_soon();
    }
    return host::run_program(hooks, layouts, main_window);
}

// Killed past the deadline, a child that hangs ends its run with exit code -100.
ChildLines run_in_child(const char* how) {
    return vaultrix::test_support::run_self_for_lines(
        QString::fromLatin1(child_variable), QString::fromUtf8(how), { .working_directory = QDir::rootPath() });
}

} // namespace

class HostTest : public QObject {
    Q_OBJECT

private slots:
    void message_box_is_modal_with_caption_and_one_ok();
    void start_sequence_ends_as_the_program_does();
    void start_sequence_ends_as_the_program_does_data();
    void fatal_error_text_has_reason_after_empty_line();
};

void HostTest::message_box_is_modal_with_caption_and_one_ok() {
    QtHost host;
    QString title;
    QString text;
    int buttons = 0;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* parent = reinterpret_cast<QWidget*>(1);
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        title = box->windowTitle();
        text = box->text();
        buttons = static_cast<int>(box->buttons().size());
        modality = box->windowModality();
        parent = box->parentWidget();
        box->button(QMessageBox::Ok)->click();
    });
    host.show_message("加密开始！");
    QCOMPARE(answerer.answered, 1);
    QCOMPARE(title, QStringLiteral("信息："));
    QCOMPARE(text, QStringLiteral("加密开始！"));
    QCOMPARE(buttons, 1);
    QCOMPARE(modality, Qt::ApplicationModal);
    QCOMPARE(parent, nullptr);
}

void HostTest::start_sequence_ends_as_the_program_does_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("box");
    QTest::newRow("window closed") << "close" << 0 << QString();
    QTest::newRow("end_program from a handler") << "end program" << 3 << QString();
    QTest::newRow("no layouts") << "no layouts" << 255 << "box:错误|运行时出错!\\n\\n错误信息：载入窗口模板数据段出错!";
    QTest::newRow("out of memory") << "out of memory" << 255
                                   << "box:错误|运行时出错!\\n\\n错误信息：分配 1125899906842624 字节内存失败!";
    QTest::newRow("handler throws") << "handler throws" << 255 << "box:错误|运行时出错!\\n\\n错误信息：处理程序出错";
    QTest::newRow("handler throws a number")
        << "handler throws a number" << 255 << "box:错误|运行时出错!\\n\\n错误信息：未知的异常";
    QTest::newRow("no main window") << "no main window" << 255
                                    << "box:错误|运行时出错!\\n\\n错误信息：载入启动窗口失败";
}

void HostTest::start_sequence_ends_as_the_program_does() {
    QFETCH(QString, how);
    QFETCH(int, exit_code);
    QFETCH(QString, box);
    const ChildLines run = run_in_child(how.toUtf8().constData());
    QCOMPARE(run.exit_code, exit_code);
    const QString joined = run.lines.join('\n');
    // Started in the file system's root, the program keeps it as its working directory, so a
    // relative path in a box means what the user typed it for.
    QVERIFY2(run.lines.value(0) == QStringLiteral("start"), qPrintable(joined));
    QCOMPARE(run.lines.value(1), QStringLiteral("cwd:/"));
    if (!box.isEmpty()) {
        QVERIFY2(joined.contains(box), qPrintable(joined));
    }
    QCOMPARE(run.lines.count(QStringLiteral("end")), 1); // the end hook, exactly once
    QCOMPARE(run.lines.back(), QStringLiteral("end"));
}

void HostTest::fatal_error_text_has_reason_after_empty_line() {
    QCOMPARE(
        host::fatal_error_text(host::main_window_failed), std::string("运行时出错!\n\n错误信息：载入启动窗口失败"));
    QCOMPARE(host::allocation_failed_reason(4096), std::string("分配 4096 字节内存失败!"));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (const QByteArray how = qgetenv(child_variable); !how.isEmpty()) {
        return run_child(how);
    }
    HostTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "host_tests.moc"

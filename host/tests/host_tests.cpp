// The host's message box and fatal-error text, driven headless.
#include "host/program_run.h"
#include "host/qt_host.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using vaultrix::host::QtHost;

class HostTest : public QObject {
    Q_OBJECT

private slots:
    void message_box_is_modal_with_caption_and_one_ok();
    void fatal_error_text_has_reason_after_empty_line();
};

void HostTest::message_box_is_modal_with_caption_and_one_ok() {
    QtHost host;
    QString title;
    QString text;
    int buttons = 0;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* parent = reinterpret_cast<QWidget*>(1);
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        title = box->windowTitle();
        text = box->text();
        buttons = static_cast<int>(box->buttons().size());
        modality = box->windowModality();
        parent = box->parentWidget();
        box->button(QMessageBox::Ok)->click();
    });
    host.show_message("加密开始！");
    QCOMPARE(title, QStringLiteral("信息："));
    QCOMPARE(text, QStringLiteral("加密开始！"));
    QCOMPARE(buttons, 1);
    QCOMPARE(modality, Qt::ApplicationModal);
    QCOMPARE(parent, nullptr);
}

void HostTest::fatal_error_text_has_reason_after_empty_line() {
    QCOMPARE(vaultrix::host::fatal_error_text(vaultrix::host::main_window_failed),
        std::string("运行时出错!\n\n错误信息：载入启动窗口失败"));
    QCOMPARE(vaultrix::host::allocation_failed_reason(4096), std::string("分配 4096 字节内存失败!"));
}

QTEST_MAIN(HostTest)
#include "host_tests.moc"

// The progress window of a folder run: one window over many jobs, whose figures add the finished
// files' bytes to the running file's, count the files, never go back between two files, and
// whose Cancel stops the run even while a file is being written to the disk. The counters are
// steered by the test, on the window's own clock.
#include "host/progress_dialog.h"
#include "jobs/job_progress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace host = vaultrix::host;
using vaultrix::JobProgress;
using vaultrix::JobStage;

namespace {

const host::ProgressTexts texts { .title = "正在加密",
    .preparing = "正在准备…",
    .working = "正在加密文件…",
    .syncing = "正在写入磁盘…",
    .cancelling = "正在取消…",
    .done = "已处理：",
    .speed = "速度：",
    .time_left = "剩余时间：",
    .cancel = "取消",
    .files = "文件：" };

QString figure(const host::ProgressDialog& dialog, const char* name) {
    return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

int bar(const host::ProgressDialog& dialog) {
    return dialog.findChild<QProgressBar*>(QStringLiteral("progress_bar"))->value();
}

} // namespace

class FolderRunProgressTest : public QObject {
    Q_OBJECT

private slots:
    void a_single_job_shows_no_file_count();
    void figures_add_the_finished_files_to_the_running_one();
    void files_without_bytes_move_the_bar_by_their_count();
    void cancel_while_a_file_syncs_stops_the_run_after_it();
};

void FolderRunProgressTest::a_single_job_shows_no_file_count() {
    JobProgress single;
    host::ProgressDialog one(single, texts, nullptr);
    one.appear();
    QVERIFY(!one.findChild<QLabel*>(QStringLiteral("progress_files"))->isVisible());

    JobProgress run;
    run.begin_run(3, 100);
    host::ProgressDialog many(run, texts, nullptr);
    many.appear();
    QVERIFY(many.findChild<QLabel*>(QStringLiteral("progress_files"))->isVisible());
    QCOMPARE(figure(many, "progress_files"), QStringLiteral("0 / 3"));
    QVERIFY(many.height() > one.height());
    many.finish();
    one.finish();
}

void FolderRunProgressTest::figures_add_the_finished_files_to_the_running_one() {
    JobProgress progress;
    progress.begin_run(3, 3'000'000'000);
    host::ProgressDialog dialog(progress, texts, nullptr);

    progress.begin(JobStage::transforming, 1'000'000'000);
    progress.advance(500'000'000);
    dialog.refresh_at(1);
    QCOMPARE(figure(dialog, "progress_done"), QStringLiteral("500 MB / 3.00 GB"));
    QCOMPARE(figure(dialog, "progress_files"), QStringLiteral("0 / 3"));
    QCOMPARE(bar(dialog), 166);

    // The first file is done; the second has not begun: the figures hold, and the window does
    // not say it is preparing in between.
    progress.advance(500'000'000);
    progress.finish_run_file(1'000'000'000);
    dialog.refresh_at(2);
    QCOMPARE(figure(dialog, "progress_done"), QStringLiteral("1.00 GB / 3.00 GB"));
    QCOMPARE(figure(dialog, "progress_files"), QStringLiteral("1 / 3"));
    QCOMPARE(figure(dialog, "progress_stage"), QStringLiteral("正在加密文件…"));
    QCOMPARE(figure(dialog, "progress_speed"), QStringLiteral("500 MB/s"));

    progress.begin(JobStage::transforming, 1'000'000'000);
    progress.advance(500'000'000);
    dialog.refresh_at(3);
    QCOMPARE(figure(dialog, "progress_done"), QStringLiteral("1.50 GB / 3.00 GB"));
    QCOMPARE(bar(dialog), 500);
    // The speed of the run across its files, not of the file: 1 GB in the last 2 s.
    QCOMPARE(figure(dialog, "progress_speed"), QStringLiteral("500 MB/s"));
    QCOMPARE(figure(dialog, "progress_time_left"), QStringLiteral("0:03"));

    // The running file's counter read before the finished files' sum has grown: never less.
    progress.restart();
    dialog.refresh_at(3.5);
    QCOMPARE(figure(dialog, "progress_done"), QStringLiteral("1.50 GB / 3.00 GB"));
}

void FolderRunProgressTest::files_without_bytes_move_the_bar_by_their_count() {
    JobProgress progress;
    progress.begin_run(4, 0);
    host::ProgressDialog dialog(progress, texts, nullptr);
    progress.finish_run_file(0);
    progress.finish_run_file(0);
    dialog.refresh_at(1);
    QCOMPARE(bar(dialog), 500);
    QCOMPARE(figure(dialog, "progress_files"), QStringLiteral("2 / 4"));
}

void FolderRunProgressTest::cancel_while_a_file_syncs_stops_the_run_after_it() {
    JobProgress progress;
    progress.begin_run(2, 2000);
    host::ProgressDialog dialog(progress, texts, nullptr);
    progress.begin(JobStage::transforming, 1000);
    progress.advance(1000);
    progress.enter(JobStage::syncing);
    QVERIFY(progress.begin_placing());
    dialog.refresh_at(1);
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("progress_cancel"));
    QVERIFY(cancel->isEnabled()); // unlike a single job's: the run can still stop
    cancel->click();
    // The file being written is past its point of no return and finishes; no next one starts.
    QVERIFY(progress.stop_requested());
    QVERIFY(!progress.cancel_requested());
    QCOMPARE(figure(dialog, "progress_stage"), QStringLiteral("正在取消…"));
    QVERIFY(!cancel->isEnabled());
    progress.finish_run_file(1000);
    QVERIFY(progress.stop_requested());
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FolderRunProgressTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "folder_run_progress_tests.moc"

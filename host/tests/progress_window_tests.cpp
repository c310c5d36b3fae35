// A long job on the Qt host: the worker, the progress window over a window whose handlers must
// not run meanwhile, Cancel and Esc, the stage in which the output goes to the disk, and the
// program's end when its window is closed during a job. The jobs here are steered by the test
// through the counters a real job updates; runs that end the process run in a child.
#include "host/background_job.h"
#include "host/program_run.h"
#include "host/progress_dialog.h"
#include "host/progress_figures.h"
#include "host/qt_host.h"
#include "jobs/job_progress.h"
#include "test_support/assistive_technology.h"
#include "test_support/child_process.h"
#include "test_support/paint_counter.h"
#include "test_support/window_system.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace host = vaultrix::host;
using vaultrix::JobProgress;
using vaultrix::JobStage;
using vaultrix::test_support::ChildLines;
using vaultrix::test_support::PaintCounter;

namespace {

constexpr const char* child_variable = "VAULTRIX_PROGRESS_CHILD";
constexpr quint64 gib = quint64 { 1 } << 30;

const host::ProgressTexts texts { .title = "正在加密",
    .preparing = "正在准备…",
    .working = "正在加密文件…",
    .syncing = "正在写入磁盘…",
    .cancelling = "正在取消…",
    .done = "已处理：",
    .speed = "速度：",
    .time_left = "剩余时间：",
    .cancel = "取消" };

// A job the test steers through the counters: it counts towards `total` in steps up to
// `hold_at` and waits there; cancelled, it waits for `undo_done` before it returns, as a real
// job removes what it wrote; with `sync` it ends in the stage that writes to the disk and
// waits there for `sync_done`.
struct SteeredJob {
    JobProgress progress;
    std::uint64_t total = 6 * gib; // over 4 GiB: the bar's int range must not wrap
    std::uint64_t step = 64 << 20;
    std::atomic<std::uint64_t> hold_at { 0 };
    std::atomic<bool> undo_done { false };
    std::atomic<bool> sync = false;
    std::atomic<bool> sync_done { false };
    std::atomic<bool> saw_cancel { false };
    std::atomic<bool> returned { false };

    // Cancels and lets the job return whatever state it is in: a failed check leaves the
    // test's callback early, and the job must still end for the test to report it.
    void end() {
        progress.request_cancel();
        undo_done = true;
        sync_done = true;
    }

    void operator()() {
        using namespace std::chrono_literals;
        progress.begin(JobStage::transforming, total);
        std::uint64_t done = 0;
        while (done < total) {
            if (progress.cancel_requested()) {
                saw_cancel = true;
                while (!undo_done) {
                    std::this_thread::sleep_for(1ms);
                }
                returned = true;
                return;
            }
            if (done < hold_at) {
                const std::uint64_t bytes = std::min(step, hold_at - done);
                progress.advance(bytes);
                done += bytes;
            }
            std::this_thread::sleep_for(2ms);
        }
        if (sync) {
            progress.begin(JobStage::syncing, total);
            while (!sync_done) {
                std::this_thread::sleep_for(1ms);
            }
        }
        returned = true;
    }
};

// The window a job runs over: a button and a menu item with a shortcut, each counting its runs.
// Ends the job when it goes out of scope.
struct JobEnder {
    SteeredJob& job;
    ~JobEnder() { job.end(); }
};

struct OwnerWindow {
    host::QtHost program_host;
    int clicks = 0;
    int shortcut_runs = 0;
    std::unique_ptr<QWidget> window;

    OwnerWindow() {
        host::ControlLayout button { "按钮1", host::ControlKind::push_button, host::no_page, { 10, 10 }, { 80, 24 },
            "按钮" };
        button.on_event = [this] { ++clicks; };
        host::MenuItemLayout item { "退出", "Ctrl+Q", [this] { ++shortcut_runs; } };
        program_host.add_layout({ .name = "启动窗口",
            .title = "test",
            .outer_size = { 300, 200 },
            .menu = { { "程序", {}, {}, { item } } },
            .controls = { button } });
        window = program_host.build_window("启动窗口");
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowExposed(window.get());
    }

    // A click on the button as the window system delivers it.
    void click_button() {
        auto* button = window->findChild<QWidget*>(QStringLiteral("按钮1"));
        QTest::mouseClick(
            window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window.get(), button->rect().center()));
    }
};

QWidget* progress_window() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("progress_window")) {
            return widget;
        }
    }
    return nullptr;
}

bool progress_window_visible() {
    QWidget* window = progress_window();
    return window != nullptr && window->isVisible();
}

template <typename Widget> Widget* part(const char* name) {
    QWidget* window = progress_window();
    return window == nullptr ? nullptr : window->findChild<Widget*>(QString::fromLatin1(name));
}

QString text_of(const char* name) {
    auto* label = part<QLabel>(name);
    return label == nullptr ? QStringLiteral("(none)") : label->text();
}

// The child runs: a window whose button runs a steered job. What they print tells the parent
// what happened.
int run_child(const QByteArray& how) {
    static SteeredJob job;
    const host::ProgramHooks hooks { .start = [] {},
        .end =
            [] {
                std::printf("end\n");
                std::fflush(stdout);
            } };
    host::LayoutSource layouts = [&how](host::Host& program_host) {
        host::ControlLayout button { "按钮1", host::ControlKind::push_button, host::no_page, { 10, 10 }, { 80, 24 },
            "开始" };
        if (how == "close during a job") {
            button.on_event = [&program_host] {
                job.hold_at = 1 * gib;
                program_host.run_with_progress(job.progress, texts, [] {
                    job();
                    std::printf("job returned, cancelled: %d\n", job.saw_cancel.load() ? 1 : 0);
                });
                std::printf("run_with_progress returned\n");
            };
        } else {
            button.on_event = [&program_host] {
                program_host.run_with_progress(job.progress, texts, [] {
                    const std::vector<char> huge(std::size_t { 1 } << 50);
                    std::printf("allocated %zu\n", huge.size());
                });
            };
        }
        return std::vector<host::WindowLayout> {
            { .name = "启动窗口", .title = "test", .outer_size = { 200, 100 }, .controls = { button } }
        };
    };
    // Clicks the button once the loop runs; answers the fatal-error box; closes the main
    // window once the progress window is up and undoes the job a moment later.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, how] {
        static bool clicked = false;
        static bool closed = false;
        if (!clicked) {
            for (QWidget* widget : QApplication::allWidgets()) {
                if (widget->objectName() == QStringLiteral("按钮1")) {
                    clicked = true;
                    QTimer::singleShot(0, static_cast<QPushButton*>(widget), &QPushButton::click);
                }
            }
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::printf("box:%s\n", qPrintable(box->text().replace(QLatin1Char('\n'), QStringLiteral("\\n"))));
            std::fflush(stdout);
            timer->stop();
            box->button(QMessageBox::Ok)->click();
            return;
        }
        if (how == "close during a job" && !closed && progress_window_visible()) {
            closed = true;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() != QStringLiteral("progress_window") && widget->isVisible()) {
                    const bool gone = widget->close();
                    std::printf("main window closed at once: %d, cancel asked: %d\n", gone ? 1 : 0,
                        job.progress.cancel_requested() ? 1 : 0);
                }
            }
            std::fflush(stdout);
            QTimer::singleShot(300, [] { job.undo_done = true; });
        }
    });
    timer->start(20);
    return host::run_program(hooks, layouts, "启动窗口");
}

// The output lines of this test program run as a child in the way `how` names.
ChildLines run_in_child(const char* how) {
    return vaultrix::test_support::run_self_for_lines(QString::fromLatin1(child_variable), QString::fromUtf8(how));
}

} // namespace

class ProgressWindowTest : public QObject {
    Q_OBJECT

private slots:
    void bar_scales_64_bit_counts();
    void bar_scales_64_bit_counts_data();
    void figures_are_written_short();
    void rate_follows_the_last_seconds();
    void figures_follow_the_counters_on_the_windows_clock();
    void screen_reader_hears_each_figure_with_its_caption_and_the_bars_values();
    void short_job_shows_no_window();
    void long_job_shows_its_figures_and_cancels_with_esc();
    void cancel_button_and_close_button_cancel();
    void escape_reaches_the_progress_window_after_the_main_window_is_restored();
    void the_progress_window_takes_the_activation_back_on_a_restore_not_a_minimise();
    void writing_to_disk_cannot_be_cancelled();
    void exception_of_the_job_reaches_the_caller();
    void closing_the_window_during_a_job_ends_the_program_after_the_job();
    void memory_running_out_in_the_job_names_its_size();
    void failed_allocation_size_is_each_threads_own();
};

void ProgressWindowTest::bar_scales_64_bit_counts_data() {
    QTest::addColumn<quint64>("done");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<int>("value");
    QTest::newRow("nothing counted yet") << quint64 { 0 } << quint64 { 0 } << 0;
    QTest::newRow("start") << quint64 { 0 } << quint64 { 100 } << 0;
    QTest::newRow("a third") << quint64 { 1 } << quint64 { 3 } << 333;
    QTest::newRow("half of 6 GiB") << 3 * gib << 6 * gib << 500;
    QTest::newRow("past 2 GiB of 4 GiB") << 2 * gib + 1 << 4 * gib << 500;
    QTest::newRow("just short of the end") << 4 * gib - 1 << 4 * gib << 999;
    QTest::newRow("at the end") << 4 * gib << 4 * gib << 1000;
    QTest::newRow("beyond the end") << 5 * gib << 4 * gib << 1000;
    QTest::newRow("largest counts") << ~quint64 { 0 } / 2 << ~quint64 { 0 } << 499;
}

void ProgressWindowTest::bar_scales_64_bit_counts() {
    QFETCH(quint64, done);
    QFETCH(quint64, total);
    QFETCH(int, value);
    QCOMPARE(host::bar_value(done, total, host::ProgressDialog::bar_range), value);
}

void ProgressWindowTest::figures_are_written_short() {
    struct Bytes {
        std::uint64_t bytes;
        const char* text;
    };
    for (const Bytes& row : { Bytes { 0, "0 B" }, Bytes { 999, "999 B" }, Bytes { 1000, "1.00 KB" },
             Bytes { 1500, "1.50 KB" }, Bytes { 999'499, "999 KB" }, Bytes { 999'500, "1.00 MB" },
             Bytes { 12'345'678, "12.3 MB" }, Bytes { 4 * gib, "4.29 GB" }, Bytes { 350'000'000'000, "350 GB" } }) {
        QCOMPARE(host::format_bytes(row.bytes), std::string(row.text));
    }
    QCOMPARE(host::format_speed(350e6), std::string("350 MB/s"));
    QCOMPARE(host::format_speed(8.54e6), std::string("8.5 MB/s"));
    QCOMPARE(host::format_speed(0.2e6), std::string("0.2 MB/s"));
    QCOMPARE(host::format_duration(0), std::string("0:00"));
    QCOMPARE(host::format_duration(6.2), std::string("0:07")); // rounded up: never "0:00" too early
    QCOMPARE(host::format_duration(725), std::string("12:05"));
    QCOMPARE(host::format_duration(3723), std::string("1:02:03"));
    QCOMPARE(host::seconds_left(1, 101, 50.0), std::optional<double>(2.0));
    QCOMPARE(host::seconds_left(1, 101, std::nullopt), std::nullopt);
    QCOMPARE(host::seconds_left(1, 101, 0.0), std::nullopt);
}

void ProgressWindowTest::rate_follows_the_last_seconds() {
    host::RateMeter meter(3.0);
    QCOMPARE(meter.bytes_per_second(), std::nullopt);
    meter.add(0.0, 0);
    meter.add(0.05, 50);
    QCOMPARE(meter.bytes_per_second(), std::nullopt); // too short a stretch to tell
    meter.add(0.1, 100);
    // 1000 B/s for 10 s, then 100 B/s: three seconds later only the new speed counts.
    for (int tenth = 2; tenth <= 100; ++tenth) {
        meter.add(tenth / 10.0, static_cast<std::uint64_t>(tenth) * 100);
    }
    QCOMPARE(qRound(*meter.bytes_per_second()), 1000);
    for (int tenth = 1; tenth <= 40; ++tenth) {
        meter.add(10.0 + tenth / 10.0, 10'000 + static_cast<std::uint64_t>(tenth) * 10);
    }
    QCOMPARE(qRound(*meter.bytes_per_second()), 100);
    meter.add(15.0, 50); // a new stage counts from 0 again
    meter.add(15.5, 550);
    QCOMPARE(qRound(*meter.bytes_per_second()), 1000);
}

// The window's figures from counters and a clock the test sets: each is a value, so a wrong
// counter or a wrong sum fails here at once.
void ProgressWindowTest::figures_follow_the_counters_on_the_windows_clock() {
    JobProgress progress;
    host::ProgressDialog dialog(progress, texts, nullptr);
    const auto figure
        = [&dialog](const char* name) { return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    progress.begin(JobStage::transforming, 1'000'000'000);
    struct Step {
        double seconds;
        std::uint64_t done;
        const char *done_text, *speed, *time_left;
        int bar;
    };
    for (const Step& step : {
             Step { 0, 0, "0 B / 1.00 GB", "", "", 0 }, // one sample gives no speed yet
             Step { 1, 100'000'000, "100 MB / 1.00 GB", "100 MB/s", "0:09", 100 },
             Step { 2, 250'000'000, "250 MB / 1.00 GB", "125 MB/s", "0:06", 250 },
             // Only the last three seconds count: 450 MB in them.
             Step { 5, 700'000'000, "700 MB / 1.00 GB", "150 MB/s", "0:02", 700 },
         }) {
        progress.advance(step.done - progress.snapshot().done);
        dialog.refresh_at(step.seconds);
        const QByteArray at = QByteArray::number(step.seconds) + " s";
        QVERIFY2(figure("progress_done") == QString::fromUtf8(step.done_text), at);
        QVERIFY2(
            figure("progress_speed") == QString::fromUtf8(step.speed), at + ": " + figure("progress_speed").toUtf8());
        QVERIFY2(figure("progress_time_left") == QString::fromUtf8(step.time_left),
            at + ": " + figure("progress_time_left").toUtf8());
        QCOMPARE(dialog.findChild<QProgressBar*>(QStringLiteral("progress_bar"))->value(), step.bar);
    }
    // A screen reader names the bar by the stage it shows.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(dialog.findChild<QProgressBar*>());
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("正在加密文件…"));
    // Cancelled, the job has no speed or time left to show.
    progress.request_cancel();
    dialog.refresh_at(6);
    QCOMPARE(figure("progress_speed"), QString());
    QCOMPARE(figure("progress_time_left"), QString());
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("正在取消…"));
}

// A screen reader reads each figure as its caption and value, follows the bar by its value
// changes, and is not told the bar's unchanged name at every refresh.
void ProgressWindowTest::screen_reader_hears_each_figure_with_its_caption_and_the_bars_values() {
    vaultrix::test_support::AssistiveTechnology reader;
    JobProgress progress;
    host::ProgressDialog dialog(progress, texts, nullptr);
    dialog.appear();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const auto spoken = [&dialog](const char* name) {
        return QAccessible::queryAccessibleInterface(dialog.findChild<QLabel*>(QString::fromLatin1(name)))
            ->text(QAccessible::Name);
    };
    auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("progress_bar"));
    progress.begin(JobStage::transforming, 1'000'000'000);
    reader.told.clear();
    for (const double seconds : { 0.0, 1.0, 2.0, 3.0 }) {
        progress.advance(100'000'000);
        dialog.refresh_at(seconds);
    }
    dialog.refresh_at(3.0); // nothing changed
    QCOMPARE(spoken("progress_done"), QStringLiteral("已处理：400 MB / 1.00 GB"));
    QCOMPARE(spoken("progress_speed"), QStringLiteral("速度：100 MB/s"));
    QCOMPARE(spoken("progress_time_left"), QStringLiteral("剩余时间：0:06"));
    QCOMPARE(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name), QStringLiteral("正在加密文件…"));

    QStringList values;
    for (const auto& update : reader.about(bar, QAccessible::ValueChanged)) {
        values << update.texts.value(0);
    }
    QCOMPARE(values, (QStringList { "100", "200", "300", "400" }));
    QCOMPARE(reader.about(bar, QAccessible::NameChanged).size(), 1); // from preparing to working
    QCOMPARE(
        reader.about(dialog.findChild<QLabel*>(QStringLiteral("progress_done")), QAccessible::NameChanged).size(), 4);
    dialog.finish();
}

void ProgressWindowTest::short_job_shows_no_window() {
    OwnerWindow owner;
    JobProgress progress;
    bool ran = false;
    bool window_seen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { window_seen = window_seen || progress_window_visible(); });
    watch.start(5);
    owner.program_host.run_with_progress(progress, texts, [&] {
        progress.begin(JobStage::transforming, 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        progress.advance(1000);
        ran = true;
    });
    QVERIFY(ran);
    QVERIFY(!window_seen);
    QCOMPARE(progress_window(), nullptr);
}

void ProgressWindowTest::long_job_shows_its_figures_and_cancels_with_esc() {
    OwnerWindow owner;
    PaintCounter painted(owner.window.get());
    SteeredJob job;
    job.hold_at = 1 * gib;
    bool checked = false;
    QTimer::singleShot(0, [&] {
        const JobEnder ender { job };
        // Before the progress window shows, the window takes no input either.
        QVERIFY(!progress_window_visible());
        owner.click_button();
        QCOMPARE(owner.clicks, 0);

        QTRY_VERIFY_WITH_TIMEOUT(progress_window_visible(), 5000);
        QWidget* window = progress_window();
        QCOMPARE(window->windowTitle(), QStringLiteral("正在加密"));
        QCOMPARE(window->parentWidget(), owner.window.get());
        auto* cancel = part<QPushButton>("progress_cancel");
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        QVERIFY(cancel->isEnabled());
        QVERIFY(!cancel->autoDefault()); // Enter does not cancel by accident
        const QStringList captions = [window] {
            QStringList found;
            for (auto* label : window->findChildren<QLabel*>()) {
                found << label->text();
            }
            return found;
        }();
        for (const char* caption : { "已处理：", "速度：", "剩余时间：" }) {
            QVERIFY2(captions.contains(QString::fromUtf8(caption)), caption);
        }
        QTRY_COMPARE(text_of("progress_done"), QStringLiteral("1.07 GB / 6.44 GB"));
        QCOMPARE(text_of("progress_stage"), QStringLiteral("正在加密文件…"));
        auto* bar = part<QProgressBar>("progress_bar");
        QCOMPARE(bar->maximum(), host::ProgressDialog::bar_range);
        QCOMPARE(bar->value(), 166);

        // The job goes on to half of its 6 GiB: the figures follow.
        job.hold_at = 3 * gib;
        QTRY_COMPARE(text_of("progress_done"), QStringLiteral("3.22 GB / 6.44 GB"));
        QTRY_COMPARE(bar->value(), 500);
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9.]+ MB/s$")).match(text_of("progress_speed")).hasMatch(),
            qPrintable(text_of("progress_speed")));

        // Meanwhile the window paints, but neither its button nor its shortcut nor Esc acts.
        painted.paints = 0;
        owner.window->update();
        QTRY_VERIFY(painted.paints > 0);
        owner.click_button();
        QTest::keyClick(owner.window.get(), Qt::Key_Q, Qt::ControlModifier);
        QTest::keyClick(owner.window.get(), Qt::Key_Escape);
        QApplication::processEvents();
        QCOMPARE(owner.clicks, 0);
        QCOMPARE(owner.shortcut_runs, 0);
        QVERIFY(owner.window->isVisible());
        QVERIFY(!job.progress.cancel_requested());

        // Esc in the progress window cancels; it says so until the job has undone its work.
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(job.progress.cancel_requested());
        QCOMPARE(text_of("progress_stage"), QStringLiteral("正在取消…"));
        QVERIFY(!cancel->isEnabled());
        QTRY_VERIFY(job.saw_cancel);
        QTest::qWait(3 * host::ProgressDialog::refresh_interval_ms);
        QVERIFY(progress_window_visible());
        QCOMPARE(text_of("progress_stage"), QStringLiteral("正在取消…"));
        QCOMPARE(text_of("progress_time_left"), QString());
        checked = true;
    });
    owner.program_host.run_with_progress(job.progress, texts, [&job] { job(); });
    QVERIFY(checked);
    QVERIFY(job.returned);
    QCOMPARE(progress_window(), nullptr);
    // Once the job has returned the window takes input again.
    owner.click_button();
    QCOMPARE(owner.clicks, 1);
}

// Minimised and restored, the main window comes back active, but it takes no input while the
// job runs: the first Esc, as the window system delivers it to the active window, must still
// reach the progress window and cancel.
void ProgressWindowTest::escape_reaches_the_progress_window_after_the_main_window_is_restored() {
    OwnerWindow owner;
    SteeredJob job;
    job.hold_at = gib;
    bool checked = false;
    QTimer::singleShot(0, [&] {
        const JobEnder ender { job };
        QTRY_VERIFY_WITH_TIMEOUT(progress_window_visible(), 5000);
        QTRY_COMPARE(QGuiApplication::focusWindow(), progress_window()->windowHandle());
        owner.window->showMinimized();
        owner.window->showNormal();
        vaultrix::test_support::activate_as_a_window_manager_would(owner.window->windowHandle());
        QTRY_VERIFY(QGuiApplication::focusWindow() != nullptr);
        QTRY_COMPARE(QGuiApplication::focusWindow(), progress_window()->windowHandle());
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        QVERIFY(job.progress.cancel_requested());
        checked = true;
    });
    owner.program_host.run_with_progress(job.progress, texts, [&job] { job(); });
    QVERIFY(checked);
    QVERIFY(job.returned);
}

// The main window minimised leaves the activation where it is (another program's window here);
// restored, even by a window system that activates nothing, it hands the activation to the
// progress window.
void ProgressWindowTest::the_progress_window_takes_the_activation_back_on_a_restore_not_a_minimise() {
    OwnerWindow owner;
    QWidget elsewhere;
    elsewhere.show();
    SteeredJob job;
    job.hold_at = gib;
    bool checked = false;
    QTimer::singleShot(0, [&] {
        const JobEnder ender { job };
        QTRY_VERIFY_WITH_TIMEOUT(progress_window_visible(), 5000);
        QTRY_COMPARE(QGuiApplication::focusWindow(), progress_window()->windowHandle());
        elsewhere.activateWindow();
        QTRY_COMPARE(QGuiApplication::focusWindow(), elsewhere.windowHandle());
        owner.window->showMinimized();
        QTest::qWait(50);
        QCOMPARE(QGuiApplication::focusWindow(), elsewhere.windowHandle());
        owner.window->showNormal();
        QTRY_COMPARE(QGuiApplication::focusWindow(), progress_window()->windowHandle());
        checked = true;
    });
    owner.program_host.run_with_progress(job.progress, texts, [&job] { job(); });
    QVERIFY(checked);
}

void ProgressWindowTest::cancel_button_and_close_button_cancel() {
    OwnerWindow owner;
    for (const bool by_button : { true, false }) {
        SteeredJob job;
        bool checked = false;
        job.hold_at = gib;
        QTimer::singleShot(0, [&] {
            const JobEnder ender { job };
            QTRY_VERIFY_WITH_TIMEOUT(progress_window_visible(), 5000);
            if (by_button) {
                QTest::mouseClick(part<QPushButton>("progress_cancel"), Qt::LeftButton);
            } else {
                progress_window()->close();
                QVERIFY(progress_window_visible()); // it stays until the job has returned
            }
            QVERIFY(job.progress.cancel_requested());
            QTRY_VERIFY(job.saw_cancel);
            checked = true;
        });
        owner.program_host.run_with_progress(job.progress, texts, [&job] { job(); });
        QVERIFY(checked);
        QCOMPARE(progress_window(), nullptr);
    }
}

void ProgressWindowTest::writing_to_disk_cannot_be_cancelled() {
    OwnerWindow owner;
    SteeredJob job;
    job.total = 5 * gib;
    job.hold_at = job.total;
    job.step = gib;
    job.sync = true;
    bool checked = false;
    QTimer::singleShot(0, [&] {
        const JobEnder ender { job };
        QTRY_VERIFY_WITH_TIMEOUT(progress_window_visible(), 5000);
        QTRY_COMPARE(text_of("progress_stage"), QStringLiteral("正在写入磁盘…"));
        // Not a full bar: one that only says the job goes on, and the bytes all done.
        QCOMPARE(part<QProgressBar>("progress_bar")->maximum(), 0);
        QCOMPARE(text_of("progress_done"), QStringLiteral("5.37 GB / 5.37 GB"));
        QCOMPARE(text_of("progress_time_left"), QString());
        QVERIFY(!part<QPushButton>("progress_cancel")->isEnabled());
        QTest::keyClick(progress_window(), Qt::Key_Escape);
        QVERIFY(!job.progress.cancel_requested());
        QCOMPARE(text_of("progress_stage"), QStringLiteral("正在写入磁盘…"));
        checked = true;
    });
    owner.program_host.run_with_progress(job.progress, texts, [&job] { job(); });
    QVERIFY(checked);
    QVERIFY(job.returned);
    QVERIFY(!job.saw_cancel);
}

void ProgressWindowTest::exception_of_the_job_reaches_the_caller() {
    OwnerWindow owner;
    JobProgress progress;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
        owner.program_host.run_with_progress(progress, texts, [] { throw std::runtime_error("in the worker"); }));
    owner.click_button();
    QCOMPARE(owner.clicks, 1);
}

void ProgressWindowTest::closing_the_window_during_a_job_ends_the_program_after_the_job() {
    const ChildLines run = run_in_child("close during a job");
    QCOMPARE(run.exit_code, 0);
    // The close is refused at first and asks the job to cancel; the job returns, then the
    // program ends without returning into the handler (no message would follow).
    QCOMPARE(run.lines,
        (QStringList { "main window closed at once: 0, cancel asked: 1", "job returned, cancelled: 1", "end" }));
}

void ProgressWindowTest::memory_running_out_in_the_job_names_its_size() {
    const ChildLines run = run_in_child("out of memory in the job");
    QCOMPARE(run.exit_code, 255);
    QCOMPARE(run.lines, (QStringList { "box:运行时出错!\\n\\n错误信息：分配 1125899906842624 字节内存失败!", "end" }));
}

void ProgressWindowTest::failed_allocation_size_is_each_threads_own() {
    // A request no machine can satisfy: it fails at once, touching nothing.
    const auto fail_to_allocate = [](std::size_t size) {
        try {
            const std::vector<char> huge(size);
            std::printf("allocated %zu\n", huge.size());
        } catch (const std::bad_alloc&) { }
        return host::failed_allocation_size();
    };
    constexpr std::size_t ours = std::size_t { 1 } << 49;
    constexpr std::size_t workers = std::size_t { 1 } << 50;
    QCOMPARE(fail_to_allocate(ours), ours);
    // Another thread's failure (a job's worker, the web engine's threads) comes between this
    // thread's failure and its catch: the catch still names its own size.
    std::size_t seen_by_worker = 0;
    std::thread worker([&] { seen_by_worker = fail_to_allocate(workers); });
    worker.join();
    QCOMPARE(seen_by_worker, workers);
    QCOMPARE(host::failed_allocation_size(), ours);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (const QByteArray how = qgetenv(child_variable); !how.isEmpty()) {
        return run_child(how);
    }
    ProgressWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "progress_window_tests.moc"

#include "host/progress_dialog.h"

#include "host/qt_text.h"
#include "jobs/job_progress.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace vaultrix::host {
namespace {

QLabel* figure_label(const char* name, std::string_view caption) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setAccessibleName(to_qt(caption));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // An empty figure keeps its line, so the window does not change its height.
    label->setMinimumHeight(label->fontMetrics().height());
    return label;
}

// Qt tells assistive technology of every name written, changed or not; a figure's or the bar's
// name is written only when it changes, so a screen reader is not told the same every 200 ms.
void set_accessible_name(QWidget* widget, const QString& name) {
    if (widget->accessibleName() != name) {
        widget->setAccessibleName(name);
    }
}

// A figure as a screen reader reads it: its caption and its value, "已处理：206 MB / 8.59 GB".
void show_figure(QLabel* label, const QString& caption, const QString& value) {
    label->setText(value);
    set_accessible_name(label, caption + value);
}

} // namespace

ProgressDialog::ProgressDialog(JobProgress& progress, const ProgressTexts& texts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , progress_(progress)
    , preparing_(texts.preparing)
    , working_(texts.working)
    , syncing_(texts.syncing)
    , cancelling_(texts.cancelling)
    , done_caption_(to_qt(texts.done))
    , speed_caption_(to_qt(texts.speed))
    , time_left_caption_(to_qt(texts.time_left))
    , files_caption_(to_qt(texts.files))
    , stage_(new QLabel)
    , bar_(new QProgressBar)
    , done_(figure_label("progress_done", texts.done))
    , speed_(figure_label("progress_speed", texts.speed))
    , time_left_(figure_label("progress_time_left", texts.time_left))
    , files_(figure_label("progress_files", texts.files))
    , cancel_button_(new QPushButton(to_qt(texts.cancel))) {
    setObjectName(QStringLiteral("progress_window"));
    setWindowTitle(to_qt(texts.title));
    stage_->setObjectName(QStringLiteral("progress_stage"));
    bar_->setObjectName(QStringLiteral("progress_bar"));
    bar_->setRange(0, 0);
    bar_->setTextVisible(true);
    cancel_button_->setObjectName(QStringLiteral("progress_cancel"));
    // Enter must not cancel a job by accident (a key held on the start message repeats into
    // this window): only a click, Space on the button, Esc or the close button do.
    cancel_button_->setAutoDefault(false);
    cancel_button_->setDefault(false);

    auto* figures = new QFormLayout;
    figures->setLabelAlignment(Qt::AlignLeft);
    if (progress_.snapshot().run_files_total > 0) {
        figures->addRow(to_qt(texts.files), files_);
    } else {
        files_->setParent(this);
        files_->hide();
    }
    figures->addRow(to_qt(texts.done), done_);
    figures->addRow(to_qt(texts.speed), speed_);
    figures->addRow(to_qt(texts.time_left), time_left_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_button_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stage_);
    layout->addWidget(bar_);
    layout->addLayout(figures);
    layout->addLayout(buttons);
    stage_->setMinimumHeight(stage_->fontMetrics().height());
    setFixedSize(window_width, sizeHint().height());

    connect(cancel_button_, &QPushButton::clicked, this, &ProgressDialog::cancel);
    connect(&timer_, &QTimer::timeout, this, &ProgressDialog::refresh);
    clock_.start();
    refresh();
}

ProgressDialog::~ProgressDialog() = default;

void ProgressDialog::appear() {
    if (finished_ || isVisible()) {
        return;
    }
    refresh();
    if (parentWidget() != nullptr) {
        parentWidget()->window()->installEventFilter(this);
    }
    show();
    raise();
    activateWindow();
    cancel_button_->setFocus();
    timer_.start(refresh_interval_ms);
}

void ProgressDialog::refresh() {
    refresh_at(static_cast<double>(clock_.nsecsElapsed()) / 1e9);
}

void ProgressDialog::refresh_at(double seconds) {
    const JobProgress::Snapshot now = progress_.snapshot();
    const bool run = now.run_files_total > 0;
    const bool syncing = now.stage == JobStage::syncing;
    const bool cancelling = (now.cancel_requested && !syncing) || (run && now.stop_requested);
    // While the output goes to the disk every byte of the total has been ciphered and written.
    const std::uint64_t file_done = syncing || now.stage == JobStage::preparing ? (syncing ? now.total : 0) : now.done;
    std::uint64_t done = file_done;
    std::uint64_t total = now.total;
    if (run) {
        // The finished files' bytes and the running one's, never less than shown before: the
        // counts of two files are read one after the other.
        run_bytes_shown_ = std::max(run_bytes_shown_, std::min(now.run_bytes_done + file_done, now.run_bytes_total));
        done = run_bytes_shown_;
        total = now.run_bytes_total;
    }
    const bool transforming = now.stage == JobStage::transforming || (run && !syncing);
    if (transforming) {
        rate_.add(seconds, run ? done : now.done);
    }
    const bool counting = (run || now.stage != JobStage::preparing) && total > 0;

    const std::string& stage = syncing && !cancelling ? syncing_
        : cancelling                                  ? cancelling_
        : now.stage == JobStage::preparing && !run    ? preparing_
                                                      : working_;
    stage_->setText(to_qt(stage));
    set_accessible_name(bar_, to_qt(stage));
    // While nothing is counted yet and while the output goes to the disk, the bar only says
    // that something is happening; a run's bar counts its files when they hold no bytes.
    if (counting && transforming) {
        bar_->setRange(0, bar_range);
        bar_->setValue(bar_value(done, total, bar_range)); // Qt tells a change as a value change
    } else if (run && total == 0) {
        bar_->setRange(0, bar_range);
        bar_->setValue(bar_value(now.run_files_done, now.run_files_total, bar_range));
    } else {
        bar_->setRange(0, 0);
    }
    show_figure(done_, done_caption_, counting ? to_qt(format_bytes(done) + " / " + format_bytes(total)) : QString());
    if (run) {
        show_figure(files_, files_caption_,
            to_qt(std::to_string(now.run_files_done) + " / " + std::to_string(now.run_files_total)));
    }

    const auto rate = rate_.bytes_per_second();
    const bool running = transforming && !cancelling;
    show_figure(speed_, speed_caption_, running && rate ? to_qt(format_speed(*rate)) : QString());
    const auto left = seconds_left(run ? done : now.done, total, rate);
    show_figure(time_left_, time_left_caption_, running && left ? to_qt(format_duration(*left)) : QString());

    cancel_button_->setEnabled(!cancelling && (!syncing || run) && !finished_);
}

void ProgressDialog::cancel() {
    if (finished_) {
        return;
    }
    if (progress_.snapshot().stage == JobStage::syncing) {
        // Too late for the file being written; a run takes no further one.
        progress_.request_stop();
        refresh();
        return;
    }
    progress_.request_cancel();
    refresh();
}

void ProgressDialog::finish() {
    finished_ = true;
    timer_.stop();
    close();
}

void ProgressDialog::reject() {
    cancel();
}

bool ProgressDialog::eventFilter(QObject* watched, QEvent* event) {
    const bool owner_activated = event->type() == QEvent::WindowActivate
        || (event->type() == QEvent::WindowStateChange && !parentWidget()->window()->isMinimized());
    if (owner_activated && isVisible() && !finished_) {
        // After the window system has finished activating the owner.
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !finished_) {
                raise();
                activateWindow();
            }
        });
    }
    return QDialog::eventFilter(watched, event);
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
    // The window goes when the job has returned, not before: a close asks the job to cancel.
    if (!finished_) {
        event->ignore();
        cancel();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace vaultrix::host

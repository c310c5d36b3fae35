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
    , stage_(new QLabel)
    , bar_(new QProgressBar)
    , done_(figure_label("progress_done", texts.done))
    , speed_(figure_label("progress_speed", texts.speed))
    , time_left_(figure_label("progress_time_left", texts.time_left))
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
    if (now.stage == JobStage::transforming) {
        rate_.add(seconds, now.done);
    }
    const bool syncing = now.stage == JobStage::syncing;
    const bool cancelling = now.cancel_requested && !syncing;
    // While the output goes to the disk every byte of the total has been ciphered and written.
    const std::uint64_t done = syncing ? now.total : now.done;
    const std::uint64_t total = now.total;
    const bool counting = now.stage != JobStage::preparing && total > 0;

    const std::string& stage = syncing     ? syncing_
        : cancelling                       ? cancelling_
        : now.stage == JobStage::preparing ? preparing_
                                           : working_;
    stage_->setText(to_qt(stage));
    set_accessible_name(bar_, to_qt(stage));
    // While nothing is counted yet and while the output goes to the disk, the bar only says
    // that something is happening.
    if (counting && now.stage == JobStage::transforming) {
        bar_->setRange(0, bar_range);
        bar_->setValue(bar_value(done, total, bar_range)); // Qt tells a change as a value change
    } else {
        bar_->setRange(0, 0);
    }
    show_figure(done_, done_caption_, counting ? to_qt(format_bytes(done) + " / " + format_bytes(total)) : QString());

    const auto rate = rate_.bytes_per_second();
    const bool running = now.stage == JobStage::transforming && !cancelling;
    show_figure(speed_, speed_caption_, running && rate ? to_qt(format_speed(*rate)) : QString());
    const auto left = seconds_left(now.done, now.total, rate);
    show_figure(time_left_, time_left_caption_, running && left ? to_qt(format_duration(*left)) : QString());

    cancel_button_->setEnabled(!cancelling && !syncing && !finished_);
}

void ProgressDialog::cancel() {
    if (finished_ || progress_.snapshot().stage == JobStage::syncing) {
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

// The progress window of a long job, 7-Zip style: the job only updates its shared counters
// (JobProgress); the window reads them on a timer and shows the stage, a bar, the bytes done
// of the total, the speed and the time left, with a Cancel button that asks the job to stop.
#pragma once

#include "host/progress_figures.h"
#include "host_interface/host.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vaultrix::host {

class ProgressDialog final : public QDialog {
    Q_OBJECT
public:
    // The bar runs from 0 to this; the byte counts are scaled onto it (bar_value).
    static constexpr int bar_range = 1000;
    static constexpr int refresh_interval_ms = 200;
    static constexpr int window_width = 420;

    // Texts are copied. The window is not shown yet.
    ProgressDialog(JobProgress& progress, const ProgressTexts& texts, QWidget* parent);
    ~ProgressDialog() override;

    // Shows the window (once) and from then on reads the counters every 200 ms.
    void appear();
    // Reads the counters and shows them.
    void refresh();
    // The same as at `seconds` since the window was made: the speed and the time left are
    // measured on this clock.
    void refresh_at(double seconds);
    // Asks the job to cancel, unless it is already writing its output to the disk, where a
    // cancel is no longer honoured; the window then says it is cancelling. A run of several
    // files stops before its next file either way.
    void cancel();
    // The job has returned: the window may close, and does.
    void finish();

protected:
    void reject() override; // Esc
    // The owner window activated while this window is up (restored from the taskbar, say) hands
    // the activation on, so that the next key, Esc included, reaches this window.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    JobProgress& progress_;
    std::string preparing_, working_, syncing_, cancelling_;
    QString done_caption_, speed_caption_, time_left_caption_, files_caption_;
    QLabel* stage_;
    QProgressBar* bar_;
    QLabel* done_;
    QLabel* speed_;
    QLabel* time_left_;
    QLabel* files_; // a run's files done of all; not in the window of a single job
    QPushButton* cancel_button_;
    QTimer timer_;
    QElapsedTimer clock_;
    RateMeter rate_;
    std::uint64_t run_bytes_shown_ = 0; // a run's bytes never go back between two files
    bool finished_ = false;
};

} // namespace vaultrix::host

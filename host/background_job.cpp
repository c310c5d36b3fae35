#include "host/background_job.h"

#include "host/handler_gate.h"
#include "host/program_run.h"
#include "host/progress_dialog.h"
#include "jobs/job_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <new>
#include <utility>

namespace vaultrix::host {
namespace {

// Events by which a user acts on a window; everything else (paint, timers, the web view's
// own loading) goes on during a job.
bool is_user_input(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

// The window a close request is meant for: a visible main window or dialog (not a popup,
// a tooltip or the progress window's own inner widgets).
bool is_closable_window(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->isWindow()) {
        return false;
    }
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

} // namespace

JobInputGuard::JobInputGuard(QWidget* allowed, std::function<void()> on_close_request)
    : allowed_(allowed)
    , on_close_request_(std::move(on_close_request)) {
    QApplication::instance()->installEventFilter(this);
}

JobInputGuard::~JobInputGuard() {
    QApplication::instance()->removeEventFilter(this);
}

bool JobInputGuard::inside_allowed(QObject* object) const {
    if (allowed_ == nullptr) {
        return false;
    }
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        return widget == allowed_ || allowed_->isAncestorOf(widget);
    }
    if (auto* window = qobject_cast<QWindow*>(object)) {
        return window == allowed_->windowHandle();
    }
    return false;
}

bool JobInputGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
        // Taken by whatever has the focus, so no shortcut acts: the menu's act across windows.
        event->accept();
        return true;
    }
    if (type == QEvent::Close && is_closable_window(watched) && !inside_allowed(watched)) {
        event->ignore();
        on_close_request_();
        return true;
    }
    if (!is_user_input(type) || inside_allowed(watched)) {
        return false;
    }
    // A click or a key on another window brings the progress window back to the front, as a
    // window manager would for a modal dialog (it may have let the user minimise it).
    const bool pressed = type == QEvent::MouseButtonPress || type == QEvent::KeyPress;
    if (pressed && allowed_ != nullptr && allowed_->isVisible()) {
        if (allowed_->isMinimized()) {
            allowed_->showNormal();
        }
        allowed_->raise();
        allowed_->activateWindow();
    }
    return true;
}

JobRunResult run_on_worker_with_progress_window(JobProgress& progress, const ProgressTexts& texts, QWidget* owner,
    const std::function<void()>& work, std::chrono::milliseconds delay) {
    JobRunResult result;
    // What the worker leaves for this thread: an exception, or the size it could not allocate.
    std::exception_ptr failure;
    bool out_of_memory = false;
    std::size_t failed_size = 0;
    {
        const HandlersHeld held;
        ProgressDialog dialog(progress, texts, owner);
        const JobInputGuard guard(&dialog, [&] {
            result.close_requested = true;
            dialog.cancel();
            dialog.appear();
        });
        QEventLoop loop;
        // Parented to the dialog: the result comes back to this call and no later.
        auto* watcher = new QFutureWatcher<void>(&dialog);
        QObject::connect(watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher->setFuture(QtConcurrent::run([&] {
            try {
                work();
            } catch (const std::bad_alloc&) {
                out_of_memory = true;
                failed_size = failed_allocation_size();
            } catch (...) {
                failure = std::current_exception();
            }
        }));
        QTimer::singleShot(delay, &dialog, [&dialog] { dialog.appear(); });
        loop.exec();
        if (!watcher->isFinished()) {
            // The loop was ended from outside (the application quits): the job must still end
            // and clean up before its caller's data goes.
            progress.request_cancel();
            watcher->waitForFinished();
        }
        dialog.finish();
    }
    // The windows take input again, so the boxes below can be answered.
    if (out_of_memory) {
        fatal_error(allocation_failed_reason(failed_size));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

} // namespace vaultrix::host

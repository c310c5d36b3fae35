#include "host/focus_return.h"

#include <QApplication>

namespace vaultrix::host {
namespace {

// Where the last FocusReturn gave the focus back to. The window system activates that window
// only some time later, and a dialog opened meanwhile (the second message box of a job) finds
// no window active: it returns to the same place.
struct ReturnPlace {
    QPointer<QWidget> window;
    QPointer<QWidget> control;
};

ReturnPlace& last_return() {
    static ReturnPlace place;
    return place;
}

} // namespace

FocusReturn::FocusReturn()
    : window_(QApplication::activeWindow()) {
    if (window_ != nullptr && window_->isVisible()) {
        control_ = window_->focusWidget();
    } else {
        window_ = last_return().window;
        control_ = last_return().control;
    }
}

FocusReturn::~FocusReturn() {
    if (window_ == nullptr || !window_->isVisible()) {
        return;
    }
    // Without a control to return to, activation focuses the window's first one.
    if (control_ != nullptr && control_->isVisible() && control_->isEnabled()) {
        control_->setFocus(Qt::ActiveWindowFocusReason);
    }
    window_->activateWindow();
    last_return() = { window_, control_ };
}

} // namespace vaultrix::host

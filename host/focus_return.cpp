#include "host/focus_return.h"

#include <QApplication>

namespace vaultrix::host {

FocusReturn::FocusReturn()
    : window_(QApplication::activeWindow()) {
    if (window_ != nullptr) {
        control_ = window_->focusWidget();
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
}

} // namespace vaultrix::host

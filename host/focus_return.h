// Gives the keyboard focus back after a modal dialog.
#pragma once

#include <QPointer>
#include <QWidget>

namespace vaultrix::host {

// Notes the active window and its focused control when made, and makes that window active
// and that control focused again when destroyed. A window manager may activate no window at
// all when a modal dialog closes (openbox after a file dialog confirmed with Enter), which
// leaves a keyboard user with no focus and Tab doing nothing. Make one before a dialog opens
// and let it go after the dialog has closed.
class FocusReturn {
public:
    FocusReturn();
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> control_;
};

} // namespace vaultrix::host

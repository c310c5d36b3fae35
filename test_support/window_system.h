// What a window manager does that Qt's offscreen platform never does on its own.
#pragma once

class QWindow;

namespace vaultrix::test_support {

// Makes `window` the active window as a window manager would on a click or a restore, whether
// or not a modal window blocks it, and delivers the activation at once.
void activate_as_a_window_manager_would(QWindow* window);

} // namespace vaultrix::test_support

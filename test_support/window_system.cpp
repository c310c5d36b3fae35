#include "test_support/window_system.h"

#include <qpa/qwindowsysteminterface.h>

namespace vaultrix::test_support {

void activate_as_a_window_manager_would(QWindow* window) {
    QWindowSystemInterface::handleWindowActivated(window, Qt::ActiveWindowFocusReason);
    QWindowSystemInterface::flushWindowSystemEvents();
}

} // namespace vaultrix::test_support

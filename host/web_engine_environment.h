// What Qt WebEngine reads from the environment when it starts, set before the application object
// exists: the window program and the tools that build its windows call this first.
#pragma once

namespace vaultrix::host {

// Turns off the web engine's sandbox for root, where it cannot run; any other user keeps it.
// Quiets the engine's and Chromium's start-up logging (about 25 lines at every start) unless
// VAULTRIX_WEB_LOG is set to anything but "" or "0"; logging rules the user set in
// QT_LOGGING_RULES still win.
void prepare_web_engine_environment();

} // namespace vaultrix::host

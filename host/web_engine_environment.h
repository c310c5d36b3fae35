// What Qt WebEngine reads from the environment when it starts, set before the application object
// exists: the window program and the tools that build its windows call this first.
#pragma once

namespace vaultrix::host {

// Lets the engine give assistive technology the tree of the page it shows, which on Linux it
// builds only when told to (the ad panel's links would be silent to a screen reader otherwise),
// and then only while assistive technology listens. A value of
// QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY the user set (0 turns it off) stands.
void let_web_engine_describe_pages();

// Turns off the web engine's sandbox for root, where it cannot run; any other user keeps it.
// Lets the engine describe its pages (let_web_engine_describe_pages).
// Quiets the engine's and Chromium's start-up logging (about 25 lines at every start) unless
// VAULTRIX_WEB_LOG is set to anything but "" or "0"; logging rules the user set in
// QT_LOGGING_RULES still win.
void prepare_web_engine_environment();

} // namespace vaultrix::host

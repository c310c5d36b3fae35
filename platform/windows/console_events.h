// The console's events (Ctrl-C, Ctrl-Break, a closed window, a logoff or shutdown) as the
// signal numbers the shared code speaks of. Internal to the Windows half.
#pragma once

#include <windows.h>

namespace vaultrix {

inline constexpr int console_interrupt = 2; // Ctrl-C, as SIGINT: exit status 130
inline constexpr int console_break = 21; // Ctrl-Break, as SIGBREAK
inline constexpr int console_closed = 15; // window closed, logoff, shutdown, as SIGTERM

int signal_of_console_event(DWORD event);

} // namespace vaultrix

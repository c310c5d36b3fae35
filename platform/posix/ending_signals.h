// The signals by which a user or the system ends the program (Ctrl-C, kill, a closed terminal,
// a closed pipe: `vaultrix-cli ... | head -c1`).
// The jobs remove their hidden temporary files on them; the command line turns them into a clean
// cancel of its jobs, and at the password prompt turns the terminal's echo back on first.
#pragma once

#include <array>
#include <csignal>

namespace vaultrix {

inline constexpr std::array<int, 4> ending_signals { SIGINT, SIGTERM, SIGHUP, SIGPIPE };

} // namespace vaultrix

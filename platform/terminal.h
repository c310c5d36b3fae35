// The standard streams and the terminal.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace vaultrix {

// The C runtime's numbers of the standard streams, the same on every system.
inline constexpr int standard_input = 0;
inline constexpr int standard_output = 1;
inline constexpr int standard_error = 2;

// Puts the standard streams in binary mode where the system has a text mode (Windows), so
// ciphertext passes through them unchanged.
void use_binary_standard_streams();

bool is_terminal(int fd);

// Whether `path` names a terminal (/dev/tty, a console): the device is opened without
// becoming the controlling terminal, and closed.
bool path_is_terminal(const char* path);

// Whether the progress line may use escape sequences (erase to the end of the line) on the
// standard error stream, which is a terminal.
bool terminal_takes_escapes();

// Reads one byte of the terminal's input: 1 with a byte, 0 at the end of the input, -1 on failure.
using ReadByte = std::function<int(char&)>;

// Shows `prompt` on the terminal and hands `read_line` the terminal's input with echo off, as
// UTF-8. Echo comes back whatever happens: when the line is read, and before the program stops
// or ends on a signal or a console event (Ctrl-C, Break, a closed window); a signal the program
// was started ignoring stays ignored. `read_line` returns whether a line came; when none came
// (Ctrl-D), the prompt's line is ended, so a message after it starts a line of its own. False
// when there is no terminal to ask on.
bool ask_on_terminal_without_echo(std::string_view prompt, const std::function<bool(const ReadByte&)>& read_line);

} // namespace vaultrix

// Where vaultrix-cli gets the password from: a line of a file or of standard input, or the
// terminal without echo. The text is returned as typed (UTF-8); password_bytes encodes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vaultrix::cli {

// The first line of `text` without its line ending ("\n" or "\r\n"); all of it when it holds
// no line feed.
std::string_view first_line(std::string_view text);

// The first line read from the open file `fd` (read no further than its line feed), or
// nullopt when reading fails.
std::optional<std::string> read_first_line(int fd);

// The first line of the file at `path`, or nullopt when it cannot be read.
std::optional<std::string> read_password_file(const std::string& path);

// Shows `prompt` on the controlling terminal and reads one line with echo off, restoring the
// terminal afterwards. nullopt when the process has no terminal.
std::optional<std::string> ask_on_terminal(std::string_view prompt);

} // namespace vaultrix::cli

// Where vaultrix-cli gets the password from: the first line of a file or of standard input, or
// a line typed on the terminal without echo. The text is returned as typed (UTF-8);
// password_bytes encodes it for the cipher.
#pragma once

#include "platform/terminal.h"

#include "platform/secret_bytes.h"

#include <cstddef>
#include <string_view>
#include <variant>
#include <vector>

namespace vaultrix::cli {

// The longest password line taken, its line ending not counted. Reading stops past it, so an
// endless input (/dev/zero, `yes`) is refused at once.
inline constexpr std::size_t max_password_length = 4096;

// A password line as read, at most max_password_length bytes (and the CR before its LF), in one
// buffer of that size taken at once, so it never grows. Unlike the window's host::SecretText,
// which grows with a box's text, it is a line of bounded length; like it, its storage is wiped
// whenever it is given back (WipingAllocator): when the line goes, and when a move assignment
// drops the buffer it held.
class SecretLine {
public:
    SecretLine();
    SecretLine(SecretLine&&) noexcept = default;
    SecretLine& operator=(SecretLine&&) noexcept = default;
    SecretLine(const SecretLine&) = delete;
    SecretLine& operator=(const SecretLine&) = delete;

    std::string_view view() const { return { buffer_.data(), length_ }; }
    bool operator==(const SecretLine& other) const { return view() == other.view(); }

    // Appends one byte; false when the buffer is full.
    bool push_back(char byte);
    // Drops the last byte (a CR before the LF).
    void drop_last() { --length_; }

private:
    std::vector<char, WipingAllocator<char>> buffer_;
    std::size_t length_ = 0;
};

// Why no password line came.
enum class LineProblem {
    no_input, // the input ended before its first byte
    too_long, // more than max_password_length bytes before the line ending
    nul_byte, // a zero byte, which no password can hold
    read_failed, // the file or stream could not be read
    no_terminal, // no terminal to ask on
};

using PasswordLine = std::variant<SecretLine, LineProblem>;

// The first line read from the open file `fd`, without its line ending (LF or CR LF), read byte
// by byte so nothing after its line feed is taken from a shared input. A last line without LF
// counts; an empty line is the empty password.
PasswordLine read_password_line(int fd);
// The same from any source of bytes (a terminal read by the platform layer).
PasswordLine read_password_line(const ReadByte& read_byte);

// The first line of the file at `path`. On LineProblem::read_failed, `system_error` (when
// given) receives the errno of the open or read that failed.
PasswordLine read_password_file(const char* path, int* system_error = nullptr);

// Shows `prompt` on the controlling terminal and reads one line with echo off. Echo comes back
// whatever happens: when the line is read, and before the program stops or ends on SIGINT,
// SIGTERM, SIGHUP or SIGTSTP (SIGCONT turns it off again). A signal the program was started
// ignoring (nohup, a background job) stays ignored at the prompt, as during the jobs. When no
// line came (Ctrl-D), the prompt's line is ended, so a message after it starts a line of its own.
PasswordLine ask_on_terminal(std::string_view prompt);

} // namespace vaultrix::cli

/*
 * Reads one password line from a descriptor, a file or the terminal, all through the loop over a
 * ReadByte. The loop fills a SecretLine of fixed size and gives back either that line or the
 * LineProblem that stopped it. The file and terminal variants only supply the bytes and add their
 * own failures.
 */
#include "cli/password_input.h"

#include "cipher/password_cipher.h"
#include "platform/file_handle.h"
#include "platform/paths.h"
#include "platform/terminal.h"

#include <cerrno>
#include <cstdint>

namespace vaultrix::cli {
namespace {

// Reads one byte at a time from `fd`, so nothing after the line is taken from a shared input.
ReadByte bytes_of(int fd) {
    return [fd](char& byte) {
        std::uint8_t got = 0;
        const auto count = read_up_to(fd, { &got, 1 }, std::nullopt);
        byte = static_cast<char>(got);
        wipe_secret_object(got);
        return static_cast<int>(count);
    };
}

} // namespace

SecretLine::SecretLine()
    : buffer_(max_password_length + 1) { } // room for the CR before a line feed

bool SecretLine::push_back(char byte) {
    // Refusing here, rather than growing, keeps the text in the one buffer that gets wiped.
    if (length_ == buffer_.size()) {
        return false;
    }
    buffer_[length_++] = byte;
    return true;
}

PasswordLine read_password_line(int fd) {
    return read_password_line(bytes_of(fd));
}

PasswordLine read_password_line(const ReadByte& read_byte) {
    SecretLine line;
    bool any = false;
    bool line_feed = false;
    char byte = 0;
    while (!line_feed) {
        // A negative result is a failure, 0 is the end of the input, and anything else means
        // `byte` was filled.
        const int got = read_byte(byte);
        if (got < 0) {
            return LineProblem::read_failed;
        }
        if (got == 0) {
            break;
        }
        // Tells an empty line from an empty input: a lone LF gives the empty password, no byte at
        // all gives no_input.
        any = true;
        line_feed = byte == '\n';
        if (byte == '\0') {
            return LineProblem::nul_byte;
        }
        if (!line_feed && !line.push_back(byte)) {
            return LineProblem::too_long;
        }
    }
    wipe_secret_object(byte);
    if (!any) {
        return LineProblem::no_input;
    }
    // A CR is dropped only before a LF, so an unfinished last line keeps its CR as part of the
    // password.
    if (line_feed && line.view().ends_with('\r')) {
        line.drop_last();
    }
    // The buffer takes 4097 bytes: 4096 and a CR pass, as the CR is gone by now, but 4097 other
    // bytes are refused here.
    if (line.view().size() > max_password_length) {
        return LineProblem::too_long;
    }
    return line;
}

PasswordLine read_password_file(const char* path, int* system_error) {
    FileDescriptor file;
    if (const int error = open_for_reading(path, file, true); error != 0) {
        if (system_error != nullptr) {
            *system_error = error;
        }
        return LineProblem::read_failed;
    }
    auto line = read_password_line(file.get());
    // errno is taken before `file` closes on return, which could change it.
    if (system_error != nullptr && std::holds_alternative<LineProblem>(line)
        && std::get<LineProblem>(line) == LineProblem::read_failed) {
        *system_error = errno;
    }
    return line;
}

PasswordLine ask_on_terminal(std::string_view prompt) {
    PasswordLine line = LineProblem::no_input;
    const bool asked = ask_on_terminal_without_echo(prompt, [&](const ReadByte& read_byte) {
        line = read_password_line(read_byte);
        return !std::holds_alternative<LineProblem>(line);
    });
    // The move is needed, as a conditional expression would otherwise copy `line`, and a
    // SecretLine can't be copied.
    return asked ? std::move(line) : PasswordLine { LineProblem::no_terminal };
}

} // namespace vaultrix::cli

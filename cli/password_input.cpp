#include "cli/password_input.h"

#include <cerrno>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace vaultrix::cli {
namespace {

void write_text(int fd, std::string_view text) {
    while (!text.empty()) {
        const auto written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

std::string_view first_line(std::string_view text) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos)
        return text;
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::optional<std::string> read_first_line(int fd) {
    // Byte by byte, so nothing after the line is taken from a shared input.
    std::string text;
    char byte = 0;
    while (true) {
        const auto got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        text.push_back(byte);
        if (byte == '\n')
            break;
    }
    return std::string(first_line(text));
}

std::optional<std::string> read_password_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    auto line = read_first_line(fd);
    ::close(fd);
    return line;
}

std::optional<std::string> ask_on_terminal(std::string_view prompt) {
    const int terminal = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (terminal < 0)
        return std::nullopt;
    termios saved {};
    if (::tcgetattr(terminal, &saved) != 0) {
        ::close(terminal);
        return std::nullopt;
    }
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    silent.c_lflag |= ECHONL;
    // Echo goes off before the prompt shows, so nothing typed after it can appear.
    ::tcsetattr(terminal, TCSAFLUSH, &silent);
    write_text(terminal, prompt);
    auto line = read_first_line(terminal);
    ::tcsetattr(terminal, TCSAFLUSH, &saved);
    ::close(terminal);
    return line;
}

} // namespace vaultrix::cli

// The terminal on POSIX: the password prompt with echo off (termios), and the signals that must
// give the terminal its echo back before they stop or end the program.
#include "platform/terminal.h"

#include "platform/file_handle.h"
#include "platform/posix/ending_signals.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vaultrix {
namespace {

void write_text(int fd, std::string_view text) {
    while (!text.empty()) {
        const auto written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The terminal's state while a prompt waits, for the signal handlers below. Only the prompt's
// own thread writes it, before the handlers are installed.
int prompt_terminal = -1;
termios echoing {};
termios silent {};
struct sigaction previous_stop { };

// SIGINT, SIGTERM, SIGHUP: echo back on, then the signal's own action (the program ends by it).
void end_with_echo(int signal) {
    ::tcsetattr(prompt_terminal, TCSANOW, &echoing);
    write_text(prompt_terminal, "\n");
    std::signal(signal, SIG_DFL);
    ::raise(signal); // delivered when the handler returns, as the signal is blocked until then
}

// SIGTSTP: echo back on, then stop; SIGCONT turns it off again and re-arms this handler.
void stop_with_echo(int signal) {
    const int saved_errno = errno;
    ::tcsetattr(prompt_terminal, TCSANOW, &echoing);
    std::signal(signal, SIG_DFL);
    ::raise(signal);
    errno = saved_errno;
}

void continue_silent(int) {
    const int saved_errno = errno;
    ::tcsetattr(prompt_terminal, TCSANOW, &silent);
    if (previous_stop.sa_handler != SIG_IGN) {
        struct sigaction stop { };
        stop.sa_handler = stop_with_echo;
        stop.sa_flags = SA_RESTART;
        ::sigaction(SIGTSTP, &stop, nullptr);
    }
    errno = saved_errno;
}

// Installs `action` for `signal` unless the program was started ignoring it (SIGHUP under
// nohup, SIGINT in a script's background job), which must stay ignored; `previous` gets the
// action to put back.
void install_unless_ignored(int signal, const struct sigaction& action, struct sigaction& previous) {
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
        return;
    }
    ::sigaction(signal, &action, nullptr);
}

// Installs the handlers above for the time a prompt waits, and puts the old ones back.
class PromptSignals {
public:
    PromptSignals() {
        struct sigaction action { };
        ::sigemptyset(&action.sa_mask);
        action.sa_handler = end_with_echo;
        for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
            install_unless_ignored(ending_signals[i], action, previous_ending_[i]);
        }
        action.sa_flags = SA_RESTART;
        action.sa_handler = stop_with_echo;
        install_unless_ignored(SIGTSTP, action, previous_stop);
        action.sa_handler = continue_silent;
        ::sigaction(SIGCONT, &action, &previous_continue_);
    }
    ~PromptSignals() {
        ::sigaction(SIGCONT, &previous_continue_, nullptr);
        ::sigaction(SIGTSTP, &previous_stop, nullptr);
        for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
            ::sigaction(ending_signals[i], &previous_ending_[i], nullptr);
        }
    }
    PromptSignals(const PromptSignals&) = delete;
    PromptSignals& operator=(const PromptSignals&) = delete;

private:
    struct sigaction previous_ending_[ending_signals.size()] {};
    struct sigaction previous_continue_ { };
};

} // namespace

void use_binary_standard_streams() { }

bool is_terminal(int fd) {
    return ::isatty(fd) == 1;
}

bool path_is_terminal(const char* path) {
    struct stat status { };
    if (::stat(path, &status) != 0 || !S_ISCHR(status.st_mode)) {
        return false;
    }
    const FileDescriptor device(::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    return device.valid() && ::isatty(device.get()) == 1;
}

bool terminal_takes_escapes() {
    return true;
}

bool ask_on_terminal_without_echo(std::string_view prompt, const std::function<bool(const ReadByte&)>& read_line) {
    const FileDescriptor terminal(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (terminal.get() < 0 || ::tcgetattr(terminal.get(), &echoing) != 0) {
        return false;
    }
    silent = echoing;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    silent.c_lflag |= ECHONL;
    prompt_terminal = terminal.get();
    const ReadByte read_byte = [&](char& byte) {
        std::uint8_t got = 0;
        const auto count = read_up_to(terminal.get(), { &got, 1 }, std::nullopt);
        byte = static_cast<char>(got);
        return static_cast<int>(count);
    };
    {
        const PromptSignals signals;
        // Echo goes off before the prompt shows, so nothing typed after it can appear.
        ::tcsetattr(terminal.get(), TCSAFLUSH, &silent);
        write_text(terminal.get(), prompt);
        const bool line_came = read_line(read_byte);
        ::tcsetattr(terminal.get(), TCSAFLUSH, &echoing);
        if (!line_came) {
            write_text(terminal.get(), "\n"); // no line feed was typed, so none was echoed
        }
    }
    prompt_terminal = -1;
    return true;
}

} // namespace vaultrix

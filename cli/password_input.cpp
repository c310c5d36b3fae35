#include "cli/password_input.h"

#include "jobs/ending_signals.h"
#include "jobs/file_access.h"

#include <cerrno>
#include <csignal>
#include <cstring>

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

// The terminal's state while a prompt waits, for the signal handlers below. Only the prompt's
// own thread writes it, before the handlers are installed.
int prompt_terminal = -1;
termios echoing {};
termios silent {};
struct sigaction previous_stop {};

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
        struct sigaction stop {};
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
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
        return;
    ::sigaction(signal, &action, nullptr);
}

// Installs the handlers above for the time a prompt waits, and puts the old ones back.
class PromptSignals {
public:
    PromptSignals() {
        struct sigaction action {};
        ::sigemptyset(&action.sa_mask);
        action.sa_handler = end_with_echo;
        for (std::size_t i = 0; i < std::size(ending_signals); ++i)
            install_unless_ignored(ending_signals[i], action, previous_ending_[i]);
        action.sa_flags = SA_RESTART;
        action.sa_handler = stop_with_echo;
        install_unless_ignored(SIGTSTP, action, previous_stop);
        action.sa_handler = continue_silent;
        ::sigaction(SIGCONT, &action, &previous_continue_);
    }
    ~PromptSignals() {
        ::sigaction(SIGCONT, &previous_continue_, nullptr);
        ::sigaction(SIGTSTP, &previous_stop, nullptr);
        for (std::size_t i = 0; i < std::size(ending_signals); ++i)
            ::sigaction(ending_signals[i], &previous_ending_[i], nullptr);
    }
    PromptSignals(const PromptSignals&) = delete;
    PromptSignals& operator=(const PromptSignals&) = delete;

private:
    struct sigaction previous_ending_[ending_signals.size()] {};
    struct sigaction previous_continue_ {};
};

} // namespace

SecretText::SecretText()
    : buffer_(max_password_length + 1) { } // room for the CR before a line feed

SecretText::~SecretText() {
    if (!buffer_.empty()) // moved from
        ::explicit_bzero(buffer_.data(), buffer_.size());
}

bool SecretText::push_back(char byte) {
    if (length_ == buffer_.size())
        return false;
    buffer_[length_++] = byte;
    return true;
}

PasswordLine read_password_line(int fd) {
    SecretText line;
    bool any = false;
    bool line_feed = false;
    char byte = 0;
    while (!line_feed) {
        const auto got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return LineProblem::read_failed;
        if (got == 0)
            break;
        any = true;
        line_feed = byte == '\n';
        if (byte == '\0')
            return LineProblem::nul_byte;
        if (!line_feed && !line.push_back(byte))
            return LineProblem::too_long;
    }
    ::explicit_bzero(&byte, sizeof byte);
    if (!any)
        return LineProblem::no_input;
    if (line_feed && line.view().ends_with('\r'))
        line.drop_last();
    if (line.view().size() > max_password_length)
        return LineProblem::too_long;
    return line;
}

PasswordLine read_password_file(const char* path, int* system_error) {
    const FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        if (system_error != nullptr)
            *system_error = errno;
        return LineProblem::read_failed;
    }
    auto line = read_password_line(file.get());
    if (system_error != nullptr && std::holds_alternative<LineProblem>(line)
        && std::get<LineProblem>(line) == LineProblem::read_failed)
        *system_error = errno;
    return line;
}

PasswordLine ask_on_terminal(std::string_view prompt) {
    const FileDescriptor terminal(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (terminal.get() < 0 || ::tcgetattr(terminal.get(), &echoing) != 0)
        return LineProblem::no_terminal;
    silent = echoing;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    silent.c_lflag |= ECHONL;
    prompt_terminal = terminal.get();

    PasswordLine line = LineProblem::no_input;
    {
        const PromptSignals signals;
        // Echo goes off before the prompt shows, so nothing typed after it can appear.
        ::tcsetattr(terminal.get(), TCSAFLUSH, &silent);
        write_text(terminal.get(), prompt);
        line = read_password_line(terminal.get());
        ::tcsetattr(terminal.get(), TCSAFLUSH, &echoing);
        if (std::holds_alternative<LineProblem>(line))
            write_text(terminal.get(), "\n"); // no line feed was typed, so none was echoed
    }
    prompt_terminal = -1;
    return line;
}

} // namespace vaultrix::cli

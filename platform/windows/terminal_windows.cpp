// The console on Windows: binary standard streams, the password prompt through CONIN$ without
// ENABLE_ECHO_INPUT (echo restored on every exit, a console event's included), read as UTF-16
// and handed on as UTF-8, and whether the console takes escape sequences.
#include "platform/terminal.h"
#include "platform/windows/console_events.h"
#include "platform/windows/wide_text.h"

#include <array>
#include <atomic>
#include <cwctype>
#include <string>

#include <fcntl.h>
#include <io.h>

namespace vaultrix {
namespace {

// The console's input mode while a prompt waits, for the event handler. Only the prompt's own
// thread writes it, before the handler is installed.
HANDLE prompt_input = INVALID_HANDLE_VALUE;
HANDLE prompt_output = INVALID_HANDLE_VALUE;
DWORD echoing_mode = 0;

void write_console(HANDLE output, std::wstring_view text) {
    DWORD written = 0;
    if (!::WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        ::WriteFile(output, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    }
}

// A console event at the prompt: echo back on, the line ended, then the program ends with the
// event's status (wine's default handler would end it with 0, which a script reads as success).
BOOL WINAPI end_with_echo(DWORD event) {
    ::SetConsoleMode(prompt_input, echoing_mode);
    write_console(prompt_output, L"\r\n");
    ::ExitProcess(static_cast<UINT>(128 + signal_of_console_event(event)));
}

// The console's UTF-16 input as UTF-8 bytes, a few characters at a time; what it holds is wiped.
class ConsoleBytes {
public:
    explicit ConsoleBytes(HANDLE input)
        : input_(input) { }
    ~ConsoleBytes() { wipe(); }
    ConsoleBytes(const ConsoleBytes&) = delete;
    ConsoleBytes& operator=(const ConsoleBytes&) = delete;

    int next(char& byte) {
        if (at_ == bytes_.size() && !fill()) {
            return failed_ ? -1 : 0;
        }
        byte = bytes_[at_++];
        return 1;
    }

private:
    bool fill() {
        wipe();
        std::array<wchar_t, 64> wide {};
        DWORD got = 0;
        if (!::ReadConsoleW(input_, wide.data(), static_cast<DWORD>(wide.size() - 1), &got, nullptr)) {
            failed_ = true;
            return false;
        }
        if (got == 0) {
            return false;
        }
        // A character in two halves is read whole before it is turned into UTF-8.
        if (wide[got - 1] >= 0xD800 && wide[got - 1] <= 0xDBFF) {
            DWORD more = 0;
            if (::ReadConsoleW(input_, wide.data() + got, 1, &more, nullptr)) {
                got += more;
            }
        }
        // Ctrl-Z at the start of a line is the end of the input, as Ctrl-D is on POSIX.
        if (wide[0] == 0x1A) {
            return false;
        }
        bytes_ = utf8_text({ wide.data(), got }).value_or(std::string {});
        ::SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
        at_ = 0;
        return !bytes_.empty();
    }
    void wipe() {
        ::SecureZeroMemory(bytes_.data(), bytes_.size());
        bytes_.clear();
        at_ = 0;
    }

    HANDLE input_;
    std::string bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

HANDLE open_console(const wchar_t* name) {
    return ::CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

} // namespace

void use_binary_standard_streams() {
    for (const int fd : { standard_input, standard_output, standard_error }) {
        ::_setmode(fd, _O_BINARY);
    }
}

bool is_terminal(int fd) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle_of(fd), &mode) != 0;
}

bool path_is_terminal(const char* path) {
    std::wstring name = wide_text(path).value_or(L"");
    for (auto& c : name) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    if (name.starts_with(L"\\\\.\\")) {
        name = name.substr(4);
    }
    return name == L"CON" || name == L"CONOUT$" || name == L"CONIN$";
}

bool terminal_takes_escapes() {
    const HANDLE error = handle_of(standard_error);
    DWORD mode = 0;
    if (!::GetConsoleMode(error, &mode)) {
        return false;
    }
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0
        || ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool ask_on_terminal_without_echo(std::string_view prompt, const std::function<bool(const ReadByte&)>& read_line) {
    const HANDLE input = open_console(L"CONIN$");
    if (input == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD mode = 0;
    const HANDLE output = open_console(L"CONOUT$");
    if (output == INVALID_HANDLE_VALUE || !::GetConsoleMode(input, &mode)) {
        ::CloseHandle(input);
        if (output != INVALID_HANDLE_VALUE) {
            ::CloseHandle(output);
        }
        return false;
    }
    prompt_input = input;
    prompt_output = output;
    echoing_mode = mode;
    ::SetConsoleCtrlHandler(end_with_echo, TRUE);
    // Echo goes off before the prompt shows, so nothing typed after it can appear.
    ::SetConsoleMode(
        input, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    write_console(output, wide_text(prompt).value_or(L""));
    {
        ConsoleBytes bytes(input);
        read_line([&bytes](char& byte) { return bytes.next(byte); });
    }
    ::SetConsoleMode(input, mode);
    // The console echoes no line feed with echo off, a typed line's or none: end the prompt's line.
    write_console(output, L"\r\n");
    ::SetConsoleCtrlHandler(end_with_echo, FALSE);
    prompt_input = INVALID_HANDLE_VALUE;
    prompt_output = INVALID_HANDLE_VALUE;
    ::CloseHandle(output);
    ::CloseHandle(input);
    return true;
}

} // namespace vaultrix

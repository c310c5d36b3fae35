#include "platform/hidden_names.h"
#include "platform/process.h"
#include "platform/windows/wide_text.h"

#include <bit>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <shellapi.h>

namespace vaultrix {

// Windows writes no core file, and a crash's report is Windows Error Reporting's, which asks
// before it sends a dump; another process of the user may read this one's memory whatever it
// does, as on POSIX without a non-dumpable process. Nothing to set.
void keep_secrets_out_of_dumps() { }

// The C runtime's descriptors are limited only by memory.
std::size_t free_descriptors(std::size_t plenty) {
    return plenty;
}

void call_in_forked_child(void (*)()) { }

std::size_t usable_cores() {
    static const std::size_t cores = [] {
        DWORD_PTR process = 0;
        DWORD_PTR system = 0;
        if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
            return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process)));
        }
        return static_cast<std::size_t>(std::max(1u, std::thread::hardware_concurrency()));
    }();
    return cores;
}

void ignore_file_size_signal() { }

// The command line as the system holds it, in UTF-16: argv would hold it in the ANSI code page,
// which loses every character outside it.
std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv + 1, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(utf8_text(wide[i]).value_or(std::string {}));
    }
    ::LocalFree(wide);
    return arguments;
}

// Always code page 936, never the ANSI code page of the machine, and no best-fit stand-ins: a
// character 936 does not hold fails instead of turning into another's bytes.
std::optional<SecretBytes> code_page_936_bytes(std::string_view text) {
    if (text.empty()) {
        return SecretBytes {};
    }
    const auto wide = wide_text(text);
    if (!wide) {
        return std::nullopt;
    }
    const int size = static_cast<int>(wide->size());
    BOOL defaulted = FALSE;
    const int length
        = ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide->data(), size, nullptr, 0, nullptr, &defaulted);
    if (length <= 0 || defaulted) {
        return std::nullopt;
    }
    SecretBytes encoded;
    ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide->data(), size,
        reinterpret_cast<char*>(encoded.extend(static_cast<std::size_t>(length))), length, nullptr, &defaulted);
    if (defaulted) {
        return std::nullopt;
    }
    return encoded;
}

// In the user's temporary folder, hidden, with no sharing, and removed by the system when closed.
int open_spool_file(int& fd) {
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length > folder.size()) {
        return last_error();
    }
    folder.resize(length);
    for (int attempt = 0; attempt < 64; ++attempt) {
        const auto name = folder + wide_text(random_temporary_name()).value_or(L"");
        const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (last_error() == EEXIST) {
                continue;
            }
            return errno;
        }
        fd = descriptor_of(handle, _O_RDWR);
        return fd >= 0 ? 0 : errno;
    }
    return EEXIST;
}

} // namespace vaultrix

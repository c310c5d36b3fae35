#include "platform/process.h"

#include "platform/code_page_936_private_use.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <iconv.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from)
        : handle_(iconv_open(to, from)) { }
    ~Converter() {
        if (valid()) {
            iconv_close(handle_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return handle_; }

private:
    iconv_t handle_;
};

// glibc's CP936 without the user-defined characters, which it refuses: false for invalid UTF-8 or
// a character CP936 cannot hold.
bool append_by_iconv(std::string_view text, SecretBytes& encoded) {
    if (text.empty()) {
        return true;
    }
    Converter converter("CP936", "UTF-8");
    if (!converter.valid()) {
        return false;
    }
    // A CP936 character takes at most two bytes and its UTF-8 form at least one.
    char* out = reinterpret_cast<char*>(encoded.extend(2 * text.size()));
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    std::size_t out_left = 2 * text.size();
    // Without //TRANSLIT or //IGNORE, iconv stops with EILSEQ at the first character it cannot
    // convert; a positive count would mean characters were replaced, which would merge keys.
    const std::size_t replaced = iconv(converter.handle(), &in, &in_left, &out, &out_left);
    encoded.shrink_to(encoded.size() - out_left);
    return replaced == 0 && in_left == 0;
}

// The character of the Private Use Area (U+E000 to U+F8FF) whose UTF-8 form `bytes` begins with.
std::optional<char32_t> private_use_character(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const bool lead = byte(0) == 0xEE || (byte(0) == 0xEF && byte(1) <= 0xA3);
    if (!lead || (byte(1) & 0xC0) != 0x80 || (byte(2) & 0xC0) != 0x80) {
        return std::nullopt;
    }
    return static_cast<char32_t>(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
}

std::string spool_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

} // namespace

void call_in_forked_child(void (*action)()) {
    ::pthread_atfork(nullptr, nullptr, action);
}

std::size_t usable_cores() {
    static const std::size_t cores = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
            return static_cast<std::size_t>(CPU_COUNT(&set));
        }
        return static_cast<std::size_t>(std::max(1u, std::thread::hardware_concurrency()));
    }();
    return cores;
}

void ignore_file_size_signal() {
    static const bool ignored = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::optional<SecretBytes> code_page_936_bytes(std::string_view text) {
    SecretBytes encoded;
    std::size_t from = 0; // the start of the part not yet encoded
    for (std::size_t at = 0; at + 2 < text.size(); ++at) {
        const auto character = private_use_character(text.substr(at, 3));
        const auto bytes = character ? code_page_936_private_use(*character) : std::nullopt;
        if (!bytes) {
            continue;
        }
        if (!append_by_iconv(text.substr(from, at - from), encoded)) {
            return std::nullopt;
        }
        encoded.append(*bytes);
        at += 2;
        from = at + 1;
    }
    if (!append_by_iconv(text.substr(from), encoded)) {
        return std::nullopt;
    }
    return encoded;
}

int open_spool_file(int& fd) {
    const auto folder = spool_folder();
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        return 0;
    }
    // A file system without unnamed files: a named one, unlinked at once.
    std::string pattern = folder + "/.vaultrix-spool-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    ::unlink(pattern.c_str());
    return 0;
}

void keep_secrets_out_of_dumps() {
    const rlimit none { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &none);
    // A process that cannot be dumped still reaches its own /proc/self/fd, which the output's
    // link of an unnamed file goes through.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

std::size_t free_descriptors(std::size_t plenty) {
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return plenty;
    }
    const auto most = static_cast<std::size_t>(limit.rlim_cur);
    if (most > plenty + 4096) {
        return plenty; // room enough whatever is open
    }
    std::size_t open = 0;
    for (std::size_t fd = 0; fd < most; ++fd) {
        open += ::fcntl(static_cast<int>(fd), F_GETFD) != -1 ? 1 : 0;
    }
    return most > open ? most - open : 0;
}

} // namespace vaultrix

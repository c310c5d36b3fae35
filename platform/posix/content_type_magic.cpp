#include "platform/content_type.h"

#include <magic.h>

#include <mutex>

namespace vaultrix {
namespace {

// One cookie for the process: a libmagic cookie is not safe on several threads at once, and
// loading its database takes longer than describing a buffer.
class MagicCookie {
public:
    MagicCookie()
        : cookie_(::magic_open(MAGIC_NONE)) {
        if (cookie_ != nullptr && ::magic_load(cookie_, nullptr) != 0) {
            ::magic_close(cookie_);
            cookie_ = nullptr;
        }
    }
    ~MagicCookie() {
        if (cookie_ != nullptr) {
            ::magic_close(cookie_);
        }
    }
    MagicCookie(const MagicCookie&) = delete;
    MagicCookie& operator=(const MagicCookie&) = delete;

    std::optional<std::string> describe(std::span<const std::uint8_t> bytes) {
        if (cookie_ == nullptr) {
            return std::nullopt;
        }
        const std::lock_guard lock(mutex_);
        const char* description = ::magic_buffer(cookie_, bytes.data(), bytes.size());
        if (description == nullptr) {
            return std::nullopt;
        }
        return std::string(description);
    }

private:
    magic_t cookie_;
    std::mutex mutex_;
};

} // namespace

std::optional<std::string> describe_content(std::span<const std::uint8_t> bytes) {
    static MagicCookie cookie;
    return cookie.describe(bytes);
}

bool judges_content() {
    return true;
}

} // namespace vaultrix

#include "platform/content_type.h"

namespace vaultrix {

// Without libmagic no type is known, and the content check never refuses a result.
std::optional<std::string> describe_content(std::span<const std::uint8_t>) {
    return std::nullopt;
}

bool judges_content() {
    return false;
}

} // namespace vaultrix

/*
 * Refuses text holding a zero byte before converting, then leaves the encoding to
 * code_page_936_bytes.
 */
#include "jobs/password_bytes.h"

#include "platform/process.h"

namespace vaultrix {

std::optional<SecretBytes> password_bytes(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return code_page_936_bytes(text);
}

} // namespace vaultrix

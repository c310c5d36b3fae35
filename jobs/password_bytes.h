// The typed password as the bytes the cipher keys on.
#pragma once

#include "cipher/password_cipher.h"
#include "platform/secret_bytes.h"

#include <optional>
#include <string_view>

namespace vaultrix {

// The CP936 (GBK) encoding of the UTF-8 `text`, the code page the Windows tool held its texts
// in, so the same password gives the same key there and here ("中文密码" -> D6 D0 CE C4 C3 DC C2
// EB). nullopt when `text` is no valid UTF-8, holds a character CP936 cannot hold, or holds a
// zero character (which a zero-terminated text cannot carry). The bytes wipe themselves when
// they go.
std::optional<SecretBytes> password_bytes(std::string_view text);

} // namespace vaultrix

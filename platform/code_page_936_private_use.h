// The user-defined characters of code page 936: the 2,150 code points of the Private Use Area
// that Windows' table maps and glibc's CP936 refuses, so that a password holding one gives the
// same key bytes on every system.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vaultrix {

// The bytes of `code_point` in code page 936 when it is one of those: U+E000 to U+E765 in the
// three user-defined areas (AAA1-AFFE, F8A1-FEFE, A140-A7A0), U+E766 to U+E864 in the free cells
// of the symbol rows, U+F8F5 as the single byte FF. nullopt for any other code point.
std::optional<std::vector<std::uint8_t>> code_page_936_private_use(char32_t code_point);

} // namespace vaultrix

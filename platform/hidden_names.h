// The names of the hidden files a job writes beside its output, the same on every system:
// `.vaultrix-` and 16 hexadecimal digits, then `.tmp`.
#pragma once

#include <string>
#include <string_view>

namespace vaultrix {

std::string random_temporary_name();
bool is_hidden_name(std::string_view name);

} // namespace vaultrix

// Which addresses the program lets out of its web view and hands to the desktop.
#pragma once

#include <string_view>

namespace vaultrix::host {

// True when `address` names an "http" or "https" resource (the scheme compared without
// regard to case), the only addresses the program hands to the desktop.
bool is_web_address(std::string_view address);

} // namespace vaultrix::host

// The desktop's opener for web addresses, behind QtHost::open_url.
#pragma once

#include "host/web_address.h"

#include <functional>
#include <string_view>

namespace vaultrix::host {

// Hands `address` unchanged to the desktop's handler for web addresses (the user's default
// web browser) when is_web_address holds (QUrl keeps only one spelling of equivalent
// percent-encodings: "%41" goes as "A", "%e4" as "%E4"); any other address (file:, javascript:, data:,
// mailto:, a custom scheme, empty text) is dropped, so a page can never make the desktop open
// a local file or start another program. Returns at once: false when the desktop found no
// browser to start (no xdg-open, no browser Qt knows), true when it started one or the address
// was dropped. Once run_opener_as_process has been called, xdg-open runs as a process whose end
// is watched: when it fails to start or ends saying it found no way to open the address (status
// 3; or 4, "the action failed", within its first seconds, before a browser of its own could have
// been closed), `when_not_opened` runs; QDesktopServices would have called that a success.
bool open_in_browser(std::string_view address, std::function<void()> when_not_opened = {});

// The window program's opener from then on: xdg-open run and watched (open_in_browser), instead
// of QDesktopServices' detached start, which tests replace by a URL handler of their own.
void run_opener_as_process();

} // namespace vaultrix::host

// What the window layout stores of a web view control.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace vaultrix::host {

// The view's stored settings from the window layout; the defaults are those of a view without
// stored data. The engine always works online.
struct WebViewSettings {
    std::string address; // loaded at creation when not empty
    int text_size = 2; // zoom step 0 (smallest) .. 4 (largest), 2 = 100 %; clamped
    bool silent = false; // true suppresses the page's own dialog boxes (alert, confirm, prompt)
};

// The zoom factor of a text-size step, after clamping the step to 0..4.
inline double zoom_factor_for_text_size(int text_size) {
    constexpr std::array<double, 5> zoom_factors { 0.70, 0.85, 1.00, 1.15, 1.30 };
    return zoom_factors[static_cast<std::size_t>(std::clamp(text_size, 0, 4))];
}

} // namespace vaultrix::host

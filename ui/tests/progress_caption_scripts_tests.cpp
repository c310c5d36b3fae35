// The progress window's captions are each in their own language: the Traditional row holds no
// character that only Simplified Chinese writes, the Simplified row none that only Traditional
// writes, and the English row no Chinese at all.
#include "ui/languages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace vaultrix {
namespace {

// Characters these captions use that the two scripts write differently, side by side.
constexpr std::array<std::string_view, 9> simplified_only { "余", "时", "间", "处", "准", "备", "写", "盘", "档" };
constexpr std::array<std::string_view, 9> traditional_only { "餘", "時", "間", "處", "準", "備", "寫", "碟", "檔" };

std::array<std::string_view, 11> captions_of(const ui::ProgressWindowCaptions& row) {
    return { row.encrypt_title, row.decrypt_title, row.encrypting, row.decrypting, row.preparing, row.syncing,
        row.cancelling, row.done, row.speed, row.time_left, row.cancel };
}

template <std::size_t count>
bool holds_any(std::string_view caption, const std::array<std::string_view, count>& characters) {
    return std::any_of(characters.begin(), characters.end(),
        [&](std::string_view character) { return caption.find(character) != std::string_view::npos; });
}

// The UTF-8 lead bytes of U+4E00 to U+9FFF, where the Chinese characters are.
bool holds_chinese(std::string_view caption) {
    return std::any_of(caption.begin(), caption.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0xE4 && byte <= 0xE9;
    });
}

TEST(ProgressCaptionScripts, EachRowIsInItsOwnLanguage) {
    for (const auto caption : captions_of(ui::progress_window_captions[0])) {
        EXPECT_FALSE(holds_any(caption, traditional_only)) << "Simplified: " << caption;
    }
    for (const auto caption : captions_of(ui::progress_window_captions[1])) {
        EXPECT_FALSE(holds_any(caption, simplified_only)) << "Traditional: " << caption;
    }
    for (const auto caption : captions_of(ui::progress_window_captions[2])) {
        EXPECT_FALSE(holds_chinese(caption)) << "English: " << caption;
    }
}

} // namespace
} // namespace vaultrix

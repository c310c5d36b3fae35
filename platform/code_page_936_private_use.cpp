/*
 * Turns a code point into its bytes by arithmetic for the three large areas, whose cells follow
 * row after row, and by a search through a table of runs for the scattered rest. The ranges do not
 * overlap, so the order of the tests does not change the result. No state is kept between calls.
 */
#include "platform/code_page_936_private_use.h"

#include <array>

namespace vaultrix {
namespace {

std::vector<std::uint8_t> pair(unsigned lead, unsigned trail) {
    return { static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail) };
}

// U+E766 onwards: runs of code points laid on the free cells of the symbol rows, in order.
struct Run {
    char32_t first;
    char32_t last;
    std::uint16_t bytes; // of `first`; the run's cells follow one another
};
// Both ends of a run are included. No run leaves its row or crosses trail byte 7F, so plain
// addition finds each cell; this is why FE50 to FE7E and FE80 to FEA0 are two runs.
constexpr std::array<Run, 27> symbol_cells { {
    { 0xE766, 0xE76B, 0xA2AB },
    { 0xE76C, 0xE76D, 0xA2E3 },
    { 0xE76E, 0xE76F, 0xA2EF },
    { 0xE770, 0xE771, 0xA2FD },
    { 0xE772, 0xE77C, 0xA4F4 },
    { 0xE77D, 0xE784, 0xA5F7 },
    { 0xE785, 0xE78C, 0xA6B9 },
    { 0xE78D, 0xE793, 0xA6D9 },
    { 0xE794, 0xE795, 0xA6EC },
    { 0xE796, 0xE796, 0xA6F3 },
    { 0xE797, 0xE79F, 0xA6F6 },
    { 0xE7A0, 0xE7AE, 0xA7C2 },
    { 0xE7AF, 0xE7BB, 0xA7F2 },
    { 0xE7BC, 0xE7C6, 0xA896 },
    { 0xE7C7, 0xE7C7, 0xA8BC },
    { 0xE7C8, 0xE7C8, 0xA8BF },
    { 0xE7C9, 0xE7CC, 0xA8C1 },
    { 0xE7CD, 0xE7E1, 0xA8EA },
    { 0xE7E2, 0xE7E2, 0xA958 },
    { 0xE7E3, 0xE7E3, 0xA95B },
    { 0xE7E4, 0xE7E6, 0xA95D },
    { 0xE7E7, 0xE7F3, 0xA989 },
    { 0xE7F4, 0xE800, 0xA997 },
    { 0xE801, 0xE80F, 0xA9F0 },
    { 0xE810, 0xE814, 0xD7FA },
    { 0xE815, 0xE843, 0xFE50 },
    { 0xE844, 0xE864, 0xFE80 },
} };

} // namespace

std::optional<std::vector<std::uint8_t>> code_page_936_private_use(char32_t code_point) {
    constexpr unsigned cells = 94; // A1 to FE
    if (code_point >= 0xE000 && code_point <= 0xE233) { // AAA1-AFFE
        const unsigned i = code_point - 0xE000;
        // U+E05E has i = 94, which gives AB A1, the first cell of the second row.
        return pair(0xAA + i / cells, 0xA1 + i % cells);
    }
    if (code_point >= 0xE234 && code_point <= 0xE4C5) { // F8A1-FEFE
        const unsigned i = code_point - 0xE234;
        return pair(0xF8 + i / cells, 0xA1 + i % cells);
    }
    if (code_point >= 0xE4C6 && code_point <= 0xE765) { // A140-A7A0: 96 cells a row, 7F left out
        const unsigned i = code_point - 0xE4C6;
        const unsigned cell = 0x40 + i % 96;
        // U+E505 has i = 63, so its cell 7F becomes 80; the last cell of a row, 9F, becomes A0.
        return pair(0xA1 + i / 96, cell >= 0x7F ? cell + 1 : cell);
    }
    for (const auto& run : symbol_cells) {
        if (code_point >= run.first && code_point <= run.last) {
            const unsigned bytes = run.bytes + (code_point - run.first);
            return pair(bytes >> 8, bytes & 0xFF);
        }
    }
    if (code_point == 0xF8F5) {
        return std::vector<std::uint8_t> { 0xFF };
    }
    return std::nullopt;
}

} // namespace vaultrix

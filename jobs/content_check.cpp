/*
 * Judges a decryption result by its first bytes: equal-pair statistics come first, and libmagic is
 * asked for a type when they suggest noise or the caller wants a description. Noise alone does not
 * condemn a result; libmagic must also answer with no type or a chance one. No state is kept
 * between calls.
 */
#include "jobs/content_check.h"

#include "platform/content_type.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace vaultrix {

bool bytes_look_random(ByteView bytes) {
    if (bytes.size() < smallest_judged_sample) {
        return false;
    }
    std::array<std::uint64_t, 256> counts {};
    for (const auto byte : bytes) {
        ++counts[byte];
    }
    // Equal pairs: each value seen c times gives c (c - 1) / 2 of them. For random bytes the
    // count is close to Poisson with mean n (n - 1) / 512, so its deviation is the mean's root.
    double pairs = 0;
    for (const auto count : counts) {
        pairs += static_cast<double>(count) * static_cast<double>(count - (count > 0 ? 1 : 0)) / 2;
    }
    const auto n = static_cast<double>(bytes.size());
    const double expected = n * (n - 1) / 512;
    // Both bounds matter: a byte counter cycling through 64 KiB gives 8355840 pairs against
    // 8388480 expected, short by more than the margin of about 14484, so it is too even to pass.
    // At 32 bytes the lower bound is negative and only the upper, about 11.9, acts.
    const double margin = 5 * std::sqrt(expected) + 3;
    return pairs <= expected + margin && pairs >= expected - margin;
}

bool is_chance_match(std::string_view description) {
    for (const std::string_view exact : { "OpenPGP Public Key", "OpenPGP Secret Key", "PGP Secret Sub-key -" }) {
        if (description == exact) {
            return true;
        }
    }
    // Matched as prefixes, so any detail after these words is ignored, unlike the exact names
    // above.
    for (const std::string_view start : { "DOS executable (COM", "COM executable for" }) {
        if (description.starts_with(start)) {
            return true;
        }
    }
    return false;
}

ContentVerdict judge_content(ByteView result, bool describe) {
    const auto sample = result.first(std::min(result.size(), content_sample_size));
    ContentVerdict verdict;
    const bool random = bytes_look_random(sample);
    if (!random && !describe) {
        verdict.looks_like_a_file = sample.size() >= smallest_judged_sample;
        return verdict;
    }
    const auto description = describe_content(sample);
    verdict.description = description.value_or("");
    // Stays false without a description, so random bytes then leave both verdicts false:
    // undecided.
    const bool no_type = description && (*description == "data" || is_chance_match(*description));
    if (sample.size() >= smallest_judged_sample) {
        verdict.looks_random = random && no_type;
        verdict.looks_like_a_file = !random || (description && !no_type);
    }
    return verdict;
}

} // namespace vaultrix

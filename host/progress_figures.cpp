#include "host/progress_figures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace vaultrix::host {

int bar_value(std::uint64_t done, std::uint64_t total, int range) {
    if (total == 0 || range <= 0) {
        return 0;
    }
    if (done >= total) {
        return range;
    }
    // Halve both counts until total * range fits in 64 bits; done < total keeps done * range
    // inside it too, and the quotient below `range`.
    const auto scale = static_cast<std::uint64_t>(range);
    while (total > UINT64_MAX / scale) {
        done >>= 1;
        total >>= 1;
    }
    return static_cast<int>(done * scale / total);
}

void RateMeter::add(double seconds, std::uint64_t done) {
    if (!samples_.empty() && done < samples_.back().done) {
        samples_.clear();
    }
    samples_.push_back({ seconds, done });
    // Keep one sample at or before the window's start, so the window stays covered.
    while (samples_.size() > 2 && samples_[1].seconds <= seconds - window_seconds_) {
        samples_.pop_front();
    }
}

std::optional<double> RateMeter::bytes_per_second() const {
    if (samples_.size() < 2) {
        return std::nullopt;
    }
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    const double span = last.seconds - first.seconds;
    if (span < 0.1) {
        return std::nullopt;
    }
    return static_cast<double>(last.done - first.done) / span;
}

std::optional<double> seconds_left(std::uint64_t done, std::uint64_t total, std::optional<double> bytes_per_second) {
    if (!bytes_per_second || *bytes_per_second <= 0) {
        return std::nullopt;
    }
    const std::uint64_t left = done >= total ? 0 : total - done;
    return static_cast<double>(left) / *bytes_per_second;
}

std::string format_bytes(std::uint64_t bytes) {
    if (bytes < 1000) {
        return std::to_string(bytes) + " B";
    }
    static constexpr std::array<const char*, 5> units { "KB", "MB", "GB", "TB", "PB" };
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    while (value >= 999.5 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }
    const int decimals = value < 9.995 ? 2 : value < 99.95 ? 1 : 0;
    std::array<char, 32> text {};
    std::snprintf(text.data(), text.size(), "%.*f %s", decimals, value, units[unit]);
    return text.data();
}

std::string format_speed(double bytes_per_second) {
    const double megabytes = bytes_per_second / 1e6;
    std::array<char, 32> text {};
    std::snprintf(text.data(), text.size(), "%.*f MB/s", megabytes < 9.95 ? 1 : 0, megabytes);
    return text.data();
}

std::string format_duration(double seconds) {
    const auto whole = static_cast<std::uint64_t>(std::ceil(std::max(seconds, 0.0)));
    const std::uint64_t hours = whole / 3600;
    const auto minutes = static_cast<unsigned>(whole / 60 % 60);
    const auto rest = static_cast<unsigned>(whole % 60);
    std::array<char, 48> text {};
    if (hours == 0) {
        std::snprintf(text.data(), text.size(), "%u:%02u", minutes, rest);
    } else {
        std::snprintf(
            text.data(), text.size(), "%llu:%02u:%02u", static_cast<unsigned long long>(hours), minutes, rest);
    }
    return text.data();
}

} // namespace vaultrix::host

// The figures of a progress window, worked out from a job's byte counts: the bar's position,
// the speed over the last few seconds, the time left, and how each is written. No Qt here.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace vaultrix::host {

// The bar's value for `done` of `total` bytes on a bar that runs from 0 to `range`. Counts are
// 64-bit and the bar's range is an int, so the fraction is taken before it is scaled: a 6 GiB
// job half done gives range / 2. 0 while the total is unknown; `range` once done reaches it.
int bar_value(std::uint64_t done, std::uint64_t total, int range);

// The speed of a job over its last few seconds, from samples of its done count taken on a timer.
// A count that falls back (the job began a new stage) starts the measuring again.
class RateMeter {
public:
    explicit RateMeter(double window_seconds = 3.0)
        : window_seconds_(window_seconds) { }

    void add(double seconds, std::uint64_t done);
    // Bytes per second over the samples kept; nothing until they span a tenth of a second.
    std::optional<double> bytes_per_second() const;

private:
    struct Sample {
        double seconds;
        std::uint64_t done;
    };
    double window_seconds_;
    std::deque<Sample> samples_;
};

// Seconds until `total` at `bytes_per_second`; nothing without a speed above 0.
std::optional<double> seconds_left(std::uint64_t done, std::uint64_t total, std::optional<double> bytes_per_second);

// "0 B", "999 B", "1.50 KB", "12.3 MB", "4.29 GB", "350 GB": decimal units, three significant
// digits from KB on.
std::string format_bytes(std::uint64_t bytes);
// "350 MB/s", "8.5 MB/s", "0.2 MB/s".
std::string format_speed(double bytes_per_second);
// Whole seconds, rounded up: "0:07", "12:05", "1:02:03".
std::string format_duration(double seconds);

} // namespace vaultrix::host

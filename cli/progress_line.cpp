#include "cli/progress_line.h"

#include <cstdio>

namespace vaultrix::cli {
namespace {

std::string printed(const char* format, auto... values) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, format, values...);
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

std::string duration_text(double seconds) {
    const auto whole = static_cast<long long>(seconds + 0.5);
    if (whole >= 3600) {
        return printed("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    }
    return printed("%lld:%02lld", whole / 60, whole % 60);
}

} // namespace

std::string progress_text(const ProgressFigures& figures) {
    std::string text;
    if (!figures.name.empty()) {
        text.append(figures.name).append(": ");
    } else {
        text += printed("%zu/%zu files ", figures.files_done, figures.files_total);
    }
    const double rate = figures.seconds > 0 ? static_cast<double>(figures.bytes_done) / figures.seconds : 0;
    if (figures.bytes_total == 0) {
        text += printed("%.1f MB", static_cast<double>(figures.bytes_done) / 1e6);
    } else {
        const auto done = figures.bytes_done < figures.bytes_total ? figures.bytes_done : figures.bytes_total;
        text += printed("%d%%", static_cast<int>(done * 100 / figures.bytes_total));
    }
    text += printed(" %.1f MB/s", rate / 1e6);
    if (figures.bytes_total != 0 && rate > 0 && figures.bytes_done < figures.bytes_total) {
        text.append(" ")
            .append(duration_text(static_cast<double>(figures.bytes_total - figures.bytes_done) / rate))
            .append(" left");
    }
    return text;
}

} // namespace vaultrix::cli

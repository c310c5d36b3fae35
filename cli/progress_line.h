// The progress line vaultrix-cli rewrites on a terminal's error stream while its jobs run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vaultrix::cli {

struct ProgressFigures {
    std::string name; // the one source's name, as shown_source gives it; empty for several sources
    std::size_t files_done = 0;
    std::size_t files_total = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0; // 0: unknown (a pipe)
    double seconds = 0; // since the jobs started
};

// "report.doc: 45% 123.4 MB/s 0:12 left", "12/1000 files 45% 12.0 MB/s 0:03 left", or for a
// pipe of unknown size "standard input: 12.3 MB 45.6 MB/s". MB are 10^6 bytes.
std::string progress_text(const ProgressFigures& figures);

} // namespace vaultrix::cli

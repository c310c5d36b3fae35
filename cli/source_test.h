// `vaultrix-cli test`: what each source holds under the password, found by decrypting it to
// nowhere. What a careful user runs before deleting the originals.
#pragma once

#include "cli/command_line.h"

#include <iosfwd>

namespace vaultrix::cli {

// Decrypts every source of `job` into /dev/null, one after the other, and writes one line per
// source to `out`: "SOURCE: " and test_finding's words (report_lines.h); with -q only the lines
// of sources that do not look right. Nothing is written anywhere else. Returns exit_success when
// every source looks right, exit_failure otherwise.
int test_sources(const CliJob& job, ByteView key, std::ostream& out);

} // namespace vaultrix::cli

// What kind of file a buffer holds, in the words of the `file` command's library (libmagic):
// "PDF document, version 1.4", "gzip compressed data, ...", or "data" for bytes of no known
// type. A build without libmagic (content_type_none.cpp) knows no type at all.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vaultrix {

// libmagic's description of `bytes`; nullopt where the build has no libmagic or its database
// could not be loaded. Safe to call from several threads at once.
std::optional<std::string> describe_content(std::span<const std::uint8_t> bytes);

// Whether this build judges content at all (false without libmagic, as on Windows).
bool judges_content();

} // namespace vaultrix

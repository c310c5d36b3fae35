// Where a job writes its output: the output folder, a separator and a prefix word, then the
// source file's own name, joined as they stand.
#pragma once

#include "jobs/job_types.h"

#include <string>
#include <string_view>

namespace vaultrix {

inline constexpr std::string_view encrypted_prefix = "加密过的";
inline constexpr std::string_view decrypted_prefix = "解密过的";

// The part of `path` after its last separator ("/", and on Windows "\" too) or its root (a drive,
// "C:"): the whole path when it has none, empty when it ends in one. No UTF-8 byte of a longer
// character equals a separator, so a plain search is right.
std::string_view source_file_name(std::string_view path);

// output_folder + "/加密过的" (or "/解密过的"; "\" on Windows) + source_file_name(source_path). Nothing is added
// or removed: an empty folder gives a path in the root folder, a folder ending in "/" two
// separators in a row.
std::string output_file_path(JobDirection direction, std::string_view output_folder, std::string_view source_path);

// How a decrypt job names its output. The old tool's way adds "解密过的" to the name as it
// stands; `restore` gives an earlier output its name back instead ("加密过的x" is written as
// "x"), and names any other file the old way.
enum class DecryptNaming { add_prefix, restore };

// The name of the output of a source named `name` (no folder).
std::string output_file_name(JobDirection direction, std::string_view name, DecryptNaming naming = {});

// output_file_path with `naming` for a decrypt job.
std::string output_file_path(
    JobDirection direction, std::string_view output_folder, std::string_view source_path, DecryptNaming naming);

// Whether `name` is that of a job's hidden temporary file (".vaultrix-*.tmp"), which no run takes
// as a source.
bool is_hidden_job_file(std::string_view name);

// The folder that holds `path`: the part before its last separator, "." when it has none (so
// "/name" gives "", which output_file_path turns back into the root folder).
std::string_view source_folder(std::string_view path);

// Where a job writes when it is given `output_folder`: that folder, or the source's own folder
// when it is empty (an empty box, no --output-folder), never the root folder.
std::string_view output_folder_for(std::string_view output_folder, std::string_view source_path);

} // namespace vaultrix

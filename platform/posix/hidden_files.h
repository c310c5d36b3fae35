// The hidden `.vaultrix-*.tmp` files beside an output: their names, removed when a signal ends
// the program, each locked (flock) while its job lives, so a file left by a job that died
// (kill -9, power loss) is removed by the next job of any process that writes into the folder,
// and a live job's file never is. Internal to the POSIX half.
#pragma once

#include <string>
#include <string_view>

namespace vaultrix {

inline constexpr int temporary_name_attempts = 64;

// Returns the slot that holds `path`, or -1 when every slot is taken (the file is then still
// removed on every failure, only not on a signal).
int register_pending_name(const std::string& path);
void release_pending_name(int slot);

// `name` in `folder`, as split_path split them ("/" for the root folder).
std::string join_path(const std::string& folder, const std::string& name);

// The hidden files of jobs that died in `folder` (open, at `path`), once per folder and process
// or again after a minute.
void remove_abandoned_files(int folder, const std::string& path);

// Creates a hidden temporary file in `folder`, 0600 and locked; -1 with errno set on failure.
int create_named_temporary(int folder, std::string& temporary_name);

} // namespace vaultrix

// The process as the job core needs it.
#pragma once

#include "platform/secret_bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vaultrix {

// Keeps the secrets the process holds (a password, its key, plaintext) out of core dumps and
// away from other processes of the same user, as KeePassXC and gpg-agent do: on POSIX a
// core-file limit of 0 and a non-dumpable process (no same-user ptrace or /proc/PID/mem). Call
// it before the first secret comes in; it holds for the rest of the process.
void keep_secrets_out_of_dumps();

// Has `action` run in the child of every fork(2) of this process, in the child's only thread,
// before fork returns there; nothing where there is no fork (Windows). `action` must be
// async-signal-safe.
void call_in_forked_child(void (*action)());

// The descriptors this process may still open: its limit (ulimit -n) less those open now;
// `plenty` where the limit is large or there is none.
std::size_t free_descriptors(std::size_t plenty);

// The cores this process may run on (taskset narrows them), not all the machine has.
std::size_t usable_cores();

// Makes a write beyond the process's file-size limit (ulimit -f) fail with EFBIG instead of
// ending the program, once for the whole process; nothing where there is no such limit.
void ignore_file_size_signal();

// The program's arguments in UTF-8, without the program's name: on Windows as the system holds
// them, in UTF-16, whatever the ANSI code page; elsewhere `argv` as given.
std::vector<std::string> program_arguments(int argc, char** argv);

// The CP936 (GBK) bytes of the UTF-8 `text`, as Windows' code page 936 has them, user-defined
// characters (the Private Use Area) included; nullopt for invalid UTF-8 or a character code page
// 936 cannot hold.
// Held in SecretBytes, as is every buffer on the way: a failure after a part was converted leaves
// no copy of it in freed memory.
std::optional<SecretBytes> code_page_936_bytes(std::string_view text);

// An unnamed file for the spool, readable and writable by this user alone, removed when closed:
// in $TMPDIR (or /tmp) on POSIX, in the user's temporary folder on Windows. 0 or the error.
int open_spool_file(int& fd);

} // namespace vaultrix

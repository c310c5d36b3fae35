#include "jobs/file_access.h"

#include "platform/errors.h"

namespace vaultrix {

std::optional<std::string> system_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(path);
}

JobOutcome output_failure(int error) {
    switch (error_kind(error)) {
    case ErrorKind::missing:
        return JobOutcome::output_folder_missing;
    case ErrorKind::not_permitted:
        return JobOutcome::output_not_writable;
    case ErrorKind::disk_full:
        return JobOutcome::disk_full;
    case ErrorKind::too_large:
        return JobOutcome::output_too_large;
    case ErrorKind::name_too_long:
        return JobOutcome::output_name_too_long;
    case ErrorKind::too_many_open_files:
        return JobOutcome::too_many_open_files;
    case ErrorKind::link_loop:
        return JobOutcome::output_link_loop;
    case ErrorKind::exists:
    case ErrorKind::unsupported:
    case ErrorKind::other:
        break;
    }
    return JobOutcome::write_failed;
}

} // namespace vaultrix

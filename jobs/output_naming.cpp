#include "jobs/output_naming.h"

#include "platform/paths.h"

#include <algorithm>

namespace vaultrix {
namespace {

// The position of the last separator of `path` past its root, npos for none.
std::size_t last_separator(std::string_view path) {
    const auto root = path_root_length(path);
    for (std::size_t i = path.size(); i > root; --i) {
        if (is_path_separator(path[i - 1])) {
            return i - 1;
        }
    }
    return root > 0 && is_path_separator(path[root - 1]) ? root - 1 : std::string_view::npos;
}

} // namespace

std::string_view source_file_name(std::string_view path) {
    const auto separator = last_separator(path);
    if (separator != std::string_view::npos) {
        return path.substr(separator + 1);
    }
    return path.substr(std::min(path_root_length(path), path.size()));
}

std::string output_file_path(JobDirection direction, std::string_view output_folder, std::string_view source_path) {
    const auto prefix = direction == JobDirection::encrypt ? encrypted_prefix : decrypted_prefix;
    const auto name = source_file_name(source_path);
    std::string path;
    path.reserve(output_folder.size() + 1 + prefix.size() + name.size());
    path.append(output_folder).append(1, preferred_separator()).append(prefix).append(name);
    return path;
}

std::string output_file_name(JobDirection direction, std::string_view name, DecryptNaming naming) {
    if (direction == JobDirection::decrypt && naming == DecryptNaming::restore && name.starts_with(encrypted_prefix)
        && name.size() > encrypted_prefix.size()) {
        return std::string(name.substr(encrypted_prefix.size()));
    }
    const auto prefix = direction == JobDirection::encrypt ? encrypted_prefix : decrypted_prefix;
    std::string named;
    named.reserve(prefix.size() + name.size());
    named.append(prefix).append(name);
    return named;
}

std::string output_file_path(
    JobDirection direction, std::string_view output_folder, std::string_view source_path, DecryptNaming naming) {
    const auto name = output_file_name(direction, source_file_name(source_path), naming);
    std::string path;
    path.reserve(output_folder.size() + 1 + name.size());
    path.append(output_folder).append(1, preferred_separator()).append(name);
    return path;
}

bool is_hidden_job_file(std::string_view name) {
    return name.starts_with(".vaultrix-") && name.ends_with(".tmp");
}

std::string_view source_folder(std::string_view path) {
    const auto separator = last_separator(path);
    if (separator != std::string_view::npos) {
        return path.substr(0, separator);
    }
    const auto root = path_root_length(path);
    return root > 0 ? path.substr(0, root) : std::string_view(".");
}

std::string_view output_folder_for(std::string_view output_folder, std::string_view source_path) {
    return output_folder.empty() ? source_folder(source_path) : output_folder;
}

} // namespace vaultrix

#include "jobs/output_naming.h"

namespace vaultrix {

std::string_view source_file_name(std::string_view path) {
    const auto separator = path.rfind(path_separator);
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string output_file_path(JobDirection direction, std::string_view output_folder, std::string_view source_path) {
    const auto prefix = direction == JobDirection::encrypt ? encrypted_prefix : decrypted_prefix;
    const auto name = source_file_name(source_path);
    std::string path;
    path.reserve(output_folder.size() + 1 + prefix.size() + name.size());
    path.append(output_folder).append(1, path_separator).append(prefix).append(name);
    return path;
}

std::string_view source_folder(std::string_view path) {
    const auto separator = path.rfind(path_separator);
    return separator == std::string_view::npos ? std::string_view(".") : path.substr(0, separator);
}

std::string_view output_folder_for(std::string_view output_folder, std::string_view source_path) {
    return output_folder.empty() ? source_folder(source_path) : output_folder;
}

} // namespace vaultrix

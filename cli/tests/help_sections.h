// What the tests read out of the command line's help text.
#pragma once

#include "cli/command_line.h"

#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace vaultrix::cli::testing {

// The exit statuses the help's "Exit status:" section lists ("  130  ended by SIGINT").
inline std::set<int> help_exit_statuses() {
    std::istringstream help { std::string(help_text()) };
    std::set<int> statuses;
    bool in_statuses = false;
    for (std::string row; std::getline(help, row);) {
        std::smatch match;
        if (row == "Exit status:") {
            in_statuses = true;
        } else if (in_statuses && std::regex_match(row, match, std::regex(R"(^  (\d+) +\S.*)"))) {
            statuses.insert(std::stoi(match[1].str()));
        } else if (in_statuses && !row.starts_with("  ")) {
            break;
        }
    }
    return statuses;
}

} // namespace vaultrix::cli::testing

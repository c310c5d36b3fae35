// vaultrix-cli: the window's encrypt and decrypt jobs from a terminal.
#include "cli/cli_run.h"

#include <iostream>
#include <string_view>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto line = vaultrix::cli::parse_command_line(arguments);
    const vaultrix::cli::Terminals terminals { ::isatty(STDOUT_FILENO) == 1, ::isatty(STDERR_FILENO) == 1 };
    return vaultrix::cli::run_command_line(line, std::cout, std::cerr, terminals);
}

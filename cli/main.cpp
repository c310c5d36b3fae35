// vaultrix-cli: the window's encrypt and decrypt jobs from a terminal.
#include "cli/cli_run.h"
#include "platform/process.h"
#include "platform/terminal.h"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

// The views in `arguments` point into the texts held by `given`, so `given` must outlive the run.
int main(int argc, char** argv) {
    vaultrix::keep_secrets_out_of_dumps();
    vaultrix::use_binary_standard_streams();
    const auto given = vaultrix::program_arguments(argc, argv);
    const std::vector<std::string_view> arguments(given.begin(), given.end());
    const auto line = vaultrix::cli::parse_command_line(arguments);
    // Each stream is asked about separately, since a shell can redirect standard output to a file
    // while standard error stays on the terminal.
    const vaultrix::cli::Terminals terminals { vaultrix::is_terminal(vaultrix::standard_output),
        vaultrix::is_terminal(vaultrix::standard_error) };
    return vaultrix::cli::run_command_line(line, std::cout, std::cerr, terminals);
}

#include "cli/command_line.h"

namespace vaultrix::cli {
namespace {

CommandLine usage_error(std::string message) {
    CommandLine line;
    line.action = CliAction::usage_error;
    line.error = std::move(message);
    return line;
}

CommandLine just(CliAction action) {
    CommandLine line;
    line.action = action;
    return line;
}

std::optional<CipherAlgorithm> algorithm_named(std::string_view name) {
    if (name == "des" || name == "DES")
        return 1;
    if (name == "rc4" || name == "RC4")
        return rc4_algorithm;
    return std::nullopt;
}

} // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
    if (arguments.empty())
        return usage_error("no command given (encrypt or decrypt)");
    for (const auto argument : arguments) {
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h")
            return just(CliAction::show_help);
        if (argument == "--version")
            return just(CliAction::show_version);
    }

    CommandLine line;
    line.action = CliAction::run_job;
    auto& job = line.job;
    if (arguments[0] == "encrypt")
        job.direction = JobDirection::encrypt;
    else if (arguments[0] == "decrypt")
        job.direction = JobDirection::decrypt;
    else
        return usage_error("unknown command '" + std::string(arguments[0]) + "' (encrypt or decrypt)");

    bool password_source_given = false;
    bool options_ended = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto argument = arguments[i];
        if (options_ended || argument.empty() || argument[0] != '-' || argument == "-") {
            job.sources.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        // An option's value follows as the next argument or after "=".
        auto name = argument;
        std::optional<std::string_view> value;
        if (const auto equals = argument.find('='); equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const bool takes_value = name == "--algorithm" || name == "--output-folder" || name == "--password-file";
        if (!takes_value && value)
            return usage_error("option " + std::string(name) + " takes no value");
        if (takes_value && !value) {
            if (i + 1 == arguments.size())
                return usage_error("option " + std::string(name) + " needs a value");
            value = arguments[++i];
        }
        const bool sets_password_source = name == "--password-stdin" || name == "--password-file";
        if (sets_password_source && password_source_given)
            return usage_error("give the password one way only (--password-stdin or --password-file)");

        if (name == "--algorithm") {
            const auto algorithm = algorithm_named(*value);
            if (!algorithm)
                return usage_error("unknown algorithm '" + std::string(*value) + "' (des or rc4)");
            job.algorithm = *algorithm;
        } else if (name == "--output-folder") {
            job.output_folder = std::string(*value);
        } else if (name == "--password-stdin") {
            job.password_source = PasswordSource::standard_input;
        } else if (name == "--password-file") {
            job.password_source = PasswordSource::file;
            job.password_file = std::string(*value);
        } else {
            return usage_error("unknown option " + std::string(name));
        }
        password_source_given = password_source_given || sets_password_source;
    }
    if (job.sources.empty())
        return usage_error("no source file given");
    return line;
}

std::string_view help_text() {
    return R"(Usage: vaultrix-cli encrypt [OPTION]... SOURCE...
       vaultrix-cli decrypt [OPTION]... SOURCE...

Encrypts or decrypts each SOURCE file with a password, by DES or RC4, in the formats
of the Vaultrix window. The output goes to the output folder under the source's name
with the prefix "加密过的" (encrypted) or "解密过的" (decrypted); an existing output
file is replaced, and nothing is written when a job fails.

Options:
  --algorithm des|rc4     the cipher (default des)
  --output-folder DIR     where the output files go (default: each source's folder)
  --password-stdin        read the password from the first line of standard input
  --password-file FILE    read the password from the first line of FILE
  --help                  show this help and exit
  --version               show the version and exit

Without --password-stdin or --password-file the password is asked for on the
terminal, without echo (twice when encrypting). It is never taken from the command
line, where other users could see it.

Exit status: 0 when every file succeeded, 1 when any failed, 2 on a usage error.
)";
}

} // namespace vaultrix::cli

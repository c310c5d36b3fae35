#include "cli/command_line.h"

#include "platform/content_type.h"
#include "platform/terminal.h"

#include <algorithm>
#include <array>
#include <charconv>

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
    if (name == "des" || name == "DES") {
        return des_algorithm;
    }
    if (name == "rc4" || name == "RC4") {
        return rc4_algorithm;
    }
    return std::nullopt;
}

struct OptionSpec {
    std::string_view long_name; // with its "--"
    char short_name; // 0: none
    bool takes_value;
};

constexpr std::array options {
    OptionSpec { "--algorithm", 0, true },
    OptionSpec { "--output-folder", 0, true },
    OptionSpec { "--output", 'o', true },
    OptionSpec { "--force", 'f', false },
    OptionSpec { "--quiet", 'q', false },
    OptionSpec { "--progress", 0, false },
    OptionSpec { "--password-stdin", 0, false },
    OptionSpec { "--password-file", 0, true },
    OptionSpec { "--no-des-check", 0, false },
    OptionSpec { "--recursive", 'r', false },
    OptionSpec { "--all", 0, false },
    OptionSpec { "--restore-names", 0, false },
    OptionSpec { "--files0-from", 0, true },
    OptionSpec { "--no-content-check", 0, false },
    OptionSpec { "--help", 'h', false },
    OptionSpec { "--version", 'V', false },
};

const OptionSpec* long_option(std::string_view name) {
    for (const auto& option : options) {
        if (option.long_name == name) {
            return &option;
        }
    }
    return nullptr;
}

const OptionSpec* short_option(char name) {
    for (const auto& option : options) {
        if (option.short_name != 0 && option.short_name == name) {
            return &option;
        }
    }
    return nullptr;
}

bool is_option(std::string_view argument) {
    return argument.size() > 1 && argument[0] == '-';
}

// The options of folder runs and lists of sources.
void apply_folder_option(std::string_view name, std::optional<std::string_view> value, CliJob& job) {
    if (name == "--recursive") {
        job.recursive = true;
    } else if (name == "--all") {
        job.all_files = true;
    } else if (name == "--restore-names") {
        job.restore_names = true;
    } else if (name == "--files0-from") {
        job.files0_from = std::string(*value);
    }
}

// What the folder options cannot be combined with.
std::optional<std::string> folder_combination_error(const CliJob& job) {
    if (job.files0_from && !job.sources.empty()) {
        return "give the sources on the command line or with --files0-from, not both";
    }
    if (job.files0_from && job.files0_from->empty()) {
        return "--files0-from needs a file name (\"-\" for standard input)";
    }
    if (job.files0_from && *job.files0_from == standard_stream
        && job.password_source == PasswordSource::standard_input) {
        return "standard input cannot be both the list of sources and the password (use --password-file)";
    }
    if (job.files0_from && job.output) {
        return "-o/--output names the output of a single source, not of a list";
    }
    if (job.recursive && job.output) {
        return "-o/--output names the output of a single file; with -r use --output-folder";
    }
    if (job.restore_names && job.direction == JobDirection::encrypt) {
        return "--restore-names is for decrypt";
    }
    if (job.recursive && std::find(job.sources.begin(), job.sources.end(), standard_stream) != job.sources.end()) {
        return "standard input (-) is no folder to walk with -r";
    }
    return std::nullopt;
}

// Applies one recognised option to `line`; returns false (with line.error set) when it cannot.
bool apply(
    const OptionSpec& option, std::optional<std::string_view> value, bool& password_source_given, CommandLine& line) {
    auto& job = line.job;
    const auto name = option.long_name;
    const bool sets_password_source = name == "--password-stdin" || name == "--password-file";
    if (sets_password_source && password_source_given) {
        line.error = "give the password one way only (--password-stdin or --password-file)";
        return false;
    }
    password_source_given = password_source_given || sets_password_source;

    if (name == "--algorithm") {
        const auto algorithm = algorithm_named(*value);
        if (!algorithm) {
            line.error = "unknown algorithm '" + std::string(*value) + "' (des or rc4)";
            return false;
        }
        job.algorithm = *algorithm;
    } else if (name == "--output-folder") {
        job.output_folder = std::string(*value);
    } else if (name == "--output") {
        job.output = std::string(*value);
    } else if (name == "--force") {
        job.force = true;
    } else if (name == "--quiet") {
        job.quiet = true;
    } else if (name == "--progress") {
        job.progress = true;
    } else if (name == "--password-stdin") {
        job.password_source = PasswordSource::standard_input;
    } else if (name == "--password-file" && *value == standard_stream) {
        job.password_source = PasswordSource::standard_input; // "-" is standard input, as for most tools
    } else if (name == "--password-file") {
        job.password_source = PasswordSource::file;
        job.password_file = std::string(*value);
    } else if (name == "--no-des-check") {
        job.des_check = false;
    } else if (name == "--no-content-check") {
        job.content_check = false;
    } else {
        apply_folder_option(name, value, job);
    }
    return true;
}

// The rules that join options and sources, once all are read.
std::optional<std::string> combination_error(const CliJob& job) {
    if (auto error = folder_combination_error(job)) {
        return error;
    }
    if (job.sources.empty() && !job.files0_from) {
        return "no source file given";
    }
    if (job.test_only && (job.output || job.output_folder || job.force)) {
        return "test writes nothing: -o/--output, --output-folder and --force do not apply";
    }
    if (job.output && job.sources.size() > 1) {
        return "-o/--output names the output of a single source";
    }
    if (job.output && job.output_folder) {
        return "give -o/--output or --output-folder, not both";
    }
    if (job.output && job.output->empty()) {
        return "-o/--output needs a file name";
    }
    std::size_t from_standard_input = 0;
    for (const auto& source : job.sources) {
        from_standard_input += source == standard_stream ? 1 : 0;
    }
    if (from_standard_input > 0 && job.sources.size() > 1) {
        return "standard input (-) can only be the one source";
    }
    if (from_standard_input > 0 && job.password_source == PasswordSource::standard_input) {
        return "standard input cannot be both the source and the password (use --password-file)";
    }
    if (from_standard_input > 0 && job.output_folder) {
        return "standard input has no name to put in the output folder; use -o/--output";
    }
    return std::nullopt;
}

// The action of an option that answers without a job: help or version.
std::optional<CliAction> answer_of(const OptionSpec& option) {
    if (option.long_name == "--help") {
        return CliAction::show_help;
    }
    if (option.long_name == "--version") {
        return CliAction::show_version;
    }
    return std::nullopt;
}

// -h/--help or -V/--version anywhere before "--" wins, as with most programs, read by the same
// rules as every option: in a cluster of short options each letter means what it means alone
// ("-fV" is -f -V), and an option's value is never read as an option ("--password-file -h"
// names the file -h), whatever options the table holds.
std::optional<CliAction> help_or_version(std::span<const std::string_view> arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto argument = arguments[i];
        if (argument == "--") {
            break;
        }
        if (!is_option(argument)) {
            continue;
        }
        if (argument.starts_with("--")) {
            const auto name = argument.substr(0, argument.find('='));
            const auto* option = long_option(name);
            if (option == nullptr) {
                continue;
            }
            if (const auto answer = answer_of(*option)) {
                return answer;
            }
            if (option->takes_value && name.size() == argument.size()) {
                ++i; // the value is the next argument
            }
            continue;
        }
        for (std::size_t k = 1; k < argument.size(); ++k) {
            const auto* option = short_option(argument[k]);
            if (option == nullptr) {
                continue;
            }
            if (const auto answer = answer_of(*option)) {
                return answer;
            }
            if (option->takes_value) {
                i += k + 1 == argument.size() ? 1 : 0; // the rest of the cluster, or the next argument
                break;
            }
        }
    }
    return std::nullopt;
}

std::optional<JobDirection> command_named(std::string_view word) {
    if (word == "encrypt") {
        return JobDirection::encrypt;
    }
    if (word == "decrypt" || word == "test") {
        return JobDirection::decrypt;
    }
    return std::nullopt;
}

// Why the first argument is no command. Options before the command are the likeliest slip
// (other tools take them there): show the call with the command moved to the front.
std::string not_a_command(std::span<const std::string_view> arguments) {
    const auto first = arguments.front();
    const auto command = std::find_if(arguments.begin(), arguments.end(),
        [](std::string_view argument) { return command_named(argument).has_value(); });
    if (!is_option(first) || command == arguments.end()) {
        return "unknown command '" + std::string(first) + "' (encrypt, decrypt or test)";
    }
    std::string reordered = "vaultrix-cli ";
    reordered += *command;
    for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
        if (argument != command) {
            reordered.append(1, ' ').append(*argument);
        }
    }
    return "options come after the command (encrypt, decrypt or test): " + reordered;
}

// Reads the options and sources after the command into `line`, one argument at a time; each
// step returns false with line.error set when the argument cannot be taken.
class OptionReader {
public:
    OptionReader(std::span<const std::string_view> arguments, CommandLine& line)
        : arguments_(arguments)
        , line_(line) { }

    bool read_all() {
        for (index_ = 1; index_ < arguments_.size(); ++index_) {
            const auto argument = arguments_[index_];
            if (options_ended_ || !is_option(argument)) {
                line_.job.sources.emplace_back(argument);
            } else if (argument == "--") {
                options_ended_ = true;
            } else if (!(argument.starts_with("--") ? read_long(argument) : read_short(argument))) {
                return false;
            }
        }
        return true;
    }

private:
    // A long option's value follows as the next argument or after "=".
    bool read_long(std::string_view argument) {
        auto name = argument;
        std::optional<std::string_view> value;
        if (const auto equals = argument.find('='); equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const auto* option = long_option(name);
        if (option == nullptr) {
            return fail("unknown option " + std::string(name));
        }
        if (!option->takes_value && value) {
            return fail("option " + std::string(name) + " takes no value");
        }
        if (option->takes_value && !value && !(value = value_after(name))) {
            return false;
        }
        return apply(*option, value, password_source_given_, line_);
    }

    // Short options may be bundled ("-qf"); one that takes a value takes the rest of the
    // argument ("-oout.bin") or, when nothing is left, the next argument.
    bool read_short(std::string_view argument) {
        for (std::size_t k = 1; k < argument.size(); ++k) {
            const auto* option = short_option(argument[k]);
            const std::string name { '-', argument[k] };
            if (option == nullptr) {
                return fail("unknown option " + name);
            }
            std::optional<std::string_view> value;
            if (option->takes_value) {
                if (k + 1 < argument.size()) {
                    value = argument.substr(k + 1);
                } else if (!(value = value_after(name))) {
                    return false;
                }
                k = argument.size();
            }
            if (!apply(*option, value, password_source_given_, line_)) {
                return false;
            }
        }
        return true;
    }

    std::optional<std::string_view> value_after(std::string_view name) {
        if (index_ + 1 == arguments_.size()) {
            fail("option " + std::string(name) + " needs a value");
            return std::nullopt;
        }
        return arguments_[++index_];
    }

    bool fail(std::string message) {
        line_.error = std::move(message);
        return false;
    }

    std::span<const std::string_view> arguments_;
    CommandLine& line_;
    std::size_t index_ = 1;
    bool options_ended_ = false;
    bool password_source_given_ = false;
};

} // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
    if (const auto action = help_or_version(arguments)) {
        return just(*action);
    }
    if (arguments.empty()) {
        return usage_error("no command given (encrypt, decrypt or test)");
    }
    const auto direction = command_named(arguments[0]);
    if (!direction) {
        return usage_error(not_a_command(arguments));
    }

    CommandLine line;
    line.action = CliAction::run_job;
    line.job.direction = *direction;
    line.job.test_only = arguments[0] == "test";
    if (!OptionReader(arguments, line).read_all()) {
        return usage_error(line.error);
    }
    if (const auto error = combination_error(line.job)) {
        return usage_error(*error);
    }
    return line;
}

std::optional<int> output_descriptor(std::string_view output) {
    if (output == standard_stream || output == "/dev/stdout") {
        return standard_output;
    }
    if (output == "/dev/stderr") {
        return standard_error;
    }
    for (const std::string_view folder : { "/dev/fd/", "/proc/self/fd/" }) {
        if (!output.starts_with(folder)) {
            continue;
        }
        const auto digits = output.substr(folder.size());
        int fd = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
        if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty() && digits.front() != '+') {
            return fd;
        }
    }
    return std::nullopt;
}

bool writes_standard_output(const CliJob& job) {
    if (job.output) {
        return output_descriptor(*job.output) == standard_output;
    }
    return job.sources.size() == 1 && job.sources.front() == standard_stream;
}

namespace {

constexpr std::string_view help_body = R"help(Usage: vaultrix-cli encrypt [OPTION]... SOURCE...
       vaultrix-cli decrypt [OPTION]... SOURCE...
       vaultrix-cli encrypt|decrypt -r [OPTION]... DIR...
       vaultrix-cli encrypt|decrypt [OPTION]... --files0-from FILE|-
       vaultrix-cli test [-r] [OPTION]... SOURCE...
       vaultrix-cli -h|--help
       vaultrix-cli -V|--version

Encrypts or decrypts each SOURCE file with a password, by DES or RC4, in the file
formats of the Vaultrix window. Each output goes to the output folder under the
source's name with the prefix "加密过的" (encrypted) or "解密过的" (decrypted).
SOURCE "-" is standard input; its output goes to standard output unless -o names a
file. A FIFO as SOURCE (a named pipe, or bash's <(...)) is read as a stream too.
A failed job into a stream leaves what was written; into a file it writes nothing,
and an existing output file is replaced only with --force. "test" decrypts each
SOURCE (with -r or --files0-from, each file decryption would take) to nowhere and
says what it holds under the password.

Options:
      --algorithm des|rc4   the cipher (default des)
      --output-folder DIR   where the output files go (default: each source's folder)
  -o, --output FILE         the output file of a single SOURCE; "-" is standard output,
                            a character device or FIFO is written into as a stream
  -f, --force               replace an existing output file
  -q, --quiet               print nothing on success (failures are still reported)
      --progress            show the progress line even while the output goes to
                            standard output (off then, as the program at the other
                            end of the pipe may be asking on the same terminal)
      --password-stdin      read the password from the first line of standard input
      --password-file FILE  read the password from the first line of FILE ("-" is
                            standard input)
      --no-des-check        with --algorithm rc4 on decrypt: decrypt even a file that
                            opens as a DES container under the password
  -r, --recursive           a SOURCE that is a folder stands for every file of its tree
                            (one job each); an output that exists is skipped and
                            counted, not refused; ends with a count line
      --all                 with -r: take every file (decrypt takes only names that
                            start with 加密过的; encrypt leaves those out)
      --restore-names       decrypt: write 加密过的x back as x rather than 解密过的加密过的x
      --files0-from FILE    read the sources from FILE ("-": standard input), each
                            name ended by a NUL byte, as find -print0 writes them
      --no-content-check    on decrypt: write the result even when it looks like
                            random data, as a wrong password gives
  -h, --help                show this help and exit
  -V, --version             show the version and exit
      --                    end of the options: every later argument is a SOURCE

Examples:
  mkdir -p ~/out && vaultrix-cli encrypt --output-folder ~/out report.doc
  vaultrix-cli decrypt -o report.doc ~/out/加密过的report.doc

Without --password-stdin or --password-file the password is asked for on the
terminal, without echo (twice when encrypting); it is never taken from the command
line. A password line ends at LF or CR LF and holds at most 4096 bytes, none of them
NUL; an empty line is the empty password, input that ends before its first byte is
an error. The password is used as its code page 936 (GBK) bytes, as the old tool
used it, so it may hold only the characters GBK has: ASCII, Chinese (Simplified and
Traditional), Japanese kana, Greek, Cyrillic, pinyin letters such as é and ü, and
full-width forms. A password with any other character (ä, ñ, ß, Korean, an emoji) is
refused with exit status 1.

Neither format can prove a password right, but the result can be judged. DES
decryption finds a wrong password by the length field (exit status 1), and a file
cut short ("the file is incomplete: it holds M of the N bytes it should"). RC4
decryption judges the first 64 KiB of its result: when libmagic names no type and
the bytes are as random as a cipher's output, it stops with "the result looks like
random data, not a file: the password is probably wrong" (exit status 1) before a
byte is written; --no-content-check writes it all the same. DES from a pipe must end
where its length field says: one byte more stops the job, an early end is
"incomplete"; into a stream, a result that looks random waits in a spool until then.
"vaultrix-cli test" prints per SOURCE: "opens with this password (DES, N bytes)",
"wrong password", "incomplete (M of N bytes)", "RC4: decrypts to PDF document, ..."
or "RC4: decrypts to random-looking data: the password is probably wrong"; its
exit status is 0 when every SOURCE looks right.

Encrypted output is never written to a terminal. DES encryption from standard input
into standard output keeps the ciphered container in an unnamed temporary file until the
input ends, as the container starts with its length; into a file it needs none.
Several sources run a few at a time; their report lines come in the order given.
A progress line shows on standard error when it is a terminal, except while the
output goes to standard output (see --progress) or with -q. The password is read,
and the terminal's echo restored, before the first byte goes to standard output, so
a program after the pipe that asks on the terminal once its input starts gets the
terminal to itself; for one that asks at once (age -p), give this program's password
by --password-file, or give that program its key another way (age -r or -R).

Folders, with a worked example each:
  vaultrix-cli encrypt -r --output-folder ~/enc ~/reports
      encrypts ~/reports/2019/q1.doc to ~/enc/2019/加密过的q1.doc, and so for every
      file of the tree: the output folder mirrors it, folders made as needed with
      the source folders' modes; the prefix goes on file names only. Without
      --output-folder each output goes beside its source. Run again after a kill
      or with new files, it does only what is not done yet.
  vaultrix-cli decrypt -r --restore-names --output-folder ~/back ~/enc
      decrypts ~/enc/2019/加密过的q1.doc back to ~/back/2019/q1.doc.
  cd ~/reports && find . -name '*.doc' -print0 |
      vaultrix-cli encrypt --password-file ~/.pw --output-folder ~/enc --files0-from -
      leaves the choice of files to find; each name's folders are repeated under
      the output folder (./2019/q1.doc to ~/enc/2019/加密过的q1.doc).
A folder run names each link (never followed), FIFO, device and socket it leaves
out in a line, and leaves out without a word the names its direction does not
take, the hidden .vaultrix-*.tmp files of interrupted jobs, and its own output
folder where that lies inside the tree. Names are taken byte for byte, GBK names
too. A folder that cannot be read is named and counts as failed; the rest goes
on. The run ends with a count line:
"12 encrypted, 3 skipped (output exists), 1 failed".

Exit status:
  0    every job succeeded
  1    a job failed, or the password or the output names were refused before any job
  2    usage error, encrypted output aimed at a terminal, or no terminal to ask on
  129  ended by SIGHUP
  130  ended by SIGINT (Ctrl-C)
  141  ended by SIGPIPE (the reader of standard output or error went away)
  143  ended by SIGTERM
On SIGHUP, SIGINT, SIGPIPE or SIGTERM the running jobs are cancelled, output files
not finished are not written (a stream keeps what was written), and the program ends
by that signal, which the shell shows as 128 + its number. A job already putting its
output in place finishes, and says so.
)help";

// A build without libmagic cannot tell noise from a file, and says so where the check is told.
constexpr std::string_view no_content_check_note = R"note(
This build has no content check (no libmagic, as in the Windows build): RC4
decryption and "vaultrix-cli test" cannot tell a wrong password's noise from a file,
so check RC4 results with the Linux build's "vaultrix-cli test" before deleting the
originals.
)note";

} // namespace

std::string_view help_text() {
    static const std::string text
        = std::string(help_body) + (judges_content() ? "" : std::string(no_content_check_note));
    return text;
}

} // namespace vaultrix::cli

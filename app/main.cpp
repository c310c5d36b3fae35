// Vaultrix: the window's program. Everything it does happens in the handlers of its windows.
#include "host/path_bytes.h"
#include "host/program_run.h"
#include "host/url_opener.h"
#include "host/web_engine_environment.h"
#include "ui/layouts.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <string>

namespace {

// The options as a desktop's file manager and a terminal use them.
struct ProgramOptions {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version { { QStringLiteral("V"), QStringLiteral("version") },
        QStringLiteral("Displays version information.") };

    ProgramOptions() {
        parser.setApplicationDescription(QStringLiteral("Encrypts a file with a password by DES or RC4, and "
                                                        "decrypts it again, in a window."));
        parser.addOption(version);
        parser.addPositionalArgument(QStringLiteral("file"),
            QStringLiteral("Fills the source box of the encrypt page, or of the decrypt page when the file's "
                           "name begins with 加密过的. A folder there runs one job per file of its tree."),
            QStringLiteral("[file...]"));
    }
};

QStringList arguments_of(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

// --help and --version answer before anything of the window exists, so they need no display:
// the exit status when one of them was given.
std::optional<int> answer_without_window(int argc, char** argv) {
    ProgramOptions options;
    (void)options.parser.parse(arguments_of(argc, argv)); // Qt's own options are checked later
    if (options.parser.isSet(options.help)) {
        // Without an application object the parser cannot name the program itself.
        const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
        std::fputs(qPrintable(options.parser.helpText().replace(QStringLiteral("<executable_name>"), program)), stdout);
        return 0;
    }
    if (options.parser.isSet(options.version)) {
        std::printf("vaultrix %s\n", VAULTRIX_VERSION);
        return 0;
    }
    return std::nullopt;
}

// The application has taken Qt's own options (-platform, -style) out of the arguments (argc and
// argv too); anything else unknown is refused with a message that says where to look (nullopt).
// Otherwise the first file's absolute path, its bytes as given, or empty for none.
std::optional<std::string> first_file_of_command_line(int argc, char** argv) {
    ProgramOptions options;
    const bool understood = options.parser.parse(QApplication::arguments());
    const QStringList files = options.parser.positionalArguments();
    if (files.size() > 1) {
        std::fprintf(stderr, "vaultrix: only the first file is used, %s; %lld more ignored\n",
            qPrintable(files.front()), static_cast<long long>(files.size() - 1));
    }
    if (!understood) {
        std::fprintf(stderr, "vaultrix: %s\nTry 'vaultrix --help' for more information.\n",
            qPrintable(options.parser.errorText()));
        return std::nullopt;
    }
    return files.isEmpty()
        ? std::string()
        : vaultrix::host::absolute_path_bytes(vaultrix::host::argument_bytes(argc, argv, files.front()));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("vaultrix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VAULTRIX_VERSION));
    if (const std::optional<int> status = answer_without_window(argc, argv)) {
        return *status;
    }

    vaultrix::host::prepare_web_engine_environment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vaultrix"));
    QApplication::setDesktopFileName(QStringLiteral(VAULTRIX_DESKTOP_ID));
    QApplication::setWindowIcon(QIcon(QString::fromUtf8(vaultrix::ui::program_icon.data())));

    vaultrix::host::run_opener_as_process();
    const std::optional<std::string> command_line_file = first_file_of_command_line(argc, argv);
    if (!command_line_file) {
        return 1;
    }
    const std::string first_file = *command_line_file;

    vaultrix::ui::ProgramState state;
    vaultrix::host::Host* program_host = nullptr;
    const vaultrix::host::ProgramHooks hooks { .start = [] {}, .end = [] {} };
    if (!first_file.empty()) {
        // Runs once the event loop has started, the main window shown.
        QTimer::singleShot(0, &app, [&] {
            if (program_host != nullptr) {
                vaultrix::ui::open_command_line_file(*program_host, first_file);
            }
        });
    }
    return vaultrix::host::run_program(
        hooks,
        [&](vaultrix::host::Host& host) {
            program_host = &host;
            return vaultrix::ui::program_layouts(host, state);
        },
        vaultrix::ui::main_window_name);
}

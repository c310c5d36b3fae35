// Vaultrix: the window's program. Everything it does happens in the handlers of its windows.
#include "host/program_run.h"
#include "ui/layouts.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QIcon>

#include <unistd.h>

int main(int argc, char** argv) {
    // The web engine's sandbox cannot run as root; any other user keeps it.
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vaultrix"));
    QApplication::setApplicationVersion(QStringLiteral(VAULTRIX_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("vaultrix"));
    QApplication::setWindowIcon(QIcon(QString::fromUtf8(vaultrix::ui::program_icon.data())));

    vaultrix::ui::ProgramState state;
    const vaultrix::host::ProgramHooks hooks { .start = [] {}, .end = [] {} };
    return vaultrix::host::run_program(
        hooks, [&state](vaultrix::host::Host& host) { return vaultrix::ui::program_layouts(host, state); },
        vaultrix::ui::main_window_name);
}

// Takes pictures of the program's windows for a look by eye: the main window in each interface
// language and on each page, and the About window. Run it under a display (xvfb-run -a):
//   cmake --build <build> --target window_screenshots && xvfb-run -a <build>/app/window_screenshots DIR
#include "host/qt_host.h"
#include "ui/languages.h"
#include "ui/layouts.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

bool save_screen(const QDir& folder, const QString& name) {
    QTest::qWait(300);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    return shot.save(folder.filePath(name + QStringLiteral(".png")));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QString::fromUtf8(vaultrix::ui::program_icon.data())));
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    vaultrix::host::QtHost host;
    vaultrix::ui::ProgramState state;
    for (vaultrix::host::WindowLayout& layout : vaultrix::ui::program_layouts(host, state)) {
        host.add_layout(std::move(layout));
    }
    const std::unique_ptr<QWidget> window = host.build_window(vaultrix::ui::main_window_name);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        return 1;
    }
    bool saved = true;
    const char* const names[] = { "zh_CN", "zh_TW", "en" };
    for (int step = 0; step < vaultrix::ui::language_count; ++step) {
        const QString language = QString::fromLatin1(names[state.language_index]);
        vaultrix::ui::show_tab_page(host, 0);
        saved = save_screen(folder, QStringLiteral("main_%1_encrypt").arg(language)) && saved;
        vaultrix::ui::show_tab_page(host, 1);
        saved = save_screen(folder, QStringLiteral("main_%1_decrypt").arg(language)) && saved;
        vaultrix::ui::show_tab_page(host, 0);
        // The program menu, open, with its shortcuts beside the captions.
        if (auto* bar = window->findChild<QMenuBar*>()) {
            QMenu* menu = bar->actions().front()->menu();
            menu->popup(window->mapToGlobal(QPoint(0, bar->height())));
            saved = save_screen(folder, QStringLiteral("menu_%1").arg(language)) && saved;
            menu->hide();
        }
        vaultrix::ui::switch_language(host, state);
    }
    QTimer::singleShot(0, [&] {
        saved = save_screen(folder, QStringLiteral("about")) && saved;
        if (QWidget* about = host.window(vaultrix::ui::about_window_name)) {
            about->close();
        }
    });
    host.show_window_modal(vaultrix::ui::about_window_name);
    if (!saved) {
        std::fprintf(stderr, "window_screenshots: cannot write into %s\n", qPrintable(folder.absolutePath()));
        return 1;
    }
    return 0;
}

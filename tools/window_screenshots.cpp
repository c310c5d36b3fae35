// Takes pictures of the program's windows for a look by eye: the main window in each interface
// language and on each page, the progress window of a long job over it (an 8 GiB sparse file in
// a temporary folder, encrypted by RC4 and cancelled) and in its cancelling and writing-to-disk
// stages, the refusal of RC4 for a DES file, the first message box of a job, the Open dialog (in the language of the
// locale, as the program loads Qt's own translations), and the About window. Run it under a display (xvfb-run -a), with
// LANG and QT_SCALE_FACTOR as wanted:
//   cmake --build <build> --target window_screenshots && xvfb-run -a <build>/app/window_screenshots DIR
#include "cipher/password_cipher.h"
#include "host/qt_host.h"
#include "host/qt_text.h"
#include "host/qt_translations.h"
#include "host/web_engine_environment.h"
#include "jobs/job_progress.h"
#include "jobs/password_bytes.h"
#include "ui/languages.h"
#include "ui/layouts.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

using vaultrix::host::to_qt;

namespace {

bool save_screen(const QDir& folder, const QString& name) {
    QTest::qWait(300);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    return shot.save(folder.filePath(name + QStringLiteral(".png")));
}

QWidget* progress_window() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("progress_window") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Starts an RC4 job on a large sparse file with the Encrypt button, answers its messages, saves
// the screen once the progress window has shown for a second, then cancels the job.
bool save_long_job(vaultrix::host::QtHost& host, QWidget& window, const QDir& folder, const QString& name) {
    namespace ui = vaultrix::ui;
    QTemporaryDir work;
    QFile source(work.filePath(QStringLiteral("视频.mp4")));
    if (!work.isValid() || !source.open(QIODevice::WriteOnly) || !source.resize(qint64 { 8 } << 30)) {
        return false;
    }
    source.close();
    const auto write_box = [&host](std::string_view box, const QString& text) {
        host.write_property(ui::main_control(box), vaultrix::host::Property::text, text.toStdString());
    };
    write_box(ui::name::encrypt_source_box, source.fileName());
    write_box(ui::name::encrypt_output_box, work.path());
    write_box(ui::name::encrypt_password_box, QStringLiteral("password"));
    write_box(ui::name::encrypt_confirm_box, QStringLiteral("password"));
    window.findChild<QRadioButton*>(to_qt(ui::name::encrypt_rc4_radio))->click();

    bool saved = false;
    bool cancelled = false;
    int shown_ticks = 0;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->button(QMessageBox::Ok)->click();
            return;
        }
        QWidget* progress = progress_window();
        if (progress == nullptr || cancelled || ++shown_ticks < 50) {
            return;
        }
        hand.stop();
        saved = save_screen(folder, name);
        progress->findChild<QPushButton*>(QStringLiteral("progress_cancel"))->click();
        cancelled = true;
        hand.start(20);
    });
    hand.start(20);
    window.findChild<QPushButton*>(to_qt(ui::name::encrypt_button))->click();
    ui::clear_page_boxes(host,
        { ui::name::encrypt_source_box, ui::name::encrypt_output_box, ui::name::encrypt_password_box,
            ui::name::encrypt_confirm_box });
    window.findChild<QRadioButton*>(to_qt(ui::name::encrypt_des_radio))->click();
    return saved;
}

// Decrypts a DES file with RC4 chosen on the decrypt page and saves the screen while the
// refusal shows ("解密数据失败！" and, in the interface language, to choose DES).
bool save_refused_rc4(vaultrix::host::QtHost& host, QWidget& window, const QDir& folder, const QString& name) {
    namespace ui = vaultrix::ui;
    QTemporaryDir work;
    const auto key = vaultrix::password_bytes("password");
    const vaultrix::Bytes plain { 'r', 'e', 'p', 'o', 'r', 't' };
    const vaultrix::Bytes sealed = vaultrix::encrypt_data(plain, *key, vaultrix::des_algorithm);
    QFile source(work.filePath(QStringLiteral("加密过的报告.txt")));
    if (!work.isValid() || !source.open(QIODevice::WriteOnly)
        || source.write(reinterpret_cast<const char*>(sealed.data()), static_cast<qint64>(sealed.size()))
            != static_cast<qint64>(sealed.size())) {
        return false;
    }
    source.close();
    ui::show_tab_page(host, 1);
    const auto write_box = [&host](std::string_view box, const QString& text) {
        host.write_property(ui::main_control(box), vaultrix::host::Property::text, text.toStdString());
    };
    write_box(ui::name::decrypt_source_box, source.fileName());
    write_box(ui::name::decrypt_output_box, work.path());
    write_box(ui::name::decrypt_password_box, QStringLiteral("password"));
    window.findChild<QRadioButton*>(to_qt(ui::name::decrypt_rc4_radio))->click();
    bool saved = false;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        if (box->text().contains(QLatin1Char('\n')) && !saved) {
            saved = save_screen(folder, name);
        }
        box->button(QMessageBox::Ok)->click();
    });
    hand.start(50);
    window.findChild<QPushButton*>(to_qt(ui::name::decrypt_button))->click();
    ui::clear_page_boxes(
        host, { ui::name::decrypt_source_box, ui::name::decrypt_output_box, ui::name::decrypt_password_box });
    window.findChild<QRadioButton*>(to_qt(ui::name::decrypt_des_radio))->click();
    ui::show_tab_page(host, 0);
    return saved;
}

// Clicks `button` of the main window and saves the screen once the modal window it opens
// shows, then closes that window (and any message box after it) as a user would.
bool save_modal(QWidget& window, std::string_view button, const QDir& folder, const QString& name) {
    bool saved = false;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        if (!saved) {
            saved = save_screen(folder, name);
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->button(QMessageBox::Ok)->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        }
    });
    hand.start(50);
    window.findChild<QPushButton*>(to_qt(button))->click();
    return saved;
}

// The progress window held in its two other stages, for a look at their texts: a job that counts
// through half of 6 GiB and is cancelled with the window's button, the window saying so while
// the job "undoes its work"; and one whose output goes to the disk. Each waits in that stage
// until the screen is saved.
bool save_progress_stages(vaultrix::host::QtHost& host, const vaultrix::host::ProgressTexts& texts, const QDir& folder,
    const QString& language) {
    using vaultrix::JobStage;
    constexpr std::uint64_t total = std::uint64_t { 6 } << 30;
    bool saved = true;
    for (const bool syncing : { false, true }) {
        vaultrix::JobProgress progress;
        std::atomic<bool> release { false };
        int shown_ticks = 0;
        QTimer hand;
        QObject::connect(&hand, &QTimer::timeout, [&] {
            QWidget* window = progress_window();
            if (window == nullptr) {
                return;
            }
            ++shown_ticks;
            if (!syncing && shown_ticks == 40) {
                window->findChild<QPushButton*>(QStringLiteral("progress_cancel"))->click();
            }
            if (shown_ticks == 60) {
                hand.stop();
                saved = save_screen(
                            folder, QStringLiteral("progress_%1_%2").arg(language, syncing ? "syncing" : "cancelling"))
                    && saved;
                release = true;
            }
        });
        hand.start(20);
        host.run_with_progress(progress, texts, [&] {
            progress.begin(JobStage::transforming, total);
            const std::uint64_t step = syncing ? total / 40 : total / 200;
            for (std::uint64_t done = 0; done < total && !progress.cancel_requested() && !release; done += step) {
                progress.advance(step);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (syncing) {
                progress.enter(JobStage::syncing);
            }
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    return saved;
}

// The main window's two pages, its program menu, a long job, the refused RC4 job and the progress
// window's stages, in the language in force.
bool save_language(
    vaultrix::host::QtHost& host, QWidget& window, const vaultrix::ui::ProgramState& state, const QDir& folder) {
    const char* const names[] = { "zh_CN", "zh_TW", "en" };
    const QString language = QString::fromLatin1(names[state.language_index]);
    vaultrix::ui::show_tab_page(host, 0);
    bool saved = save_screen(folder, QStringLiteral("main_%1_encrypt").arg(language));
    vaultrix::ui::show_tab_page(host, 1);
    saved = save_screen(folder, QStringLiteral("main_%1_decrypt").arg(language)) && saved;
    vaultrix::ui::show_tab_page(host, 0);
    // The program menu, open, with its shortcuts beside the captions.
    if (auto* bar = window.findChild<QMenuBar*>()) {
        QMenu* menu = bar->actions().front()->menu();
        menu->popup(window.mapToGlobal(QPoint(0, bar->height())));
        saved = save_screen(folder, QStringLiteral("menu_%1").arg(language)) && saved;
        menu->hide();
    }
    saved = save_long_job(host, window, folder, QStringLiteral("progress_%1").arg(language)) && saved;
    saved = save_refused_rc4(host, window, folder, QStringLiteral("refused_rc4_%1").arg(language)) && saved;
    return save_progress_stages(host, vaultrix::ui::progress_texts_for(state).encrypt, folder, language) && saved;
}

} // namespace

int main(int argc, char** argv) {
    vaultrix::host::prepare_web_engine_environment(); // as the window program does, root included
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QString::fromUtf8(vaultrix::ui::program_icon.data())));
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "window_screenshots: cannot make the folder %s\n", qPrintable(folder.absolutePath()));
        return 1;
    }

    vaultrix::host::install_qt_translations(QLocale::system());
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
    for (int step = 0; step < vaultrix::ui::language_count; ++step) {
        saved = save_language(host, *window, state, folder) && saved;
        if (step == 0) {
            // Both boxes empty: the job starts ("加密开始！") and finds no source file.
            saved = save_modal(*window, vaultrix::ui::name::encrypt_button, folder, QStringLiteral("message_box"))
                && saved;
            saved = save_modal(*window, vaultrix::ui::name::encrypt_open_button, folder, QStringLiteral("open_dialog"))
                && saved;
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

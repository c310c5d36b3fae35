// What the window tests share: the real windows on a QtHost, a hand that answers the modal
// dialogs as they appear, and the desktop's browser intercepted.
#pragma once

#include "host/qt_host.h"
#include "test_support/desktop_recorder.h"
#include "test_support/modal_answerer.h"
#include "ui/layouts.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <string_view>

namespace vaultrix::ui::testing {

// A control's or window's name as Qt holds it.
inline QString qt(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// The main window of the program on its own host, shown and exposed.
struct ProgramUnderTest {
    host::QtHost host;
    ProgramState state;
    std::unique_ptr<QWidget> window;

    ProgramUnderTest() {
        for (host::WindowLayout& layout : program_layouts(host, state)) {
            host.add_layout(std::move(layout));
        }
        window = host.build_window(main_window_name);
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowExposed(window.get());
    }

    template <typename Widget = QWidget> Widget* control(std::string_view name) const {
        return window->findChild<Widget*>(qt(name));
    }
};

// The shared answerer of modal dialogs and the desktop's stand-in, under the names these tests use.
using test_support::ModalAnswerer;
using test_support::press_ok;
using BrowserCatcher = test_support::DesktopRecorder;

} // namespace vaultrix::ui::testing

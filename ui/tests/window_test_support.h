// What the window tests share: the real windows on a QtHost, and a hand that answers the
// modal dialogs as they appear.
#pragma once

#include "host/qt_host.h"
#include "ui/layouts.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDesktopServices>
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

// Answers every modal widget that appears with `answer`, until destroyed; the widgets it met
// are counted, and the texts of the message boxes kept in order.
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> answer)
        : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // Boxes often reuse the address of the one before, so each is marked once met.
            if (modal == nullptr || modal->property("answered_by_test").toBool()) {
                return;
            }
            modal->setProperty("answered_by_test", true);
            ++answered;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                messages.push_back(box->text());
            }
            answer_(modal);
            // A failed check inside the answer leaves the dialog open: close it, so that the
            // test goes on to report the failure instead of waiting for ever.
            if (QTest::currentTestFailed()) {
                while (QWidget* open = QApplication::activeModalWidget()) {
                    open->close();
                    QApplication::processEvents();
                }
            }
        });
        timer_.start(10);
    }

    int answered = 0;
    QStringList messages;

private:
    std::function<void(QWidget*)> answer_;
    QTimer timer_;
};

// Clicks OK in every message box.
inline void press_ok(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        box->button(QMessageBox::Ok)->click();
    }
}

// Catches the addresses handed to the desktop's web browser while it lives.
class BrowserCatcher : public QObject {
    Q_OBJECT
public:
    BrowserCatcher() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~BrowserCatcher() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QStringList opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url.toString(QUrl::FullyEncoded)); }
};

} // namespace vaultrix::ui::testing

#include "host/web_view.h"

#include "host/handler_gate.h"
#include "host/url_opener.h"
#include "host/web_engine_library.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace vaultrix::host {
namespace {

EngineViewServices program_services() {
    return {
        .handlers_held = [] { return handlers_held(); },
        .run_when_handlers_free
        = [](QObject* context, std::function<void()> action) { run_when_handlers_free(context, std::move(action)); },
        .open_in_browser = [](std::string_view address) { (void)open_in_browser(address); },
    };
}

// The window, drawn without GL until the browser comes, is made anew with a GL surface for it (at
// once or when the engine adds its drawing widget), and its old native window takes the keyboard
// focus with it. Watching the window for that, this gives the new one the focus back once it is
// exposed, and then goes: unless another window of the program is active (one shown meanwhile),
// it asks for the window to be activated again, as Qt does for a window just shown (the old one
// may have gone before its own activation came), and gives the focus to the control that had it;
// a window where nothing had the focus is left as it is.
class FocusKeeper final : public QObject {
public:
    explicit FocusKeeper(QWidget& window)
        : QObject(&window)
        , window_(window)
        , activate_(QApplication::activeWindow() == nullptr || QApplication::activeWindow() == &window)
        , focused_(window.focusWidget()) {
        window.installEventFilter(this);
        // A window that is not made anew (one already drawn with GL) gives nothing to watch for.
        constexpr int watch_ms = 10000;
        QTimer::singleShot(watch_ms, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && new_window_ == nullptr && event->type() == QEvent::WinIdChange
            && window_.windowHandle() != nullptr) {
            focused_ = window_.focusWidget();
            new_window_ = window_.windowHandle();
            new_window_->installEventFilter(this);
        } else if (watched == new_window_ && event->type() == QEvent::Expose && new_window_->isExposed()) {
            new_window_->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { give_focus_back(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void give_focus_back() {
        deleteLater();
        if (focused_ == nullptr || !focused_->isVisible()) {
            return; // nothing had the focus: nothing to give back
        }
        const QWidget* active = QApplication::activeWindow();
        if (activate_ && (active == nullptr || active == &window_)) {
            window_.activateWindow();
        }
        if (window_.focusWidget() != focused_) {
            focused_->setFocus(Qt::OtherFocusReason);
        }
    }

    QWidget& window_;
    const bool activate_; // no other window of the program was active when the browser came
    QPointer<QWidget> focused_;
    QPointer<QWindow> new_window_;
};

} // namespace

WebView::WebView(const WebViewSettings& settings, QWidget* parent)
    : QWidget(parent)
    , settings_(settings) {
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    setCursor(Qt::ArrowCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
}

WebView::~WebView() = default;

void WebView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tell_shown_width();
    if (!creation_tried_ && !creation_posted_) {
        creation_posted_ = true;
        // Once the window is on the screen and drawn: its expose event has come, and a turn of the
        // event loop has passed.
        QTimer::singleShot(0, this, [this] { create_browser_once_exposed(); });
    }
}

void WebView::create_browser_once_exposed() {
    QWindow* shown = window()->windowHandle();
    if (shown == nullptr || shown->isExposed()) {
        QTimer::singleShot(0, this, &WebView::create_browser);
    } else {
        waiting_for_expose_ = true;
        shown->installEventFilter(this);
    }
}

bool WebView::eventFilter(QObject* watched, QEvent* event) {
    if (waiting_for_expose_ && event->type() == QEvent::Expose && watched == window()->windowHandle()
        && window()->windowHandle()->isExposed()) {
        waiting_for_expose_ = false;
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, &WebView::create_browser);
    }
    return QWidget::eventFilter(watched, event);
}

void WebView::create_browser() {
    if (std::exchange(creation_tried_, true)) {
        return;
    }
    if (waiting_for_expose_) {
        waiting_for_expose_ = false;
        if (QWindow* shown = window()->windowHandle()) {
            shown->removeEventFilter(this);
        }
    }
    const MakeEngineView make = engine_view_maker();
    if (make == nullptr) {
        return;
    }
    new FocusKeeper(*window());
    engine_ = make(settings_, program_services(), this);
    layout()->addWidget(engine_->browser_widget());
    setFocusProxy(engine_->browser_widget());
    engine_->set_before_navigate(before_navigate_);
    tell_shown_width();
}

// The keyboard focus reaching the view before its browser: the browser comes now and takes it.
void WebView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (!creation_tried_) {
        create_browser();
        if (engine_ != nullptr) {
            engine_->browser_widget()->setFocus();
        }
    }
}

QWebEngineView* WebView::browser() {
    create_browser();
    return engine_ != nullptr ? engine_->browser() : nullptr;
}

void WebView::set_before_navigate(std::function<void()> handler) {
    before_navigate_ = std::move(handler);
    if (engine_ != nullptr) {
        engine_->set_before_navigate(before_navigate_);
    }
}

std::string WebView::address() {
    create_browser();
    return engine_ != nullptr ? engine_->address() : settings_.address;
}

void WebView::set_address(std::string_view address) {
    create_browser();
    if (engine_ != nullptr) {
        engine_->set_address(address);
    } else {
        settings_.address = address;
    }
}

void WebView::tell_focused_element_again() {
    if (engine_ != nullptr) {
        engine_->tell_focused_element_again();
    }
}

int WebView::shown_width() const {
    QWidget* parent = parentWidget();
    return parent == nullptr ? width() : std::clamp(parent->width() - x(), 0, width());
}

void WebView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tell_shown_width();
}

void WebView::tell_shown_width() {
    if (engine_ != nullptr) {
        engine_->set_shown_width(shown_width());
    }
}

} // namespace vaultrix::host

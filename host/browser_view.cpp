// The engine half of the web view (host/web_engine_view.h), on Qt WebEngine.
#include "host/web_engine_view.h"

#include "host/web_address.h"

#include <QApplication>
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPalette>
#include <QTimer>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vaultrix::host {
namespace {

std::string encoded(const QUrl& url) {
    return url.toEncoded(QUrl::FullyEncoded).toStdString();
}

QUrl parse(std::string_view address) {
    return QUrl::fromEncoded(QByteArray(address.data(), static_cast<qsizetype>(address.size())), QUrl::TolerantMode);
}

// Documents that never leave the engine: the empty page and inline frame contents.
bool is_inert_document(const QUrl& url) {
    return url.scheme() == QLatin1String("about") || url.scheme() == QLatin1String("data");
}

bool may_load_in_page(const QUrl& url) {
    return is_web_address(encoded(url)) || url.scheme() == QLatin1String("about");
}

} // namespace

// The page behind the view. Navigations of the page itself raise the view's before-navigate
// event, as far as WebView::set_before_navigate (host/web_view.h) says. Navigations of frames inside the page do
// not: the event's handler answers every address but the ad page's by loading the whole page
// again, and a frame that loads its own address would then start that cycle again on every
// load, without end. Frames therefore load their web content (http, https) and inert documents
// (about:, data:) quietly inside the page, and are refused anything else. A plain link clicked
// inside a frame thus opens in that frame; links that leave the frame (target="_top",
// "_blank") reach the event or the opener.
// Adds to the document a style rule that outlines the element with the keyboard focus.
constexpr const char* focus_ring_script = R"(
(function () {
    var style = document.createElement('style');
    style.id = 'vaultrix-focus-ring';
    style.textContent = ':focus { outline: 2px solid #1a5fb4 !important; outline-offset: 1px !important; }';
    (document.head || document.documentElement).appendChild(style);
})();
)";

// Keeps the element with the keyboard focus inside the part of the view the window shows: the
// panel is wider than the window (its layout's 700 pixels in a window about 600 wide), and a link
// Tab reaches beyond the window's edge would take the focus out of sight. The page is shifted
// left as far as needed (a transform of its root, which moves what a click meets too) and back
// again for an element on the left. The shown width is set by the view (keep_focus_in_view).
constexpr const char* focus_in_view_script = R"(
(function (shown) {
    if (window.vaultrixFocusInView) {
        window.vaultrixFocusInView.shown = shown;
        window.vaultrixFocusInView.place();
        return;
    }
    var keeper = { shown: shown, shift: 0 };
    keeper.place = function () {
        var root = document.documentElement;
        var element = document.activeElement;
        if (!root || !element || element === document.body || element === root) {
            return;
        }
        var box = element.getBoundingClientRect();
        var left = box.left + keeper.shift, right = box.right + keeper.shift; // where it stands unshifted
        var shift = keeper.shift;
        if (right - shift > keeper.shown) {
            shift = right - keeper.shown + 4; // its outline too
        }
        if (left - shift < 0) {
            shift = Math.max(0, left - 4);
        }
        if (shift !== keeper.shift) {
            keeper.shift = shift;
            root.style.setProperty('transform', shift ? 'translateX(' + (-shift) + 'px)' : '', 'important');
        }
    };
    window.vaultrixFocusInView = keeper;
    document.addEventListener('focusin', keeper.place, true);
    keeper.place();
})(%1);
)";

class WebPage;

// The engine's browser, its page and the navigation rules of WebView::set_before_navigate.
class BrowserView final : public EngineView {
public:
    BrowserView(const WebViewSettings& settings, const EngineViewServices& services, QWidget* view);
    ~BrowserView() override;

    void set_before_navigate(std::function<void()> handler) override;
    std::string address() override;
    void set_address(std::string_view address) override;
    void tell_focused_element_again() override;
    QWebEngineView* browser() override;
    QWidget* browser_widget() override;
    void set_shown_width(int width) override;

    // Raises the before-navigate event for `address`; true when the handler wrote the
    // address while it ran.
    bool raise_before_navigate(const std::string& address);
    // True once for the user's last click or key in the view, when it came moments ago.
    bool take_user_gesture();
    // Shows the quiet page in place of `failed`, the address that could not be loaded; the view
    // takes no keyboard focus until its address is written again.
    void show_quiet_page(const QUrl& failed);

protected:
    // Notes the user's clicks and keys in the engine's widgets.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the view (the engine inside) is a tab stop and takes the focus.
    void take_focus(bool takes);

    const EngineViewServices services_;
    QWidget& view_;
    QWebEngineView* browser_ = nullptr;
    WebPage* page_ = nullptr;
    std::function<void()> before_navigate_;
    std::vector<std::string> announced_; // addresses of the navigations being announced
    unsigned writes_ = 0; // address writes so far, to tell one inside the event
    QElapsedTimer user_gesture_; // since the user's last click or key in the view; invalid once used
    std::string quiet_page_stands_for_; // the address that failed while the quiet page is shown
    int kept_in_view_width_ = -1; // the shown width the page was last told
};

class WebPage final : public QWebEnginePage {
public:
    WebPage(BrowserView& view, const EngineViewServices& services, bool silent, QObject* parent)
        : QWebEnginePage(QWebEngineProfile::defaultProfile(), parent)
        , view_(view)
        , services_(services)
        , silent_(silent) {
        // Without this the engine hands addresses of schemes it does not know (mailto:,
        // custom protocols) to the desktop itself, past the program's own opener.
        settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        // A failed load shows the view's quiet page, not the engine's error page.
        settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        setBackgroundColor(Qt::white);
        show_keyboard_focus();
        // Left alone, the engine drops a link with target="_blank" without a trace: the view
        // has no windows to give it. Its address goes to the opener instead, and the request
        // stays unanswered, so no window is made.
        connect(this, &QWebEnginePage::newWindowRequested, this, &WebPage::hand_on_new_window);
        connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& loading) {
            if (loading.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
                view_.show_quiet_page(loading.url());
            }
        });
    }

    // A link (or anything else) of the page that has the keyboard focus shows it, whatever the
    // page's own style says: Tab moves through the ad page's links, and the user must see where.
    void show_keyboard_focus() {
        QWebEngineScript focus_ring;
        focus_ring.setName(QStringLiteral("vaultrix-focus-ring"));
        focus_ring.setInjectionPoint(QWebEngineScript::DocumentReady);
        focus_ring.setWorldId(QWebEngineScript::ApplicationWorld);
        focus_ring.setRunsOnSubFrames(true);
        focus_ring.setSourceCode(QString::fromLatin1(focus_ring_script));
        scripts().insert(focus_ring);
    }

    // The focused element kept within the first `shown` pixels of the view, in this document
    // and the ones after it.
    void keep_focus_in_view(int shown) {
        const double css_pixels = shown / std::max(zoomFactor(), 0.1);
        const QString source = QString::fromLatin1(focus_in_view_script).arg(css_pixels);
        QWebEngineScript keeper;
        keeper.setName(QStringLiteral("vaultrix-focus-in-view"));
        keeper.setInjectionPoint(QWebEngineScript::DocumentReady);
        keeper.setWorldId(QWebEngineScript::ApplicationWorld);
        keeper.setRunsOnSubFrames(false);
        keeper.setSourceCode(source);
        for (const QWebEngineScript& old : scripts().find(keeper.name())) {
            scripts().remove(old);
        }
        scripts().insert(keeper);
        runJavaScript(source, QWebEngineScript::ApplicationWorld);
    }

    // Shows `html` as a document of the view's own, without the before-navigate event.
    void show_own_document(const QString& html) {
        own_document_pending_ = true;
        setHtml(html);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override {
        if (!is_main_frame) {
            return is_web_address(encoded(url)) || is_inert_document(url);
        }
        if (own_document_pending_ && url.scheme() == QLatin1String("data")) {
            own_document_pending_ = false;
            return true;
        }
        if (announced_after_job_ && url == *announced_after_job_) {
            announced_after_job_.reset();
            documents_when_accepted_ = committed_documents();
            return true;
        }
        // A server redirect belongs to the navigation under way: no document has come since
        // that one was let through. (The engine calls a page's own move during its load a
        // redirect too; that one comes after its document.)
        if (type == NavigationTypeRedirect && committed_documents() == documents_when_accepted_) {
            return may_load_in_page(url);
        }
        // A navigation the handler replaced by writing the address gives way to the new one.
        // Nothing but web pages and the empty page goes on, so that the engine never hands an
        // address of another scheme to the desktop itself.
        const bool accepted = accept_page_navigation(url, type);
        if (accepted) {
            documents_when_accepted_ = committed_documents();
        }
        return accepted;
    }

    void javaScriptAlert(const QUrl& origin, const QString& message) override {
        if (!silent_) {
            QWebEnginePage::javaScriptAlert(origin, message);
        }
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override {
        return !silent_ && QWebEnginePage::javaScriptConfirm(origin, message);
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& value, QString* result) override {
        return !silent_ && QWebEnginePage::javaScriptPrompt(origin, message, value, result);
    }

private:
    // What tells one committed document from the next: the history's length and place, and
    // the time the current entry was last committed (a reload of the same address keeps the
    // first two).
    struct Documents {
        int count = -1;
        int current = -1;
        QDateTime committed;
        bool operator==(const Documents&) const = default;
    };

    Documents committed_documents() const {
        QWebEngineHistory* entries = history();
        return { entries->count(), entries->currentItemIndex(), entries->currentItem().lastVisited() };
    }

    bool accept_page_navigation(const QUrl& url, NavigationType type) {
        // The program's writes of the address are the only navigations the engine calls typed.
        const bool started = type == NavigationTypeTyped || view_.take_user_gesture();
        // Nobody started it: a script, a refresh, a page moving itself on.
        if (!started && url == this->url()) {
            return may_load_in_page(url); // a refresh of the page shown keeps the view where it is
        }
        if (!started && unprompted_handed_on_) {
            return false;
        }
        if (services_.handlers_held()) {
            hold_until_the_job_ends({ url, started });
            return false;
        }
        return announce({ url, started });
    }

    struct Navigation {
        QUrl url;
        bool started; // by the program or the user, not by the page itself
    };

    // Raises the before-navigate event; true when the navigation may go on.
    bool announce(const Navigation& navigation) {
        const bool replaced = view_.raise_before_navigate(encoded(navigation.url));
        if (!navigation.started) {
            unprompted_handed_on_ = replaced;
        }
        return !replaced && may_load_in_page(navigation.url);
    }

    // During a job the event waits, and the engine drops the navigation; once the job has ended
    // the last one held is announced as if it came then, and loaded when the handler lets it.
    void hold_until_the_job_ends(Navigation navigation) {
        if (!held_) {
            services_.run_when_handlers_free(this, [this] { announce_held(); });
        }
        held_ = std::move(navigation);
    }

    void announce_held() {
        const auto navigation = std::exchange(held_, std::nullopt);
        if (!navigation || (!navigation->started && (navigation->url == url() || unprompted_handed_on_))) {
            return;
        }
        if (announce(*navigation)) {
            announced_after_job_ = navigation->url;
            load(navigation->url);
        }
    }

    void hand_on_new_window(QWebEngineNewWindowRequest& request) {
        const std::string address = encoded(request.requestedUrl());
        if (!request.isUserInitiated()) {
            if (unprompted_handed_on_ || !is_web_address(address)) {
                return;
            }
            unprompted_handed_on_ = true;
        }
        services_.open_in_browser(address);
    }

    BrowserView& view_;
    const EngineViewServices& services_; // the view's, which outlives its page
    bool silent_;
    bool own_document_pending_ = false;
    bool unprompted_handed_on_ = false; // a navigation or window nobody started went to the browser
    std::optional<Navigation> held_; // the last navigation a job held
    std::optional<QUrl> announced_after_job_; // a held navigation the handler let go on, being loaded
    Documents documents_when_accepted_;
};

BrowserView::BrowserView(const WebViewSettings& settings, const EngineViewServices& services, QWidget* view)
    : EngineView(view)
    , services_(services)
    , view_(*view) {
    browser_ = new QWebEngineView(view);
    page_ = new WebPage(*this, services_, settings.silent, browser_);
    browser_->setPage(page_);
    page_->setZoomFactor(zoom_factor_for_text_size(settings.text_size));
    qApp->installEventFilter(this);
    if (!settings.address.empty()) {
        set_address(settings.address);
    }
}

// The browser and its page go first: the page may still report to this view while it goes.
BrowserView::~BrowserView() {
    delete browser_;
}

QWebEngineView* BrowserView::browser() {
    return browser_;
}

QWidget* BrowserView::browser_widget() {
    return browser_;
}

void BrowserView::set_before_navigate(std::function<void()> handler) {
    before_navigate_ = std::move(handler);
}

std::string BrowserView::address() {
    if (!announced_.empty()) {
        return announced_.back();
    }
    if (!quiet_page_stands_for_.empty() && page_->url().scheme() == QLatin1String("data")) {
        return quiet_page_stands_for_;
    }
    return encoded(page_->url());
}

void BrowserView::set_address(std::string_view address) {
    ++writes_;
    take_focus(true);
    page_->load(parse(address));
}

void BrowserView::tell_focused_element_again() {
    // After the engine's own focus events for the entry have come.
    constexpr int settle_ms = 300;
    QTimer::singleShot(settle_ms, this, [this] {
        if (!browser_->hasFocus()) {
            return;
        }
        // Focused again, the element is told focused again; a page's own handlers see it too.
        page_->runJavaScript(QStringLiteral("(function () { var e = document.activeElement;"
                                            " if (e && e !== document.body && e !== document.documentElement) {"
                                            " e.blur(); e.focus(); } })();"),
            QWebEngineScript::ApplicationWorld);
    });
}

void BrowserView::set_shown_width(int width) {
    if (width != kept_in_view_width_) {
        kept_in_view_width_ = width;
        page_->keep_focus_in_view(kept_in_view_width_);
    }
}

void BrowserView::take_focus(bool takes) {
    // Disabled, the engine's widgets are no tab stop either; the page is still drawn.
    browser_->setEnabled(takes);
    view_.setFocusPolicy(takes ? Qt::StrongFocus : Qt::NoFocus);
}

bool BrowserView::eventFilter(QObject* watched, QEvent* event) {
    const bool user_input = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
        || (event->type() == QEvent::KeyPress
            && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return
                || static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter
                || static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space));
    if (user_input && watched->isWidgetType()) {
        // The engine's widgets, and its context menu, which is a window of its own.
        for (auto* widget = static_cast<QWidget*>(watched); widget != nullptr; widget = widget->parentWidget()) {
            if (widget == browser_) {
                user_gesture_.start();
                break;
            }
        }
    }
    return EngineView::eventFilter(watched, event);
}

bool BrowserView::take_user_gesture() {
    // Long enough for the engine to turn a click into a navigation, even on a busy machine.
    constexpr qint64 gesture_lifetime_ms = 2000;
    const bool recent = user_gesture_.isValid() && user_gesture_.elapsed() < gesture_lifetime_ms;
    user_gesture_.invalidate();
    return recent;
}

void BrowserView::show_quiet_page(const QUrl& failed) {
    quiet_page_stands_for_ = encoded(failed);
    // Nothing to read or press on it: the Tab key passes it by, and it shows no focus.
    take_focus(false);
    const QString face = view_.window()->palette().color(QPalette::Window).name();
    page_->show_own_document(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                                            "<body style=\"margin:0;background:%1\"></body></html>")
                                 .arg(face));
}

bool BrowserView::raise_before_navigate(const std::string& address) {
    const unsigned writes_before = writes_;
    announced_.push_back(address);
    if (before_navigate_) {
        before_navigate_();
    }
    announced_.pop_back();
    return writes_ != writes_before;
}

} // namespace vaultrix::host

extern "C" __attribute__((visibility("default"))) vaultrix::host::EngineView* vaultrix_make_engine_view(
    const vaultrix::host::WebViewSettings& settings, const vaultrix::host::EngineViewServices& services,
    QWidget* view) {
    return new vaultrix::host::BrowserView(settings, services, view);
}

#include "host/web_view.h"

#include "host/url_opener.h"

#include <QByteArray>
#include <QPalette>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

namespace vaultrix::host {
namespace {

// Zoom factors of the five text-size steps, smallest to largest.
constexpr std::array<double, 5> zoom_factors { 0.70, 0.85, 1.00, 1.15, 1.30 };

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
// event. Navigations of frames inside the page do not: the event's handler answers every
// address but the ad page's by loading the whole page again, and a frame that loads its own
// address would then start that cycle again on every load, without end. Frames therefore load
// their web content (http, https) and inert documents (about:, data:) quietly inside the page,
// and are refused anything else. A plain link clicked inside a frame thus opens in that frame;
// links that leave the frame (target="_top", "_blank") reach the event or the opener.
class WebPage final : public QWebEnginePage {
public:
    WebPage(WebView& view, bool silent, QObject* parent)
        : QWebEnginePage(QWebEngineProfile::defaultProfile(), parent)
        , view_(view)
        , silent_(silent) {
        // Without this the engine hands addresses of schemes it does not know (mailto:,
        // custom protocols) to the desktop itself, past the program's own opener.
        settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        setBackgroundColor(Qt::white);
        // Left alone, the engine drops a link with target="_blank" without a trace: the view
        // has no windows to give it. Its address goes to the opener instead, and the request
        // stays unanswered, so no window is made.
        connect(this, &QWebEnginePage::newWindowRequested, this,
            [](QWebEngineNewWindowRequest& request) { open_in_browser(encoded(request.requestedUrl())); });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) override {
        if (!is_main_frame) {
            return is_web_address(encoded(url)) || is_inert_document(url);
        }
        const bool replaced = view_.raise_before_navigate(encoded(url));
        // A navigation the handler replaced by writing the address gives way to the new one.
        // Nothing but web pages and the empty page goes on, so that the engine never hands an
        // address of another scheme to the desktop itself.
        return !replaced && may_load_in_page(url);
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
    WebView& view_;
    bool silent_;
};

double zoom_factor_for_text_size(int text_size) {
    return zoom_factors[static_cast<std::size_t>(std::clamp(text_size, 0, 4))];
}

WebView::WebView(const WebViewSettings& settings, QWidget* parent)
    : QWidget(parent) {
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    setCursor(Qt::ArrowCursor);

    browser_ = new QWebEngineView(this);
    page_ = new WebPage(*this, settings.silent, browser_);
    browser_->setPage(page_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(browser_);

    page_->setZoomFactor(zoom_factor_for_text_size(settings.text_size));
    if (!settings.address.empty()) {
        set_address(settings.address);
    }
}

WebView::~WebView() = default;

void WebView::set_before_navigate(std::function<void()> handler) {
    before_navigate_ = std::move(handler);
}

std::string WebView::address() const {
    return announced_.empty() ? encoded(page_->url()) : announced_.back();
}

void WebView::set_address(std::string_view address) {
    ++writes_;
    page_->load(parse(address));
}

bool WebView::raise_before_navigate(const std::string& address) {
    const unsigned writes_before = writes_;
    announced_.push_back(address);
    if (before_navigate_) {
        before_navigate_();
    }
    announced_.pop_back();
    return writes_ != writes_before;
}

} // namespace vaultrix::host

// The embedded web view control (`超文本浏览框1`): a Qt WebEngine browser inside a plain
// widget, with the before-navigate event and the address property the window logic uses.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWebEngineView;

namespace vaultrix::host {

class WebPage;

// The view's stored settings from the window layout; the defaults are those of a view without
// stored data. The engine always works online.
struct WebViewSettings {
    std::string address; // loaded at creation when not empty
    int text_size = 2; // zoom step 0 (smallest) .. 4 (largest), 2 = 100 %; clamped
    bool silent = false; // true suppresses the page's own dialog boxes (alert, confirm, prompt)
};

// The zoom factor of a text-size step, after clamping the step to 0..4.
double zoom_factor_for_text_size(int text_size);

class WebView final : public QWidget {
    Q_OBJECT
public:
    // Creates the view with a white background and an arrow cursor, the browser filling it
    // and taking its focus, applies the settings and, when the address is not empty, starts
    // loading it. The engine announces that first navigation from the event loop, so a
    // handler set right after construction sees it.
    explicit WebView(const WebViewSettings& settings, QWidget* parent = nullptr);
    ~WebView() override;

    // The before-navigate event: called synchronously before each navigation of the page
    // itself (not of its frames, see WebPage) starts. While it runs, address() gives that
    // navigation's address. The handler gives no result; the navigation goes on unless the
    // handler wrote the address meanwhile (that new navigation replaces it) or its scheme is
    // not http(s). A new window the page asks for (a link with target="_blank", window.open)
    // is not made: its address goes to open_in_browser, and the view stays where it is.
    void set_before_navigate(std::function<void()> handler);
    // Inside the before-navigate event the address of that navigation (the innermost one
    // when events nest); otherwise the address of the page the engine shows. Fully encoded,
    // as the engine reports it ("%20" stays "%20"); empty when there is none.
    std::string address() const;
    // Starts a navigation to `address` at once, also when it is the address shown; an empty
    // address navigates to the empty page. The engine may raise the before-navigate event for
    // it before this returns.
    void set_address(std::string_view address);

    // The engine's browser inside the view.
    QWebEngineView* browser() const { return browser_; }

private:
    friend class WebPage;
    // Raises the before-navigate event for `address`; true when the handler wrote the
    // address while it ran.
    bool raise_before_navigate(const std::string& address);

    QWebEngineView* browser_ = nullptr;
    WebPage* page_ = nullptr;
    std::function<void()> before_navigate_;
    std::vector<std::string> announced_; // addresses of the navigations being announced
    unsigned writes_ = 0; // address writes so far, to tell one inside the event
};

} // namespace vaultrix::host

// The embedded web view control (`超文本浏览框1`): a Qt WebEngine browser inside a plain
// widget, with the before-navigate event and the address property the window logic uses.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QUrl;
class QShowEvent;
class QFocusEvent;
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
    // Creates the view with a white background and an arrow cursor. Its browser, which fills
    // it and takes its focus, comes in the event loop's turn after its window is first drawn
    // (the engine's start would hold the window back), or at once when the browser or the
    // address is asked for first; it then applies the settings and, when the address is not
    // empty, starts loading it. The engine announces that first navigation from the event loop,
    // so a handler set right after construction sees it.
    explicit WebView(const WebViewSettings& settings, QWidget* parent = nullptr);
    ~WebView() override;

    // The before-navigate event: called synchronously before a navigation of the page itself
    // (not of its frames, see WebPage) starts. While it runs, address() gives that navigation's
    // address. The handler gives no result; the navigation goes on unless the handler wrote the
    // address meanwhile (that new navigation replaces it) or its scheme is not http(s).
    //
    // What the view does without raising it, so that no page can flood the desktop:
    // - a server redirect of the navigation under way is followed inside the view, as part of
    //   that navigation;
    // - a navigation that neither the program (a write of the address) nor the user (a click or
    //   key in the view moments before) started, such as a script, a refresh or a page moving
    //   itself on, raises the event until the handler once replaces one; from then on such
    //   navigations are refused quietly, so the view stays on its page, for as long as the view
    //   lives (the program's run). A refresh of the page shown goes on quietly.
    // - a new window the page asks for (a link with target="_blank", window.open) is not made:
    //   its address goes to open_in_browser when the user's click asked for it; one asked for
    //   without a click goes there only while no such navigation has been handed on, and counts
    //   as one.
    //
    // - during a job (handlers_held, host/handler_gate.h) the event waits: the engine drops the
    //   navigation, and once the job has ended the last one held raises the event as if it came
    //   then, and loads when the handler lets it go on.
    //
    // A page that cannot be loaded (no network, host unreachable, an HTTP error) is replaced by
    // a quiet page of the window's colour; nothing retries it.
    void set_before_navigate(std::function<void()> handler);
    // Inside the before-navigate event the address of that navigation (the innermost one
    // when events nest); otherwise the address of the page the engine shows, or of the page that
    // failed while the quiet page stands in for it. Fully encoded, as the engine reports it
    // ("%20" stays "%20"); empty when there is none.
    std::string address();
    // Starts a navigation to `address` at once, also when it is the address shown; an empty
    // address navigates to the empty page. The engine may raise the before-navigate event for
    // it before this returns.
    void set_address(std::string_view address);

    // Has the engine tell assistive technology once more which element of the page has the
    // keyboard focus, a moment from now. Entering the view, the engine tells the element (the link
    // Tab reached) and then its document as focused, although the element keeps the page's
    // focus: a screen reader heard "document web", not the link.
    void tell_focused_element_again();

    // The engine's browser inside the view.
    QWebEngineView* browser();

protected:
    // Notes the user's clicks and keys in the engine's widgets.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // The part of the view the window shows, where the page keeps the focused element.
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class WebPage;
    // Raises the before-navigate event for `address`; true when the handler wrote the
    // address while it ran.
    bool raise_before_navigate(const std::string& address);
    // True once for the user's last click or key in the view, when it came moments ago.
    bool take_user_gesture();
    // Shows the quiet page in place of `failed`, the address that could not be loaded; the view
    // takes no keyboard focus until its address is written again.
    void show_quiet_page(const QUrl& failed);
    // Whether the view (the engine inside) is a tab stop and takes the focus.
    void take_focus(bool takes);
    // The width of the part of the view inside its parent: the view may reach beyond its edge.
    int shown_width() const;
    // Tells the page the shown width when it changed, once the page exists.
    void tell_page_shown_width();

    // Makes the browser and starts loading the stored address, once.
    void create_browser();

    // create_browser a turn after the window is exposed, now or once it is.
    void create_browser_once_exposed();

    WebViewSettings settings_;
    QWidget* placeholder_ = nullptr; // stands where the browser will be, until it is
    bool creation_posted_ = false;
    bool waiting_for_expose_ = false;
    QWebEngineView* browser_ = nullptr;
    WebPage* page_ = nullptr;
    std::function<void()> before_navigate_;
    std::vector<std::string> announced_; // addresses of the navigations being announced
    unsigned writes_ = 0; // address writes so far, to tell one inside the event
    QElapsedTimer user_gesture_; // since the user's last click or key in the view; invalid once used
    std::string quiet_page_stands_for_; // the address that failed while the quiet page is shown
    int kept_in_view_width_ = -1; // the shown width the page was last told
};

} // namespace vaultrix::host

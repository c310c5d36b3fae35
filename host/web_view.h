// The embedded web view control (`超文本浏览框1`): a Qt WebEngine browser inside a plain
// widget, with the before-navigate event and the address property the window logic uses.
#pragma once

#include "host/web_view_settings.h"

#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

class QShowEvent;
class QFocusEvent;
class QWebEngineView;

namespace vaultrix::host {

class EngineView;

class WebView final : public QWidget {
    Q_OBJECT
public:
    // Creates the view with a white background and an arrow cursor. Its browser, which fills
    // it and takes its focus, comes in the event loop's turn after its window is first drawn
    // (the engine and its GL driver are loaded then: they would hold the window back), or at
    // once when the browser or the address is asked for first; it then applies the settings
    // and, when the address is not empty, starts loading it. The engine announces that first
    // navigation from the event loop, so a handler set right after construction sees it. The
    // window, drawn without a GL context until then, is made anew with one when the browser
    // comes; the keyboard focus stays where it was. Without the engine's library (a broken
    // installation) the view stays white and empty, and says so once on standard error.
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

    // The engine's browser inside the view; null without the engine's library.
    QWebEngineView* browser();

protected:
    // Notes the expose event the browser waits for.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // The part of the view the window shows, where the page keeps the focused element.
    void resizeEvent(QResizeEvent* event) override;

private:
    // The width of the part of the view inside its parent: the view may reach beyond its edge.
    int shown_width() const;
    // Tells the browser the shown width, once it exists.
    void tell_shown_width();

    // Makes the browser and starts loading the stored address, once.
    void create_browser();

    // create_browser a turn after the window is exposed, now or once it is.
    void create_browser_once_exposed();

    WebViewSettings settings_;
    std::function<void()> before_navigate_;
    bool creation_posted_ = false;
    bool creation_tried_ = false;
    bool waiting_for_expose_ = false;
    EngineView* engine_ = nullptr;
};

} // namespace vaultrix::host

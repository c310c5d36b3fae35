// The web view's engine half, in a library of its own (vaultrix-web.so): Qt WebEngine and the GL
// driver it needs take longer to load than the whole window takes to show, so the window program
// loads the library only once its window is on the screen (host/web_view.h). The library holds
// no state of the program's own: what it needs of the program comes in EngineViewServices.
#pragma once

#include "host/web_view_settings.h"

#include <QObject>

#include <functional>
#include <string>
#include <string_view>

class QWebEngineView;
class QWidget;

namespace vaultrix::host {

// What the engine half asks of the program, which keeps the state behind it.
struct EngineViewServices {
    std::function<bool()> handlers_held; // handler_gate.h
    std::function<void(QObject* context, std::function<void()> action)> run_when_handlers_free;
    std::function<void(std::string_view address)> open_in_browser; // url_opener.h
};

// The engine's browser inside a WebView, whose child it is, as the browser is the view's child
// widget (the view places it and holds the keyboard focus policy set here). Each function is
// WebView's of the same name.
class EngineView : public QObject {
public:
    using QObject::QObject;

    virtual void set_before_navigate(std::function<void()> handler) = 0;
    virtual std::string address() = 0;
    virtual void set_address(std::string_view address) = 0;
    virtual void tell_focused_element_again() = 0;
    virtual QWebEngineView* browser() = 0;
    // The browser as the view's child widget.
    virtual QWidget* browser_widget() = 0;
    // How much of the view, from its left edge, the window shows.
    virtual void set_shown_width(int width) = 0;
};

} // namespace vaultrix::host

// Makes the engine half and its browser, both children of `view` (the browser a child widget,
// not yet in its layout), and starts loading the stored address, if any. The one name the
// library exports, looked up by the window program once it has loaded it.
extern "C" vaultrix::host::EngineView* vaultrix_make_engine_view(
    const vaultrix::host::WebViewSettings& settings, const vaultrix::host::EngineViewServices& services, QWidget* view);

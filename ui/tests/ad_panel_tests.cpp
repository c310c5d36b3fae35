// The ad panel on the real engine: the web view with handle_ad_navigation bound to its
// before-navigate event and the real opener behind open_url, the browser intercepted through
// QDesktopServices. The ad page comes from a loopback server; the engine resolves the ad host
// to it and every other host to nothing, so no test touches the network.
#include "host/host.h"
#include "host/url_opener.h"
#include "host/web_view.h"
#include "ui/web_links.h"
#include "loopback_server.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>
#include <unistd.h>

using vaultrix::host::Control;
using vaultrix::host::Property;
using vaultrix::host::Text;
using vaultrix::host::WebView;
using vaultrix::host::WebViewSettings;
namespace ui = vaultrix::ui;

namespace {

int listening_socket = -1;

constexpr Control ad_view{"主窗口", "超文本浏览框1"};

// The host operations the handler uses, on one web view; open_url is the real opener.
class ViewHost final : public vaultrix::host::Host {
public:
    WebView* view = nullptr;

    Text read_property(Control, Property property) override {
        return property == Property::address ? view->address() : Text{};
    }
    void write_property(Control, Property property, std::string_view value) override {
        if (property == Property::address) {
            view->set_address(value);
        }
    }
    void show_message(std::string_view) override {}
    bool choose_file(Control) override { return false; }
    Text browse_for_folder(std::string_view) override { return {}; }
    void show_window_modal(std::string_view) override {}
    void set_tab_caption(Control, int, std::string_view) override {}
    void open_url(std::string_view address) override { vaultrix::host::open_in_browser(address); }
    [[noreturn]] void end_program(int) override { std::abort(); }
};

// Stands in for the desktop: every address QDesktopServices is asked to open, in order.
class DesktopRecorder final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* schemes[] = {"http", "https", "mailto", "file", "vaultrix-test"};

    DesktopRecorder() {
        for (const char* scheme : schemes) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
    ~DesktopRecorder() override {
        for (const char* scheme : schemes) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }

    QStringList opened;

public slots:
    void open(const QUrl& url) { opened << QString::fromLatin1(url.toEncoded()); }
};

// The ad page: links at fixed places (two columns of four, 30 pixels high), two frames at the
// right. A click anywhere records the id of the element clicked.
QByteArray ad_page() {
    const auto link = [](int column, int row, const char* id, const char* href, const char* extra = "") {
        return QByteArray("<a id=\"") + id + "\" href=\"" + href + "\" " + extra +
               " style=\"position:absolute;display:block;left:" + QByteArray::number(column * 300) +
               "px;top:" + QByteArray::number(row * 36) + "px;width:280px;height:30px\">" + id + "</a>\n";
    };
    return "<!DOCTYPE html><html><head><title>ad</title></head>"
           "<body style=\"margin:0;font:14px sans-serif\">\n" +
           link(0, 0, "elsewhere", "http://elsewhere.vaultrix.example/landing?x=1&amp;y=%20z") +
           link(0, 1, "letter_case", "/Vaultrix%20ad.htm") + link(0, 2, "trailing_slash", "/vaultrix%20ad.htm/") +
           link(0, 3, "new_window", "https://popup.vaultrix.example/p?q=%20", "target=\"_blank\"") +
           link(1, 0, "mail", "mailto:someone@vaultrix.example") + link(1, 1, "custom", "vaultrix-test:payload") +
           link(1, 2, "local_file", "file:///etc/hostname") +
           link(1, 3, "new_window_mail", "mailto:popup@vaultrix.example", "target=\"_blank\"") +
           "<iframe src=\"/frame.htm\" style=\"position:absolute;left:600px;top:0;width:95px;height:60px\">"
           "</iframe>\n"
           "<iframe src=\"http://frames.vaultrix.example/other.htm\""
           " style=\"position:absolute;left:600px;top:70px;width:95px;height:60px\"></iframe>\n"
           "<script>document.addEventListener('click', e => { window.lastClicked = e.target.id; }, true);</script>"
           "</body></html>";
}

// A frame that loads another address of its own as soon as it has loaded.
constexpr const char* moving_frame = "<html><body><script>location.replace('/frame2.htm');</script></body></html>";
constexpr const char* frame_target = "<html><body style=\"background:#fc0\">frame</body></html>";

QString ad_path() { return QUrl::fromEncoded(QByteArray(ui::ad_page_address.data())).path(QUrl::FullyEncoded); }

} // namespace

class AdPanelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void start_loads_ad_page_and_opens_nothing();
    void frame_loading_another_address_does_not_reload_the_page();
    void clicked_link_opens_in_browser_and_view_returns_to_ad_page_data();
    void clicked_link_opens_in_browser_and_view_returns_to_ad_page();
    void clicked_non_web_link_is_neither_handed_on_nor_opened_data();
    void clicked_non_web_link_is_neither_handed_on_nor_opened();
    void new_window_link_goes_to_the_browser_and_view_stays_data();
    void new_window_link_goes_to_the_browser_and_view_stays();
    void writing_the_shown_address_loads_it_again();

private:
    int ad_requests() const { return server_->requests(ad_path().toLatin1()); }
    // Clicks the middle of the link `id` with the real mouse and checks that it got the click.
    void click_link(const QByteArray& id);
    QString run_script(const QString& script);
    void wait_for_ad_page();

    std::unique_ptr<LoopbackServer> server_;
    std::unique_ptr<DesktopRecorder> desktop_;
    std::unique_ptr<QWidget> window_;
    WebView* view_ = nullptr;
    ViewHost host_;
    QStringList announced_;
};

void AdPanelTest::initTestCase() {
    server_ = std::make_unique<LoopbackServer>(listening_socket);
    QVERIFY(server_->port() != 0);
    server_->serve(ad_path().toLatin1(), ad_page());
    server_->serve("/frame.htm", moving_frame);
    server_->serve("/frame2.htm", frame_target);
    desktop_ = std::make_unique<DesktopRecorder>();

    window_ = std::make_unique<QWidget>();
    window_->resize(700, 150);
    WebViewSettings settings;
    settings.address = std::string(ui::ad_page_address);
    view_ = new WebView(settings, window_.get());
    view_->setObjectName(QStringLiteral("超文本浏览框1"));
    view_->setGeometry(0, 0, 700, 150);
    host_.view = view_;
    view_->set_before_navigate([this] {
        announced_ << QString::fromStdString(view_->address());
        ui::handle_ad_navigation(host_, ad_view);
    });
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void AdPanelTest::cleanupTestCase() {
    window_.reset();
    desktop_.reset();
    server_.reset();
}

QString AdPanelTest::run_script(const QString& script) {
    // Shared with the callback, which may come after a timeout.
    const auto answer = std::make_shared<std::optional<QString>>();
    view_->browser()->page()->runJavaScript(script, [answer](const QVariant& value) { *answer = value.toString(); });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, 5000)) {
        return QStringLiteral("(no answer)");
    }
    return **answer;
}

void AdPanelTest::wait_for_ad_page() {
    QTRY_COMPARE_WITH_TIMEOUT(view_->address(), std::string(ui::ad_page_address), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(run_script(QStringLiteral("document.readyState + ' ' + !!document.getElementById('mail')")),
                              QStringLiteral("complete true"), 10000);
}

void AdPanelTest::click_link(const QByteArray& id) {
    run_script(QStringLiteral("window.lastClicked = ''"));
    const QString rect = run_script(QStringLiteral("(r => r.left + r.width / 2 + ',' + (r.top + r.height / 2))"
                                                   "(document.getElementById('%1').getBoundingClientRect())")
                                        .arg(QString::fromLatin1(id)));
    const QStringList xy = rect.split(u',');
    QCOMPARE(xy.size(), 2);
    const double zoom = view_->browser()->zoomFactor();
    const QPoint centre(qRound(xy[0].toDouble() * zoom), qRound(xy[1].toDouble() * zoom));
    QWidget* render = view_->browser()->focusProxy();
    QVERIFY(render != nullptr);
    QTest::mouseMove(render, centre);
    QTest::mouseClick(render, Qt::LeftButton, {}, centre);
}

void AdPanelTest::start_loads_ad_page_and_opens_nothing() {
    wait_for_ad_page();
    QVERIFY(announced_.contains(QString::fromUtf8(ui::ad_page_address.data())));
    QCOMPARE(ad_requests(), 1);
    QCOMPARE(desktop_->opened, QStringList());
    QCOMPARE(view_->browser()->zoomFactor(), 1.0);
}

void AdPanelTest::frame_loading_another_address_does_not_reload_the_page() {
    wait_for_ad_page();
    QTRY_COMPARE_WITH_TIMEOUT(server_->requests("/frame2.htm"), 1, 10000);
    QTest::qWait(500);
    QCOMPARE(server_->requests("/frame.htm"), 1);
    QCOMPARE(server_->requests("/frame2.htm"), 1);
    QCOMPARE(ad_requests(), 1);
    QCOMPARE(desktop_->opened, QStringList());
    QCOMPARE(view_->address(), std::string(ui::ad_page_address));
}

void AdPanelTest::clicked_link_opens_in_browser_and_view_returns_to_ad_page_data() {
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QString>("opened");
    const QString ad_root = QString::fromUtf8(ui::ad_page_address.data()).section(u'/', 0, 2);
    QTest::newRow("another host") << QByteArray("elsewhere")
                                  << QStringLiteral("http://elsewhere.vaultrix.example/landing?x=1&y=%20z");
    QTest::newRow("letter case") << QByteArray("letter_case") << ad_root + QStringLiteral("/Vaultrix%20ad.htm");
    QTest::newRow("trailing slash") << QByteArray("trailing_slash") << ad_root + QStringLiteral("/vaultrix%20ad.htm/");
}

void AdPanelTest::clicked_link_opens_in_browser_and_view_returns_to_ad_page() {
    QFETCH(QByteArray, link);
    QFETCH(QString, opened);
    wait_for_ad_page();
    const int requests_before = ad_requests();
    desktop_->opened.clear();
    announced_.clear();

    click_link(link);

    QTRY_COMPARE_WITH_TIMEOUT(desktop_->opened, QStringList{opened}, 10000);
    QVERIFY(announced_.contains(opened));
    QTRY_COMPARE_WITH_TIMEOUT(ad_requests(), requests_before + 1, 10000);
    wait_for_ad_page();
    QTest::qWait(200);
    QCOMPARE(desktop_->opened, QStringList{opened});
    QCOMPARE(ad_requests(), requests_before + 1);
    // The navigation announced was replaced before it fetched anything.
    QCOMPARE(server_->requests(QUrl(opened).path(QUrl::FullyEncoded).toLatin1()), 0);
}

void AdPanelTest::clicked_non_web_link_is_neither_handed_on_nor_opened_data() {
    QTest::addColumn<QByteArray>("link");
    QTest::newRow("mailto") << QByteArray("mail");
    QTest::newRow("custom scheme") << QByteArray("custom");
    QTest::newRow("file") << QByteArray("local_file");
}

void AdPanelTest::clicked_non_web_link_is_neither_handed_on_nor_opened() {
    QFETCH(QByteArray, link);
    wait_for_ad_page();
    desktop_->opened.clear();
    announced_.clear();

    click_link(link);

    QTRY_COMPARE(run_script(QStringLiteral("window.lastClicked")), QString::fromLatin1(link));
    QTest::qWait(1000);
    QCOMPARE(desktop_->opened, QStringList());
    wait_for_ad_page();
}

void AdPanelTest::new_window_link_goes_to_the_browser_and_view_stays_data() {
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("web address") << QByteArray("new_window") << QStringList{"https://popup.vaultrix.example/p?q=%20"};
    QTest::newRow("mailto") << QByteArray("new_window_mail") << QStringList{};
}

void AdPanelTest::new_window_link_goes_to_the_browser_and_view_stays() {
    QFETCH(QByteArray, link);
    QFETCH(QStringList, opened);
    wait_for_ad_page();
    const int requests_before = ad_requests();
    desktop_->opened.clear();

    click_link(link);

    QTRY_COMPARE(run_script(QStringLiteral("window.lastClicked")), QString::fromLatin1(link));
    if (!opened.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(desktop_->opened, opened, 10000);
    }
    QTest::qWait(500);
    QCOMPARE(desktop_->opened, opened);
    QCOMPARE(ad_requests(), requests_before);
    QCOMPARE(view_->address(), std::string(ui::ad_page_address));
}

void AdPanelTest::writing_the_shown_address_loads_it_again() {
    wait_for_ad_page();
    const int requests_before = ad_requests();
    view_->set_address(ui::ad_page_address);
    QTRY_COMPARE_WITH_TIMEOUT(ad_requests(), requests_before + 1, 10000);
    wait_for_ad_page();
    QCOMPARE(desktop_->opened, QStringList());
}

int main(int argc, char** argv) {
    // The engine's sandbox cannot run as root.
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    quint16 port = 0;
    listening_socket = listen_on_loopback(port);
    if (listening_socket < 0) {
        return EXIT_FAILURE;
    }
    // The engine takes its switches from the program's arguments after --webEngineArgs (the
    // test's own arguments go to QTest only): the ad host leads to the
    // loopback server, every other host to nowhere.
    const QByteArray ad_host = QUrl::fromEncoded(QByteArray(ui::ad_page_address.data())).host().toLatin1();
    QByteArray resolver_rules = "--host-resolver-rules=MAP " + ad_host + " 127.0.0.1:" + QByteArray::number(port) +
                                ", MAP * ~NOTFOUND";
    QByteArray engine_arguments = "--webEngineArgs";
    std::vector<char*> app_arguments{argv[0], engine_arguments.data(), resolver_rules.data()};
    int app_argc = static_cast<int>(app_arguments.size());
    app_arguments.push_back(nullptr);
    QApplication app(app_argc, app_arguments.data());
    AdPanelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ad_panel_tests.moc"

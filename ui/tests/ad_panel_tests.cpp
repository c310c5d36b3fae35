// The ad panel of the program's main window on the real engine and the real host: the web
// view built from the layout, handle_ad_navigation bound to its before-navigate event and the
// real opener behind open_url, with the desktop's browser intercepted through QDesktopServices.
// The ad page comes from a loopback server; the engine resolves the ad host to it and every
// other host to nothing, so no test touches the network.
#include "ad_panel_program.h"
#include "host/web_view.h"
#include "loopback_server.h"
#include "test_support/assistive_technology.h"
#include "test_support/desktop_recorder.h"
#include "ui/languages.h"
#include "ui/web_links.h"
#include "window_test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <functional>
#include <memory>

using vaultrix::host::Property;
using vaultrix::host::WebView;
using vaultrix::test_support::AssistiveTechnology;
using vaultrix::test_support::DesktopRecorder;
using vaultrix::ui::testing::ProgramUnderTest;
namespace ui = vaultrix::ui;
namespace name = vaultrix::ui::name;

namespace {

int listening_socket = -1;

// A small frame at the panel's right edge, away from the links.
QByteArray frame_of_scheme(int index, const QByteArray& address) {
    return "<iframe src=\"" + address + "\" style=\"position:absolute;left:" + QByteArray::number(590 + index * 12)
        + "px;top:4px;width:10px;height:10px;border:0\"></iframe>\n";
}

// Served to anything that asks: a document that reports its scheme to the page around it.
constexpr const char* reporting_frame = "<html><body><script>parent.postMessage('%1', '*');</script></body></html>";

// A scheme of the program's own kind, which the engine could load: its handler counts requests.
constexpr const char* custom_scheme = "vaultrix-frame";
constexpr const char* custom_frame_address = "vaultrix-frame:frame";

class CountingSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    int requests = 0;

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        ++requests;
        auto* body = new QBuffer(job);
        body->setData(QByteArray(reporting_frame).replace("%1", "custom"));
        job->reply("text/html", body);
    }
};

// The ad page: links at fixed places (two columns of four, 30 pixels high), two frames beside
// them, all inside the part of the panel the window shows. A click anywhere records the id of
// the element clicked in the tab's session storage, which outlives the document when the click
// loads the page again. Each document knows which of the server's answers it came from.
QByteArray ad_page(const QByteArray& local_frame) {
    const auto link = [](int column, int row, const char* id, const char* href, const char* extra = "") {
        return QByteArray("<a id=\"") + id + "\" href=\"" + href + "\" " + extra
            + " style=\"position:absolute;display:block;left:" + QByteArray::number(10 + column * 190)
            + "px;top:" + QByteArray::number(4 + row * 34) + "px;width:180px;height:30px\">" + id + "</a>\n";
    };
    return "<!DOCTYPE html><html><head><title>ad</title></head>"
           "<body style=\"margin:0;font:14px sans-serif\">\n"
        + link(0, 0, "elsewhere", "http://elsewhere.vaultrix.example/landing?x=1&amp;y=%20z")
        + link(0, 1, "letter_case", "/Vaultrix%20ad.htm") + link(0, 2, "trailing_slash", "/vaultrix%20ad.htm/")
        + link(0, 3, "new_window", "https://popup.vaultrix.example/p?q=%20", "target=\"_blank\"")
        + link(1, 0, "mail", "mailto:someone@vaultrix.example") + link(1, 1, "custom", "vaultrix-test:payload")
        + link(1, 2, "local_file", "file:///etc/hostname")
        + link(1, 3, "new_window_mail", "mailto:popup@vaultrix.example", "target=\"_blank\"")
        + "<iframe id=\"frame\" src=\"/frame.htm\" "
          "style=\"position:absolute;left:390px;top:4px;width:90px;height:64px\">"
          "</iframe>\n"
          "<iframe src=\"http://frames.vaultrix.example/other.htm\""
          " style=\"position:absolute;left:490px;top:4px;width:90px;height:64px\"></iframe>\n"
        // Frames of other schemes, each of which would report itself to the page if it loaded;
        // the data: frame, an inert document, loads and shows that reports arrive.
        + "<script>window.framesLoaded = []; addEventListener('message', e => "
          "framesLoaded.push(String(e.data)));</script>\n"
        + frame_of_scheme(0, local_frame) + frame_of_scheme(1, custom_frame_address)
        + frame_of_scheme(2, "javascript:'<script>parent.postMessage(&quot;javascript&quot;, &quot;*&quot;)</script>'")
        + frame_of_scheme(3, "data:text/html,<script>parent.postMessage('data', '*')</script>")
        + "<script>document.addEventListener('click', e => { sessionStorage.lastClicked = e.target.id; }, true);"
          "window.servedAs = "
        + LoopbackServer::request_number_mark
        + ";</script>"
          "</body></html>";
}

// A frame that loads another address of its own as soon as it has loaded.
constexpr const char* moving_frame = "<html><body><script>location.replace('/frame2.htm');</script></body></html>";
// Where the moving frame ends: one link filling the frame that leaves it for the whole window.
constexpr const char* frame_target
    = "<html><body style=\"margin:0;background:#fc0\"><a target=\"_top\" style=\"display:block;height:100vh\""
      " href=\"http://elsewhere.vaultrix.example/from-frame\">frame</a></body></html>";

std::string ad_address() {
    return std::string(ui::ad_page_address);
}

// The first interface below `root`, depth first, for which `matches` holds; nullptr when none
// does. A tree that goes deeper than a page of links can is cut off, so that a cycle ends.
QAccessibleInterface* find_below(
    QAccessibleInterface* root, const std::function<bool(QAccessibleInterface*)>& matches, int depth = 0) {
    constexpr int deepest = 32;
    if (root == nullptr || depth > deepest) {
        return nullptr;
    }
    for (int index = 0; index < root->childCount(); ++index) {
        QAccessibleInterface* child = root->child(index);
        if (child == nullptr) {
            continue;
        }
        if (matches(child)) {
            return child;
        }
        if (QAccessibleInterface* found = find_below(child, matches, depth + 1)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

class AdPanelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void start_loads_ad_page_and_opens_nothing();
    void frames_of_other_schemes_never_load();
    void frame_loading_another_address_does_not_reload_but_a_link_leaving_it_opens();
    void clicked_link_opens_in_browser_and_view_returns_to_ad_page_data();
    void clicked_link_opens_in_browser_and_view_returns_to_ad_page();
    void clicked_non_web_link_is_neither_handed_on_nor_opened_data();
    void clicked_non_web_link_is_neither_handed_on_nor_opened();
    void new_window_link_goes_to_the_browser_and_view_stays_data();
    void new_window_link_goes_to_the_browser_and_view_stays();
    void writing_the_shown_address_loads_it_again();
    void menu_links_open_their_addresses_in_every_language();
    void panel_passes_its_keyboard_focus_to_the_engine();
    void focused_link_shows_its_focus();
    void focused_link_is_brought_into_the_shown_part();
    void page_links_are_read_by_their_names_inside_the_panel();
    void text_size_steps_are_clamped_zoom_factors_data();
    void text_size_steps_are_clamped_zoom_factors();

private:
    int ad_requests() const { return server_->requests(ad_path()); }
    std::string panel_address() {
        return program_->host.read_property(ui::main_control(name::ad_panel), Property::address);
    }
    // Clicks the middle of the element `id` with the real mouse.
    void click_element(const QByteArray& id);
    // The same for a link of the ad page, and checks that the page got the click.
    void click_link(const QByteArray& id);
    QString run_script(const QString& script);
    void wait_for_ad_page();

    QTemporaryDir local_folder_;
    CountingSchemeHandler custom_frames_;
    std::unique_ptr<LoopbackServer> server_;
    std::unique_ptr<DesktopRecorder> desktop_;
    std::unique_ptr<ProgramUnderTest> program_;
    WebView* view_ = nullptr;
};

void AdPanelTest::initTestCase() {
    server_ = std::make_unique<LoopbackServer>(listening_socket);
    QVERIFY(server_->port() != 0);
    const QString local_frame = local_folder_.filePath(QStringLiteral("frame.htm"));
    QFile local(local_frame);
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write(QByteArray(reporting_frame).replace("%1", "file"));
    local.close();
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(custom_scheme, &custom_frames_);
    server_->serve(ad_path(), ad_page(QUrl::fromLocalFile(local_frame).toEncoded()));
    server_->serve("/frame.htm", moving_frame);
    server_->serve("/frame2.htm", frame_target);
    desktop_ = std::make_unique<DesktopRecorder>();
    program_ = std::make_unique<ProgramUnderTest>();
    view_ = program_->control<WebView>(name::ad_panel);
    QVERIFY(view_ != nullptr);
}

void AdPanelTest::cleanupTestCase() {
    program_.reset();
    QWebEngineProfile::defaultProfile()->removeUrlSchemeHandler(&custom_frames_);
    desktop_.reset();
    server_.reset();
}

QString AdPanelTest::run_script(const QString& script) {
    return run_page_script(view_->browser()->page(), script);
}

// Waits for the document of the server's latest answer for the ad page, loaded whole. The
// engine's load signals are no guide on a busy machine: a reload that replaces a navigation
// can be reported stopped while its document is still on the way, and the document before it
// stays in place until the new one arrives.
void AdPanelTest::wait_for_ad_page() {
    const QString state = QStringLiteral("document.readyState + ' ' + !!document.getElementById('mail') + ' '"
                                         " + window.servedAs");
    // Fewer scripts sent to a page in flight, which may never answer them.
    QTRY_VERIFY_WITH_TIMEOUT(ad_requests() > 0 && !view_->browser()->page()->isLoading(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(run_script(state), QStringLiteral("complete true %1").arg(ad_requests()), 20000);
    QCOMPARE(panel_address(), ad_address());
}

void AdPanelTest::click_element(const QByteArray& id) {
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

void AdPanelTest::click_link(const QByteArray& id) {
    run_script(QStringLiteral("sessionStorage.lastClicked = ''"));
    click_element(id);
    QTRY_COMPARE(run_script(QStringLiteral("sessionStorage.lastClicked")), QString::fromLatin1(id));
}

void AdPanelTest::start_loads_ad_page_and_opens_nothing() {
    wait_for_ad_page();
    QCOMPARE(ad_requests(), 1);
    QCOMPARE(desktop_->opened, QStringList());
    QCOMPARE(view_->browser()->zoomFactor(), 1.0);
}

// Frames load web pages and inert documents only: neither a local file nor a scheme of the
// program's own kind, which the engine could load. A javascript: frame address is no
// navigation: the engine runs it as a script of the ad page itself, in the page's own origin,
// before any navigation is announced; like the page's other scripts it stays inside the page.
void AdPanelTest::frames_of_other_schemes_never_load() {
    wait_for_ad_page();
    const QString reports = QStringLiteral("framesLoaded.filter(s => s != 'javascript').join()");
    QTRY_COMPARE_WITH_TIMEOUT(
        run_script(QStringLiteral("framesLoaded.includes('data')")), QStringLiteral("true"), 10000);
    QTest::qWait(300);
    QCOMPARE(run_script(reports), QStringLiteral("data"));
    QCOMPARE(custom_frames_.requests, 0);
    QCOMPARE(desktop_->opened, QStringList());
    QCOMPARE(panel_address(), ad_address());
}

void AdPanelTest::frame_loading_another_address_does_not_reload_but_a_link_leaving_it_opens() {
    wait_for_ad_page();
    QTRY_COMPARE_WITH_TIMEOUT(server_->requests("/frame2.htm"), 1, 10000);
    QTest::qWait(500);
    QCOMPARE(server_->requests("/frame.htm"), 1);
    QCOMPARE(server_->requests("/frame2.htm"), 1);
    QCOMPARE(ad_requests(), 1);
    QCOMPARE(desktop_->opened, QStringList());
    QCOMPARE(panel_address(), ad_address());

    // A link in the frame that leaves it for the whole window is a navigation of the page.
    click_element("frame");
    const QString leaving = QStringLiteral("http://elsewhere.vaultrix.example/from-frame");
    QTRY_COMPARE_WITH_TIMEOUT(desktop_->opened, QStringList { leaving }, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(ad_requests(), 2, 10000);
    wait_for_ad_page();
    QTRY_COMPARE_WITH_TIMEOUT(server_->requests("/frame2.htm"), 2, 10000);
    QTest::qWait(300);
    QCOMPARE(desktop_->opened, QStringList { leaving });
    QCOMPARE(ad_requests(), 2);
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

    click_link(link);

    QTRY_COMPARE_WITH_TIMEOUT(desktop_->opened, QStringList { opened }, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(ad_requests(), requests_before + 1, 10000);
    wait_for_ad_page();
    QTest::qWait(200);
    QCOMPARE(desktop_->opened, QStringList { opened });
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

    click_link(link);

    QTest::qWait(1000);
    QCOMPARE(desktop_->opened, QStringList());
    wait_for_ad_page();
}

void AdPanelTest::new_window_link_goes_to_the_browser_and_view_stays_data() {
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("web address") << QByteArray("new_window")
                                 << QStringList { "https://popup.vaultrix.example/p?q=%20" };
    QTest::newRow("mailto") << QByteArray("new_window_mail") << QStringList {};
}

void AdPanelTest::new_window_link_goes_to_the_browser_and_view_stays() {
    QFETCH(QByteArray, link);
    QFETCH(QStringList, opened);
    wait_for_ad_page();
    const int requests_before = ad_requests();
    const auto windows_before = QApplication::topLevelWidgets().count();
    desktop_->opened.clear();

    click_link(link);

    if (!opened.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(desktop_->opened, opened, 10000);
    }
    QTest::qWait(500);
    QCOMPARE(desktop_->opened, opened);
    QCOMPARE(ad_requests(), requests_before);
    QCOMPARE(panel_address(), ad_address());
    QCOMPARE(QApplication::topLevelWidgets().count(), windows_before);
}

void AdPanelTest::writing_the_shown_address_loads_it_again() {
    wait_for_ad_page();
    const int requests_before = ad_requests();
    program_->host.write_property(ui::main_control(name::ad_panel), Property::address, ui::ad_page_address);
    QTRY_COMPARE_WITH_TIMEOUT(ad_requests(), requests_before + 1, 10000);
    wait_for_ad_page();
    QCOMPARE(desktop_->opened, QStringList());
}

void AdPanelTest::menu_links_open_their_addresses_in_every_language() {
    // Written out from the configured hosts, so that a slip in the program's table shows.
    const QString site = QStringLiteral("http://" VAULTRIX_SITE_HOST);
    const QString alternate_site = QStringLiteral("http://" VAULTRIX_ALTERNATE_SITE_HOST);
    const struct {
        const char* item; // caption at start
        QString address;
    } links[] = {
        { "升级", site + "/pd.jsp?id=21&_pp=3_316" },
        { "屏蔽广告", alternate_site + "/pd.jsp?id=23&_pp=4_313" },
        { "投放广告", site + "/pd.jsp?id=23&_pp=4_313" },
        { "说明书", site + "/nd.jsp?id=9&_np=107_318" },
        { "官方网站", site },
    };
    const char* upgrade_captions[] = { "升级", "升級", "Upset" };
    wait_for_ad_page();
    const int requests_before = ad_requests();

    for (int language = 0; language < 3; ++language) {
        QCOMPARE(program_->state.language_index, language);
        auto* upgrade = program_->window->findChild<QAction*>(QStringLiteral("升级"));
        QVERIFY(upgrade != nullptr);
        QVERIFY(upgrade->text().startsWith(QString::fromUtf8(upgrade_captions[language])));
        for (const auto& link : links) {
            desktop_->opened.clear();
            auto* action = program_->window->findChild<QAction*>(QString::fromUtf8(link.item));
            QVERIFY2(action != nullptr, link.item);
            action->trigger();
            QCOMPARE(desktop_->opened, QStringList { link.address });
        }
        auto* language_button = program_->control<QPushButton>(name::language_button);
        QVERIFY(language_button != nullptr);
        QTest::mouseClick(language_button, Qt::LeftButton);
    }

    QTest::qWait(300);
    QCOMPARE(ad_requests(), requests_before);
    QCOMPARE(panel_address(), ad_address());
}

void AdPanelTest::panel_passes_its_keyboard_focus_to_the_engine() {
    program_->control(name::encrypt_source_box)->setFocus();
    QTRY_VERIFY(!view_->hasFocus());
    view_->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), view_->browser()->focusProxy());
}

// A link of the ad page reached with the keyboard is outlined, whatever the page's own style.
void AdPanelTest::focused_link_shows_its_focus() {
    wait_for_ad_page();
    QCOMPARE(
        run_script(QStringLiteral("document.getElementById('vaultrix-focus-ring') !== null")), QStringLiteral("true"));
    QCOMPARE(run_script(QStringLiteral("var a = document.getElementById('mail'); a.style.outline = 'none'; a.focus();"
                                       "var s = getComputedStyle(document.activeElement);"
                                       "document.activeElement.id + ' ' + s.outlineStyle + ' ' + s.outlineWidth")),
        QStringLiteral("mail solid 2px"));
}

// The panel is wider than the window shows it: a link that takes the keyboard focus beyond the
// window's edge is moved into the part shown, and one on the left back again.
void AdPanelTest::focused_link_is_brought_into_the_shown_part() {
    wait_for_ad_page();
    const int shown = view_->parentWidget()->width() - view_->x();
    QVERIFY2(shown < view_->width(), qPrintable(QStringLiteral("%1 of %2 shown").arg(shown).arg(view_->width())));
    // The keyboard focus in the page, as Tab brings it there.
    view_->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), view_->browser()->focusProxy());
    const auto focus_and_place = [&](const QString& id) {
        return run_script(
            QStringLiteral("var a = document.getElementById('%1'); a.focus();"
                           "var r = a.getBoundingClientRect(); Math.round(r.left) + ' ' + Math.round(r.right)")
                .arg(id))
            .split(u' ');
    };
    run_script(QStringLiteral("var far = document.createElement('a'); far.id = 'far'; far.href = '#far';"
                              "far.textContent = 'far'; far.style.cssText = 'position:absolute;left:%1px;top:4px;"
                              "width:60px;height:30px'; document.body.appendChild(far); 'added'")
                   .arg(view_->width() - 70));
    const QStringList far = focus_and_place(QStringLiteral("far"));
    QVERIFY2(far.size() == 2 && far[1].toInt() <= shown && far[0].toInt() >= 0, qPrintable(far.join(u' ')));
    const QStringList near = focus_and_place(QStringLiteral("mail"));
    QVERIFY2(near.size() == 2 && near[0].toInt() >= 0 && near[1].toInt() <= shown, qPrintable(near.join(u' ')));
}

// A screen reader meets the ad page's contents inside the named panel, the engine's own tree
// below it, so that a link Tab reaches is read by its name. The reader comes after the page
// has loaded, as one started after the program does.
void AdPanelTest::page_links_are_read_by_their_names_inside_the_panel() {
    wait_for_ad_page();
    AssistiveTechnology reader;
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(view_);
    QVERIFY(panel != nullptr);
    QCOMPARE(panel->role(), QAccessible::Grouping);
    QVERIFY(!panel->text(QAccessible::Name).isEmpty());
    QCOMPARE(panel->text(QAccessible::Name), view_->accessibleName());

    const auto link_named = [](const QString& name) {
        return [name](QAccessibleInterface* iface) {
            return iface->role() == QAccessible::Link && iface->text(QAccessible::Name) == name;
        };
    };
    QAccessibleInterface* link = nullptr;
    QVERIFY2(reach([&] { return (link = find_below(panel, link_named(QStringLiteral("elsewhere")))) != nullptr; }),
        "no link named elsewhere below the panel");
    QVERIFY(find_below(panel, link_named(QStringLiteral("mail"))) != nullptr);
    // The way back up leads to the panel, as a reader asking where it is goes.
    QAccessibleInterface* above = link->parent();
    for (int steps = 0; above != nullptr && above != panel && steps < 32; ++steps) {
        above = above->parent();
    }
    QCOMPARE(above, panel);
}

void AdPanelTest::text_size_steps_are_clamped_zoom_factors_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("zoom");
    QTest::newRow("below the scale") << -3 << 0.70;
    QTest::newRow("smallest") << 0 << 0.70;
    QTest::newRow("smaller") << 1 << 0.85;
    QTest::newRow("stored value") << 2 << 1.00;
    QTest::newRow("larger") << 3 << 1.15;
    QTest::newRow("largest") << 4 << 1.30;
    QTest::newRow("above the scale") << 9 << 1.30;
}

void AdPanelTest::text_size_steps_are_clamped_zoom_factors() {
    QFETCH(int, step);
    QFETCH(double, zoom);
    QCOMPARE(vaultrix::host::zoom_factor_for_text_size(step), zoom);
}

int main(int argc, char** argv) {
    // Schemes are made known to the engine before it starts; this one a web page may embed.
    QWebEngineUrlScheme scheme(custom_scheme);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    return run_with_ad_host_on_loopback<AdPanelTest>(argc, argv, listening_socket);
}

#include "ad_panel_tests.moc"

// The ad panel against pages that would flood the desktop with browser windows: a server
// redirect of the ad page, pages that move themselves on, pop-ups nobody clicked for, and an
// ad host that answers with an error; and page switches, which must leave the panel where it
// was. Each test starts the program anew (one run), serves its own ad page from a loopback
// server and counts what reaches the desktop's browser.
#include "ad_panel_program.h"
#include "host/handler_gate.h"
#include "host/web_view.h"
#include "jobs/job_progress.h"
#include "loopback_server.h"
#include "ui/web_links.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>

using vaultrix::host::Property;
using vaultrix::host::WebView;
using vaultrix::test_support::DesktopRecorder;
using vaultrix::ui::testing::ProgramUnderTest;
namespace ui = vaultrix::ui;
namespace name = vaultrix::ui::name;

namespace {

int listening_socket = -1;

// A page with one link filling it, and `script` run as it loads.
QByteArray page_with_link(const QByteArray& href, const QByteArray& script = {}) {
    return "<!DOCTYPE html><html><body style=\"margin:0\"><a id=\"link\" href=\"" + href
        + "\" style=\"display:block;width:100%;height:140px;background:#fc0\">ad</a><script>" + script
        + "</script></body></html>";
}

// Counts the keyboard focus coming to `widget`.
class FocusInCounter final : public QObject {
public:
    FocusInCounter(QWidget* widget, int& count)
        : count_(count) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            ++count_;
        }
        return false;
    }

private:
    int& count_;
};

// How long a test watches for a loop after the page settled: a flood runs at dozens a second.
constexpr int watch_ms = 1500;

} // namespace

class AdPanelFloodTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The cases that a wrong rule of the panel fails first come first: the run ends at the
    // first failure.
    void server_redirect_is_followed_inside_the_panel();
    void page_reloading_itself_stays_in_the_panel_data();
    void page_reloading_itself_stays_in_the_panel();
    void pop_ups_without_a_click_reach_the_browser_once_and_a_click_still_opens();
    void page_moving_itself_on_reaches_the_browser_once_data();
    void page_moving_itself_on_reaches_the_browser_once();
    void page_moving_itself_on_during_a_job_is_announced_once_the_job_has_ended();
    void page_switch_leaves_the_panel_alone_and_focuses_the_first_box_data();
    void page_switch_leaves_the_panel_alone_and_focuses_the_first_box();
    void failed_ad_page_shows_a_quiet_page_and_is_not_retried_data();
    void failed_ad_page_shows_a_quiet_page_and_is_not_retried();
    void unreachable_ad_host_shows_a_quiet_page_data();
    void unreachable_ad_host_shows_a_quiet_page();

private:
    void start_program();
    int ad_requests() const { return server_->requests(ad_path()); }
    QString run_script(const QString& script);
    QString page_scheme() const { return view_->browser()->page()->url().scheme(); }
    // Clicks the page's link with the real mouse.
    void click_link();

    std::unique_ptr<LoopbackServer> server_;
    std::unique_ptr<DesktopRecorder> desktop_;
    std::unique_ptr<ProgramUnderTest> program_;
    WebView* view_ = nullptr;
    bool loading_ = true;
    bool failed_ = false;
};

void AdPanelFloodTest::initTestCase() {
    server_ = std::make_unique<LoopbackServer>(listening_socket);
    QVERIFY(server_->port() != 0);
}

void AdPanelFloodTest::init() {
    // Each case starts the program and its engine anew, seconds each: the run ends at the first
    // failure so that it is told at once.
    if (failed_) {
        QSKIP("an earlier case failed");
    }
    desktop_ = std::make_unique<DesktopRecorder>();
}

void AdPanelFloodTest::cleanup() {
    failed_ = failed_ || QTest::currentTestFailed();
    program_.reset();
    desktop_.reset();
    view_ = nullptr;
}

void AdPanelFloodTest::start_program() {
    program_ = std::make_unique<ProgramUnderTest>();
    view_ = program_->control<WebView>(name::ad_panel);
    QVERIFY(view_ != nullptr);
    loading_ = true;
    connect(view_->browser()->page(), &QWebEnginePage::loadStarted, this, [this] { loading_ = true; });
    connect(view_->browser()->page(), &QWebEnginePage::loadFinished, this, [this] { loading_ = false; });
}

QString AdPanelFloodTest::run_script(const QString& script) {
    return run_page_script(view_->browser()->page(), script);
}

void AdPanelFloodTest::click_link() {
    QVERIFY(reach([&] { return run_script(QStringLiteral("!!document.getElementById('link')")) == "true"; }));
    QWidget* render = view_->browser()->focusProxy();
    QVERIFY(render != nullptr);
    const QPoint inside_link(100, 40);
    QTest::mouseMove(render, inside_link);
    QTest::mouseClick(render, Qt::LeftButton, {}, inside_link);
}

void AdPanelFloodTest::server_redirect_is_followed_inside_the_panel() {
    server_->redirect(ad_path(), "/moved%20ad.htm");
    server_->serve("/moved%20ad.htm", page_with_link("http://elsewhere.vaultrix.example/clicked"));
    const int moved_before = server_->requests("/moved%20ad.htm");
    start_program();

    // Until the panel has asked for the new address, or handed it to the browser instead.
    reach([&] { return server_->requests("/moved%20ad.htm") >= moved_before + 1 || !desktop_->opened.isEmpty(); });
    QCOMPARE(desktop_->opened, QStringList());
    QCOMPARE(server_->requests("/moved%20ad.htm"), moved_before + 1);
    QVERIFY(reach([&] { return !loading_; }));
    QTest::qWait(watch_ms);
    QCOMPARE(desktop_->opened, QStringList());
    QCOMPARE(server_->requests("/moved%20ad.htm"), moved_before + 1);
    QCOMPARE(view_->browser()->page()->url().path(QUrl::FullyEncoded), QStringLiteral("/moved%20ad.htm"));

    // A click still goes to the browser once, and the ad page comes back through its redirect.
    click_link();
    reach([&] { return !desktop_->opened.isEmpty(); });
    QCOMPARE(desktop_->opened, QStringList { "http://elsewhere.vaultrix.example/clicked" });
    reach([&] { return server_->requests("/moved%20ad.htm") >= moved_before + 2; });
    QCOMPARE(server_->requests("/moved%20ad.htm"), moved_before + 2);
    QTest::qWait(watch_ms);
    QCOMPARE(desktop_->opened, QStringList { "http://elsewhere.vaultrix.example/clicked" });
    QCOMPARE(server_->requests("/moved%20ad.htm"), moved_before + 2);
}

void AdPanelFloodTest::page_reloading_itself_stays_in_the_panel_data() {
    QTest::addColumn<QByteArray>("page");
    // Twice, then it stays: the page counts its loads in the tab's session.
    QTest::newRow("by script") << page_with_link("/x",
        "if ((sessionStorage.loads = (+sessionStorage.loads || 0) + 1) < 3) setTimeout(() => location.reload(), 50);");
    QTest::newRow("by a refresh, again and again")
        << QByteArray("<html><head><meta http-equiv=\"refresh\" content=\"0\"></head><body>ad</body></html>");
}

// A reload is no move away: the page the ad page's address led to (here through a server
// redirect, as the ad host may do) stays in the panel, and nothing reaches the browser.
void AdPanelFloodTest::page_reloading_itself_stays_in_the_panel() {
    QFETCH(QByteArray, page);
    const QByteArray path = "/reloading%20ad.htm";
    server_->redirect(ad_path(), path);
    server_->serve(path, page);
    const int requests_before = server_->requests(path);
    start_program();

    // Until it has reloaded twice, or something went to the browser instead.
    reach([&] { return server_->requests(path) >= requests_before + 3 || !desktop_->opened.isEmpty(); });
    QCOMPARE(desktop_->opened, QStringList());
    QVERIFY2(server_->requests(path) >= requests_before + 3, "the page did not reload itself twice");
    QCOMPARE(view_->browser()->page()->url().path(QUrl::FullyEncoded), QString::fromLatin1(path));
}

void AdPanelFloodTest::page_moving_itself_on_reaches_the_browser_once_data() {
    QTest::addColumn<QByteArray>("ad_page");
    const QByteArray away = "http://elsewhere.vaultrix.example/next";
    QTest::newRow("by script after loading")
        << page_with_link("/x", "setTimeout(() => { location.href = '" + away + "'; }, 50);");
    QTest::newRow("by script while loading") << page_with_link("/x", "location.replace('" + away + "');");
    QTest::newRow("by a refresh") << "<html><head><meta http-equiv=\"refresh\" content=\"0; url=" + away
            + "\"></head><body>ad</body></html>";
    QTest::newRow("by script, again and again")
        << page_with_link("/x", "setInterval(() => { location.href = '" + away + "'; }, 20);");
}

void AdPanelFloodTest::page_moving_itself_on_reaches_the_browser_once() {
    QFETCH(QByteArray, ad_page);
    server_->serve(ad_path(), ad_page);
    const int requests_before = ad_requests();
    start_program();

    reach([&] { return !desktop_->opened.isEmpty(); });
    QCOMPARE(desktop_->opened, QStringList { "http://elsewhere.vaultrix.example/next" });
    QTest::qWait(watch_ms);
    QCOMPARE(desktop_->opened, QStringList { "http://elsewhere.vaultrix.example/next" });
    // Loaded at start and once more when the panel went back to it.
    QCOMPARE(ad_requests(), requests_before + 2);
    QCOMPARE(program_->host.read_property(ui::main_control(name::ad_panel), Property::address), ui::ad_page_address);
}

void AdPanelFloodTest::pop_ups_without_a_click_reach_the_browser_once_and_a_click_still_opens() {
    server_->serve(ad_path(),
        page_with_link("http://elsewhere.vaultrix.example/clicked",
            "setInterval(() => { window.open('http://popup.vaultrix.example/p'); }, 20);"));
    const int requests_before = ad_requests();
    start_program();

    reach([&] { return !desktop_->opened.isEmpty(); });
    QCOMPARE(desktop_->opened, QStringList { "http://popup.vaultrix.example/p" });
    QTest::qWait(watch_ms);
    QCOMPARE(desktop_->opened, QStringList { "http://popup.vaultrix.example/p" });
    QCOMPARE(ad_requests(), requests_before + 1);

    click_link();
    const QStringList opened { "http://popup.vaultrix.example/p", "http://elsewhere.vaultrix.example/clicked" };
    reach([&] { return desktop_->opened.size() >= opened.size(); });
    QCOMPARE(desktop_->opened, opened);
    reach([&] { return ad_requests() >= requests_before + 2; });
    QCOMPARE(ad_requests(), requests_before + 2);
    QTest::qWait(watch_ms);
    QCOMPARE(desktop_->opened, opened);
    QCOMPARE(ad_requests(), requests_before + 2);
}

void AdPanelFloodTest::page_moving_itself_on_during_a_job_is_announced_once_the_job_has_ended() {
    server_->serve(ad_path(), page_with_link("/x"));
    const int requests_before = ad_requests();
    start_program();
    QTRY_VERIFY_WITH_TIMEOUT(!loading_, 10000);
    const QString away = QStringLiteral("http://elsewhere.vaultrix.example/next");

    // The job, on its worker, has the page move itself on and waits until the host holds the
    // navigation's event; the window meanwhile runs the wait's event loop.
    bool held = false;
    vaultrix::JobProgress progress;
    program_->host.run_with_progress(progress, {}, [&] {
        QMetaObject::invokeMethod(
            view_, [this, away] { view_->browser()->page()->runJavaScript("location.href = '" + away + "';"); },
            Qt::QueuedConnection);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(held = vaultrix::host::held_handler_count() > 0) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // No handler ran during the job: nothing reached the browser and the panel kept its page.
    QCOMPARE(desktop_->opened, QStringList());
    QCOMPARE(program_->host.read_property(ui::main_control(name::ad_panel), Property::address), ui::ad_page_address);
    QVERIFY2(held, "the page did not move itself on during the job");

    // Once the job has ended the handler hears of it, as of any page moving itself on.
    QTRY_COMPARE_WITH_TIMEOUT(desktop_->opened, QStringList { away }, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(ad_requests(), requests_before + 2, 10000);
    QTest::qWait(watch_ms);
    QCOMPARE(desktop_->opened, QStringList { away });
    QCOMPARE(program_->host.read_property(ui::main_control(name::ad_panel), Property::address), ui::ad_page_address);
}

void AdPanelFloodTest::page_switch_leaves_the_panel_alone_and_focuses_the_first_box_data() {
    QTest::addColumn<QString>("means");
    for (const char* means :
        { "tab strip", "menu item", "menu by keyboard", "Ctrl+Tab", "Ctrl+Shift+Tab", "Ctrl+PgDown", "Ctrl+PgUp" }) {
        QTest::newRow(means) << QString::fromLatin1(means);
    }
}

void AdPanelFloodTest::page_switch_leaves_the_panel_alone_and_focuses_the_first_box() {
    QFETCH(QString, means);
    // A page taller than the panel, scrolled down a way.
    server_->serve(ad_path(), "<html><body style=\"margin:0\"><div style=\"height:3000px\">ad</div></body></html>");
    start_program();
    QVERIFY(reach([&] { return !loading_; }));
    QCOMPARE(run_script(QStringLiteral("window.scrollTo(0, 500); window.scrollY")), QStringLiteral("500"));
    auto* tabs = program_->control(name::tab_control);
    auto* strip = tabs->findChild<QTabBar*>();
    QVERIFY(strip != nullptr);
    QWidget* engine = view_->browser()->focusProxy();
    int panel_focused = 0;
    FocusInCounter counter(engine, panel_focused);

    for (const int page : { 1, 0 }) {
        const std::string_view first_box = page == 1 ? name::decrypt_source_box : name::encrypt_source_box;
        // From a control in the middle of the page in front.
        QWidget* from = program_->control(page == 1 ? name::encrypt_password_box : name::decrypt_password_box);
        from->setFocus();
        reach([&] { return QApplication::focusWidget() == from; }, 5000);
        QCOMPARE(QApplication::focusWidget(), from);
        if (means == "tab strip") {
            QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(page).center());
        } else if (means == "menu item") {
            program_->window->findChild<QAction*>(page == 1 ? QStringLiteral("解密文件") : QStringLiteral("加密文件"))
                ->trigger();
        } else if (means == "menu by keyboard") {
            // Alt+P opens the program menu; its first two items are the pages.
            QTest::keyClick(from, Qt::Key_P, Qt::AltModifier);
            QVERIFY(reach([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
            QWidget* menu = QApplication::activePopupWidget();
            if (page == 1) {
                QTest::keyClick(menu, Qt::Key_Down);
            }
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            const QKeySequence key(means == "Ctrl+Tab" ? QKeySequence(Qt::CTRL | Qt::Key_Tab)
                    : means == "Ctrl+Shift+Tab"        ? QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)
                    : means == "Ctrl+PgDown"           ? QKeySequence(Qt::CTRL | Qt::Key_PageDown)
                                                       : QKeySequence(Qt::CTRL | Qt::Key_PageUp));
            QTest::keySequence(from, key);
        }
        reach([&] { return QApplication::focusWidget() == program_->control(first_box); }, 5000);
        QCOMPARE(QApplication::focusWidget(), program_->control(first_box));
        QCOMPARE(program_->host.read_property(ui::main_control(name::tab_control), Property::current_page),
            std::to_string(page));
    }
    QTest::qWait(300);
    QCOMPARE(panel_focused, 0);
    QCOMPARE(run_script(QStringLiteral("window.scrollY")), QStringLiteral("500"));
}

void AdPanelFloodTest::failed_ad_page_shows_a_quiet_page_and_is_not_retried_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("not found") << 404;
    QTest::newRow("server error") << 503;
}

void AdPanelFloodTest::failed_ad_page_shows_a_quiet_page_and_is_not_retried() {
    QFETCH(int, status);
    server_->serve(ad_path(), "<html><body>the host's own error text</body></html>", status);
    const int requests_before = ad_requests();
    start_program();

    QVERIFY2(reach([&] { return page_scheme() == QStringLiteral("data"); }), qPrintable(page_scheme()));
    QVERIFY(reach([&] { return run_script(QStringLiteral("document.readyState")) == QStringLiteral("complete"); }));
    const QColor face = program_->window->palette().color(QPalette::Window);
    QCOMPARE(run_script(QStringLiteral("getComputedStyle(document.body).backgroundColor")),
        QStringLiteral("rgb(%1, %2, %3)").arg(face.red()).arg(face.green()).arg(face.blue()));
    QCOMPARE(run_script(QStringLiteral("document.body.innerText")), QString());
    QTest::qWait(watch_ms);
    QCOMPARE(ad_requests(), requests_before + 1);
    QCOMPARE(desktop_->opened, QStringList());
    QCOMPARE(program_->host.read_property(ui::main_control(name::ad_panel), Property::address), ui::ad_page_address);
}

void AdPanelFloodTest::unreachable_ad_host_shows_a_quiet_page_data() {
    QTest::addColumn<QString>("address");
    // Every host but the ad host resolves to nothing here.
    QTest::newRow("host not found") << QStringLiteral("http://unreachable.vaultrix.example/ad.htm");
    // A loopback port that was free a moment ago: nobody listens on it.
    quint16 port = 0;
    const int closed = listen_on_loopback(port);
    QVERIFY(closed >= 0);
    ::close(closed);
    QTest::newRow("connection refused") << QStringLiteral("http://127.0.0.1:%1/ad.htm").arg(port);
}

void AdPanelFloodTest::unreachable_ad_host_shows_a_quiet_page() {
    QFETCH(QString, address);
    // A panel of its own, in a window of the button-face colour.
    QWidget window;
    window.resize(700, 150);
    auto* view = new WebView({ .address = address.toStdString(), .silent = true }, &window);
    view->resize(window.size());
    view_ = view;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QVERIFY2(reach([&] { return page_scheme() == QStringLiteral("data"); }), qPrintable(page_scheme()));
    QVERIFY(reach([&] { return run_script(QStringLiteral("document.readyState")) == QStringLiteral("complete"); }));
    const QColor face = window.palette().color(QPalette::Window);
    QCOMPARE(run_script(QStringLiteral("getComputedStyle(document.body).backgroundColor")),
        QStringLiteral("rgb(%1, %2, %3)").arg(face.red()).arg(face.green()).arg(face.blue()));
    QCOMPARE(run_script(QStringLiteral("document.body.innerText")), QString());
    // Nothing on it to read or press: it is no tab stop and takes no focus.
    view->setFocus();
    QCOMPARE(view->focusPolicy(), Qt::NoFocus);
    QVERIFY(QApplication::focusWidget() == nullptr || !view->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(!view->browser()->isEnabled());
    // The panel still names the ad page it stands for, and nothing went to the browser.
    QCOMPARE(QString::fromStdString(view->address()), address);
    QTest::qWait(watch_ms);
    QCOMPARE(page_scheme(), QStringLiteral("data"));
    QCOMPARE(desktop_->opened, QStringList());
    view_ = nullptr;
}

int main(int argc, char** argv) {
    return run_with_ad_host_on_loopback<AdPanelFloodTest>(argc, argv, listening_socket);
}

#include "ad_panel_flood_tests.moc"

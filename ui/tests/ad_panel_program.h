// The program around the ad panel's tests: the engine resolves the ad host to a loopback
// server and every other host to nothing, so no test touches the network.
#pragma once

#include "host/web_engine_environment.h"
#include "loopback_server.h"
#include "ui/web_links.h"

#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>

#include <cstdlib>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

// The path of the ad page's address, as the loopback server is asked for it.
inline QByteArray ad_path() {
    return QUrl::fromEncoded(QByteArray(vaultrix::ui::ad_page_address.data())).path(QUrl::FullyEncoded).toLatin1();
}

// Waits until `reached` holds, at most `ms`. Where QTRY_* on a failure waits twice as long again
// to say how long it should have waited, the check after this fails at the deadline; and a
// count or list waited for until it reaches its size, then compared, fails at once when a page
// goes past it.
// Short steps, as QTRY_* takes: QTest::qWaitFor hands the engine's busy event stream all the
// time left at once, and sees the condition only seconds after it came.
template <typename Condition> bool reach(Condition reached, int ms = 10000) {
    const QDeadlineTimer deadline(ms);
    while (!reached()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

// What `script` gives in `page`, as text; "(no answer)" when none comes within two seconds.
inline QString run_page_script(QWebEnginePage* page, const QString& script) {
    // Shared with the callback, which may come late or, when the page goes away meanwhile,
    // never.
    const auto answer = std::make_shared<std::optional<QString>>();
    page->runJavaScript(script, [answer](const QVariant& value) { *answer = value.toString(); });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, 2000)) {
        return QStringLiteral("(no answer)");
    }
    return **answer;
}

// Runs the QTest object `Test` in such an application. The server's socket, made before the
// application exists so that its port can go into the engine's command line, is left in
// `listening_socket` for the tests to serve on.
template <typename Test> int run_with_ad_host_on_loopback(int argc, char** argv, int& listening_socket) {
    // The engine's sandbox cannot run as root.
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // As the window program lets it: the page's tree for assistive technology.
    vaultrix::host::let_web_engine_describe_pages();
    quint16 port = 0;
    listening_socket = listen_on_loopback(port);
    if (listening_socket < 0) {
        return EXIT_FAILURE;
    }
    // The engine takes its switches from the program's arguments after --webEngineArgs (the
    // test's own arguments go to QTest only).
    const QByteArray ad_host = QUrl::fromEncoded(QByteArray(vaultrix::ui::ad_page_address.data())).host().toLatin1();
    QByteArray resolver_rules
        = "--host-resolver-rules=MAP " + ad_host + " 127.0.0.1:" + QByteArray::number(port) + ", MAP * ~NOTFOUND";
    QByteArray engine_arguments = "--webEngineArgs";
    std::vector<char*> app_arguments { argv[0], engine_arguments.data(), resolver_rules.data() };
    int app_argc = static_cast<int>(app_arguments.size());
    app_arguments.push_back(nullptr);
    QApplication app(app_argc, app_arguments.data());
    Test test;
    return QTest::qExec(&test, argc, argv);
}

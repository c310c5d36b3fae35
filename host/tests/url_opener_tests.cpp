// The opener behind QtHost::open_url: which addresses reach the desktop, and in what form.
// The desktop is a handler registered with QDesktopServices for every scheme tried.
#include "host/url_opener.h"

#include "test_support/desktop_recorder.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using vaultrix::test_support::DesktopRecorder;

class UrlOpenerTest : public QObject {
    Q_OBJECT

private slots:
    void web_addresses_reach_the_desktop_unchanged_data();
    void web_addresses_reach_the_desktop_unchanged();
    void other_addresses_are_dropped_data();
    void other_addresses_are_dropped();
    void opener_that_finds_no_browser_is_told_data();
    void opener_that_finds_no_browser_is_told();
};

void UrlOpenerTest::web_addresses_reach_the_desktop_unchanged_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("handed");
    const auto same = [](const char* name, const char* address) {
        QTest::newRow(name) << QByteArray(address) << QByteArray(address);
    };
    same("link with query", "http://www.vaultrix.example/pd.jsp?id=21&_pp=3_316");
    same("bare site", "http://www.vaultrix.example");
    same("encoded space", "http://ads.vaultrix.example/vaultrix%20ad.htm");
    same("trailing slash", "http://www.vaultrix.example/");
    same("https, port, encoded slash, fragment", "https://www.vaultrix.example:8443/a/b%2Fc?x=%E4%B8%AD#top");
    // QUrl keeps only one spelling of equivalent addresses (RFC 3986, 6.2.2): unreserved
    // characters decoded, hexadecimal digits in capitals.
    QTest::newRow("equivalent percent-encoding") << QByteArray("http://www.vaultrix.example/?x=%41&y=%e4%b8%ad")
                                                 << QByteArray("http://www.vaultrix.example/?x=A&y=%E4%B8%AD");
}

void UrlOpenerTest::web_addresses_reach_the_desktop_unchanged() {
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, handed);
    DesktopRecorder desktop;
    QVERIFY(vaultrix::host::is_web_address(address.toStdString()));
    vaultrix::host::open_in_browser(address.toStdString());
    QCOMPARE(desktop.opened, QStringList { QString::fromLatin1(handed) });
}

void UrlOpenerTest::other_addresses_are_dropped_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("local file") << QByteArray("file:///etc/passwd");
    QTest::newRow("script") << QByteArray("javascript:alert(1)");
    QTest::newRow("data") << QByteArray("data:text/html,<b>x</b>");
    QTest::newRow("mail") << QByteArray("mailto:someone@vaultrix.example");
    QTest::newRow("custom scheme") << QByteArray("vaultrix-test:payload");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("no scheme") << QByteArray("www.vaultrix.example/pd.jsp");
    QTest::newRow("scheme-relative") << QByteArray("//www.vaultrix.example/");
    QTest::newRow("lookalike scheme") << QByteArray("https-x://www.vaultrix.example/");
}

void UrlOpenerTest::other_addresses_are_dropped() {
    QFETCH(QByteArray, address);
    DesktopRecorder desktop;
    QVERIFY(!vaultrix::host::is_web_address(address.toStdString()));
    vaultrix::host::open_in_browser(address.toStdString());
    QCOMPARE(desktop.opened, QStringList {});
}

void UrlOpenerTest::opener_that_finds_no_browser_is_told_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("told");
    QTest::newRow("no method available") << 3 << true;
    QTest::newRow("the action failed at once") << 4 << true;
    QTest::newRow("opened") << 0 << false;
    QTest::newRow("bad syntax") << 1 << false;
}

// xdg-open found on the PATH, as a desktop without a browser has it: it starts, says on its
// error stream that it has no way to open the address, and ends with its status.
void UrlOpenerTest::opener_that_finds_no_browser_is_told() {
    QFETCH(int, status);
    QFETCH(bool, told);
    QTemporaryDir bin;
    const QString opened = bin.filePath(QStringLiteral("opened"));
    QFile script(bin.filePath(QStringLiteral("xdg-open")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$1\" >>'%1'\n"
                                "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit %2\n")
                     .arg(opened)
                     .arg(status)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":/usr/bin:/bin");

    vaultrix::host::run_opener_as_process();
    int times_told = 0;
    const std::string address = "http://www.vaultrix.example/nd.jsp?id=9&_np=107_318";
    QVERIFY(vaultrix::host::open_in_browser(address, [&] { ++times_told; }));
    // Once the opener has ended and been cleared away, what it said is known.
    QTRY_VERIFY(QFile::exists(opened) && qApp->findChildren<QProcess*>().isEmpty());
    qputenv("PATH", path);
    QCOMPARE(times_told, told ? 1 : 0);
    QFile handed(opened);
    QVERIFY(handed.open(QIODevice::ReadOnly));
    QCOMPARE(handed.readAll().trimmed(), QByteArray(address.c_str()));
}

QTEST_MAIN(UrlOpenerTest)
#include "url_opener_tests.moc"

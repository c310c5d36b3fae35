// The opener behind QtHost::open_url: which addresses reach the desktop, and in what form.
// The desktop is a handler registered with QDesktopServices for every scheme tried.
#include "host/url_opener.h"

#include "test_support/desktop_recorder.h"

#include <QGuiApplication>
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

QTEST_MAIN(UrlOpenerTest)
#include "url_opener_tests.moc"

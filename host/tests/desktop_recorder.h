// Stands in for the desktop's URL handler in tests: every address QDesktopServices is asked to
// open, in order, for the schemes listed (registered while the recorder lives).
#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

class DesktopRecorder final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* schemes[]
        = { "http", "https", "file", "javascript", "data", "mailto", "vaultrix-test" };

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

#include "test_support/desktop_recorder.h"

#include <QDesktopServices>

namespace vaultrix::test_support {

DesktopRecorder::DesktopRecorder() {
    for (const char* scheme : schemes) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
}

DesktopRecorder::~DesktopRecorder() {
    for (const char* scheme : schemes) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

void DesktopRecorder::open(const QUrl& url) {
    opened << QString::fromLatin1(url.toEncoded());
}

} // namespace vaultrix::test_support

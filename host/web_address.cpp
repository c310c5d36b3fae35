#include "host/web_address.h"

#include <QByteArray>
#include <QUrl>

namespace vaultrix::host {

bool is_web_address(std::string_view address) {
    // Tolerant parsing keeps the text as it stands: nothing is decoded or re-encoded.
    const QUrl url
        = QUrl::fromEncoded(QByteArray(address.data(), static_cast<qsizetype>(address.size())), QUrl::TolerantMode);
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace vaultrix::host

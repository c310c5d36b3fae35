#include "host/url_opener.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

namespace vaultrix::host {
namespace {

// Tolerant parsing keeps the text as it stands: nothing is decoded, re-encoded or normalised
// beyond what QUrl must do to hold it.
QUrl parse(std::string_view address) {
    return QUrl::fromEncoded(QByteArray(address.data(), static_cast<qsizetype>(address.size())), QUrl::TolerantMode);
}

} // namespace

bool is_web_address(std::string_view address) {
    const QUrl url = parse(address);
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool open_in_browser(std::string_view address) {
    if (!is_web_address(address)) {
        return true;
    }
    return QDesktopServices::openUrl(parse(address));
}

} // namespace vaultrix::host

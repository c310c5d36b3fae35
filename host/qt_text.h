// Texts between the host interface (UTF-8 in std::string) and Qt (QString).
#pragma once

#include <QString>

#include <string_view>

namespace vaultrix::host {

inline QString to_qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace vaultrix::host

#include "host/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vaultrix::host {

QTranslator* install_qt_translations(const QLocale& locale) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Tries the locale's languages in order (zh_CN: qtbase_zh_Hans_CN, qtbase_zh_CN, ...).
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace vaultrix::host

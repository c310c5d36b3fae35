// Qt's own texts (the buttons of the file dialog, the folder browser and the message boxes) in
// the user's language.
#pragma once

#include <QLocale>

class QTranslator;

namespace vaultrix::host {

// Installs Qt's translations (qtbase_*.qm from Qt's translations folder) for `locale` in the
// application. The translator belongs to the application (deleting it takes the translations
// out again); null when Qt has none for the locale, which leaves Qt's texts in English.
QTranslator* install_qt_translations(const QLocale& locale);

} // namespace vaultrix::host

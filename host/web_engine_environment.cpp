#include "host/web_engine_environment.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QtGlobal>

#include <unistd.h>

namespace vaultrix::host {
namespace {

bool web_log_wanted() {
    const QByteArray value = qgetenv("VAULTRIX_WEB_LOG");
    return !value.isEmpty() && value != "0";
}

} // namespace

void let_web_engine_describe_pages() {
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY")) {
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    }
}

void prepare_web_engine_environment() {
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    let_web_engine_describe_pages();
    if (web_log_wanted()) {
        return;
    }
    // Chromium's own lines (GPU, sandbox notes) below fatal ones; flags the user gave come first.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags.append(flags.isEmpty() ? "" : " ").append("--log-level=3");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // The engine's context dump and its notes in the default category ("Sandboxing disabled by
    // user."); rules set here rank below QT_LOGGING_RULES.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\n"
                                                    "default.info=false\n"
                                                    "js.info=false\n"
                                                    "js.warning=false"));
}

} // namespace vaultrix::host

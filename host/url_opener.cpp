#include "host/url_opener.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <chrono>
#include <memory>

namespace vaultrix::host {
namespace {

// Tolerant parsing keeps the text as it stands: nothing is decoded, re-encoded or normalised
// beyond what QUrl must do to hold it.
QUrl parse(std::string_view address) {
    return QUrl::fromEncoded(QByteArray(address.data(), static_cast<qsizetype>(address.size())), QUrl::TolerantMode);
}

bool opener_as_process = false;

// xdg-open's statuses for "no method available" and "the action failed".
constexpr int no_method_status = 3;
constexpr int action_failed_status = 4;
// A desktop's xdg-open may wait for the browser it starts; a failure later than this is the
// browser's own end, not the opening's.
constexpr std::chrono::seconds opening_time { 10 };

// Runs xdg-open for `url` and watches its end; false when there is no xdg-open.
bool run_opener(const QUrl& url, std::function<void()> when_not_opened) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        return false;
    }
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    process->setArguments({ QString::fromLatin1(url.toEncoded()) });
    process->setProcessChannelMode(QProcess::ForwardedChannels); // its messages go where ours go
    process->setStandardInputFile(QProcess::nullDevice());
    auto started = std::make_shared<QElapsedTimer>();
    auto tell = std::make_shared<std::function<void()>>(std::move(when_not_opened));
    const auto told_once = [tell] {
        if (*tell) {
            const auto run = std::move(*tell);
            *tell = nullptr;
            run();
        }
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [process, told_once](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            told_once();
            process->deleteLater();
        }
    });
    QObject::connect(
        process, &QProcess::finished, process, [process, started, told_once](int status, QProcess::ExitStatus how) {
            const bool soon = started->isValid() && std::chrono::milliseconds(started->elapsed()) < opening_time;
            if (how == QProcess::NormalExit
                && (status == no_method_status || (status == action_failed_status && soon))) {
                told_once();
            }
            process->deleteLater();
        });
    started->start();
    process->start();
    return true;
}

} // namespace

void run_opener_as_process() {
    opener_as_process = true;
}

bool open_in_browser(std::string_view address, std::function<void()> when_not_opened) {
    if (!is_web_address(address)) {
        return true;
    }
    if (opener_as_process && run_opener(parse(address), std::move(when_not_opened))) {
        return true;
    }
    // Qt's own ways: $BROWSER and the browsers it knows.
    return QDesktopServices::openUrl(parse(address));
}

} // namespace vaultrix::host

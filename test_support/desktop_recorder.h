// Stands in for the desktop's URL handler in tests: every address QDesktopServices is asked to
// open, in order, for the schemes listed (registered while the recorder lives).
#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace vaultrix::test_support {

class DesktopRecorder final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* schemes[]
        = { "http", "https", "file", "javascript", "data", "mailto", "vaultrix-test" };

    DesktopRecorder();
    ~DesktopRecorder() override;

    // Fully encoded, as handed over.
    QStringList opened;

public slots:
    void open(const QUrl& url);
};

} // namespace vaultrix::test_support

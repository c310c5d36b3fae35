#include "test_support/child_process.h"

#include <QCoreApplication>
#include <QProcess>

#include <utility>

namespace vaultrix::test_support {

ChildRun run_child(const QString& program, const QStringList& arguments, const ChildOptions& options) {
    QProcess child;
    child.setProcessEnvironment(options.environment);
    if (!options.working_directory.isEmpty()) {
        child.setWorkingDirectory(options.working_directory);
    }
    child.start(program, arguments);
    ChildRun run;
    if (!child.waitForStarted(static_cast<int>(options.deadline.count()))) {
        return run;
    }
    run.finished = child.waitForFinished(static_cast<int>(options.deadline.count()));
    if (!run.finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    run.crashed = child.exitStatus() == QProcess::CrashExit;
    run.exit_code = child.exitCode();
    run.out = child.readAllStandardOutput();
    run.err = child.readAllStandardError();
    return run;
}

ChildRun run_self(const QStringList& arguments, const QString& variable, const QString& value, ChildOptions options) {
    options.environment.insert(variable, value);
    return run_child(QCoreApplication::applicationFilePath(), arguments, options);
}

ChildLines run_self_for_lines(const QString& variable, const QString& value, ChildOptions options) {
    const ChildRun run = run_self({}, variable, value, std::move(options));
    if (!run.finished || run.crashed) {
        return {};
    }
    return { run.exit_code, QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts) };
}

} // namespace vaultrix::test_support

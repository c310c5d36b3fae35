// Runs a child process for a test with a deadline: a child that hangs is killed, and the test
// fails at the deadline instead of at its own timeout.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>

namespace vaultrix::test_support {

// Long enough for a child that starts a window (and a web engine) on a loaded machine.
inline constexpr std::chrono::milliseconds child_deadline { 20000 };

struct ChildRun {
    bool finished = false; // false: not started, or killed at the deadline
    bool crashed = false;
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

struct ChildOptions {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString working_directory; // the test's own when empty
    std::chrono::milliseconds deadline = child_deadline;
};

ChildRun run_child(const QString& program, const QStringList& arguments, const ChildOptions& options = {});

// This test program run again with `variable`=`value` added to its environment.
ChildRun run_self(
    const QStringList& arguments, const QString& variable, const QString& value, ChildOptions options = {});

// The exit code and the output lines of run_self without arguments; a child that crashed or
// was killed at the deadline ends with exit code -100 and no lines.
struct ChildLines {
    int exit_code = -100;
    QStringList lines;
};

ChildLines run_self_for_lines(const QString& variable, const QString& value, ChildOptions options = {});

} // namespace vaultrix::test_support

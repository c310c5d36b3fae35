// Answers the modal dialogs a test opens, as a user would, and makes sure none stays open.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace vaultrix::test_support {

// A message box as it was shown.
struct ShownBox {
    QString caption;
    QString text;
    int buttons = 0;
    bool modal = false;
};

// Answers every modal widget that appears with `answer`, until destroyed; the widgets it met
// are counted, and the message boxes kept in order.
//
// Whatever the outcome, nothing stays open: an answer that leaves its widget open fails the
// running test and the widget is closed, and after any failed check (inside the answer or
// before) every modal widget is closed, so that the test goes on to report the failure within
// moments instead of waiting in a dialog for its timeout. The answer runs from the event loop,
// not inside the watch, so that a dialog it opens in turn (a warning of a file dialog) is
// answered too.
class ModalAnswerer {
public:
    using Answer = std::function<void(QWidget* modal)>;

    explicit ModalAnswerer(Answer answer);
    ~ModalAnswerer();
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    int answered = 0;
    QStringList messages;
    std::vector<ShownBox> boxes;

private:
    void watch();
    void answer(const QPointer<QWidget>& modal);

    Answer answer_;
    QTimer timer_;
};

// Clicks OK in a message box (and leaves any other widget alone).
void press_ok(QWidget* modal);

// Closes `widget` as its title bar's close button would: a dialog is rejected.
void close_widget(QWidget* widget);
// Closes every modal widget that is open, the innermost first.
void close_modal_widgets();

// True once the running test, of QTest or of GoogleTest, has a failed check.
bool current_test_failed();
// Fails the running test, of QTest or of GoogleTest, with `message`.
void fail_current_test(const QString& message, const char* file, int line);

} // namespace vaultrix::test_support

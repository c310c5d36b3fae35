#include "test_support/modal_answerer.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vaultrix::test_support {
namespace {

// Marks a widget once met: boxes often reuse the address of the one before.
constexpr const char* answered_mark = "answered_by_test";

bool inside_google_test() {
    return ::testing::UnitTest::GetInstance()->current_test_info() != nullptr;
}

QString describe(const QWidget& widget) {
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget.metaObject()->className()), widget.windowTitle());
}

} // namespace

ModalAnswerer::ModalAnswerer(Answer answer)
    : answer_(std::move(answer)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { watch(); });
    timer_.start(10);
}

ModalAnswerer::~ModalAnswerer() {
    timer_.stop();
}

void ModalAnswerer::watch() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal->property(answered_mark).toBool()) {
        return;
    }
    modal->setProperty(answered_mark, true);
    ++answered;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        messages.push_back(box->text());
        boxes.push_back({ box->windowTitle(), box->text(), static_cast<int>(box->buttons().size()), box->isModal() });
    }
    // Queued, so that this timer is free to watch for what the answer opens.
    QMetaObject::invokeMethod(
        &timer_, [this, widget = QPointer<QWidget>(modal)] { answer(widget); }, Qt::QueuedConnection);
}

void ModalAnswerer::answer(const QPointer<QWidget>& modal) {
    if (modal.isNull() || !modal->isVisible()) {
        return;
    }
    answer_(modal);
    if (!modal.isNull() && modal->isVisible()) {
        if (!current_test_failed()) {
            fail_current_test(QStringLiteral("the answer left %1 open").arg(describe(*modal)), __FILE__, __LINE__);
        }
        close_widget(modal);
    }
    if (current_test_failed()) {
        close_modal_widgets();
    }
}

void press_ok(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        }
    }
}

void close_widget(QWidget* widget) {
    if (auto* dialog = qobject_cast<QDialog*>(widget)) {
        dialog->reject();
    } else {
        widget->close();
    }
    if (widget->isVisible()) {
        widget->hide();
    }
}

void close_modal_widgets() {
    // Bounded: a widget that refuses to go is hidden, which takes it off the modal stack.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            return;
        }
        close_widget(modal);
    }
}

bool current_test_failed() {
    return inside_google_test() ? ::testing::Test::HasFailure() : QTest::currentTestFailed();
}

void fail_current_test(const QString& message, const char* file, int line) {
    if (inside_google_test()) {
        ADD_FAILURE_AT(file, line) << message.toStdString();
    } else {
        QTest::qFail(qPrintable(message), file, line);
    }
}

} // namespace vaultrix::test_support

#include "host/qt_host.h"

#include "host/program_run.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>

#include <cstdlib>

namespace vaultrix::host {
namespace {

QString to_qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

Text from_qt(const QString& text) { return text.toStdString(); }

} // namespace

QtHost::QtHost() = default;
QtHost::~QtHost() = default;

void QtHost::register_window(std::string_view name, QWidget* window) { windows_[std::string(name)] = window; }

QWidget* QtHost::window(std::string_view name) const {
    const auto found = windows_.find(name);
    return found == windows_.end() ? nullptr : found->second.data();
}

Text QtHost::read_property(Control control, Property property) {
    QWidget* owner = window(control.window);
    if (owner == nullptr) {
        return {};
    }
    QObject* object = owner->findChild<QObject*>(to_qt(control.name));
    if (object == nullptr && owner->objectName() == to_qt(control.name)) {
        object = owner;
    }
    if (object == nullptr) {
        return {};
    }
    switch (property) {
    case Property::caption:
        if (auto* button = qobject_cast<QAbstractButton*>(object)) {
            return from_qt(button->text());
        }
        if (auto* label = qobject_cast<QLabel*>(object)) {
            return from_qt(label->text());
        }
        if (auto* action = qobject_cast<QAction*>(object)) {
            return from_qt(action->text());
        }
        return {};
    case Property::text:
        if (auto* edit = qobject_cast<QLineEdit*>(object)) {
            return from_qt(edit->text());
        }
        return {};
    case Property::current_page:
        if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
            return std::to_string(tabs->currentIndex());
        }
        return {};
    case Property::address:
    case Property::chosen_file:
        return {};
    }
    return {};
}

void QtHost::write_property(Control control, Property property, std::string_view value) {
    QWidget* owner = window(control.window);
    if (owner == nullptr) {
        return;
    }
    QObject* object = owner->findChild<QObject*>(to_qt(control.name));
    if (object == nullptr) {
        return;
    }
    const QString text = to_qt(value);
    switch (property) {
    case Property::caption:
        if (auto* button = qobject_cast<QAbstractButton*>(object)) {
            button->setText(text);
        } else if (auto* label = qobject_cast<QLabel*>(object)) {
            label->setText(text);
        } else if (auto* action = qobject_cast<QAction*>(object)) {
            action->setText(text);
        }
        return;
    case Property::text:
        if (auto* edit = qobject_cast<QLineEdit*>(object)) {
            edit->setText(text);
        }
        return;
    case Property::current_page:
        if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
            tabs->setCurrentIndex(text.toInt());
        }
        return;
    case Property::address:
    case Property::chosen_file:
        return;
    }
}

void QtHost::show_message(std::string_view text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), to_qt(text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool QtHost::choose_file(Control) { return false; }

Text QtHost::browse_for_folder(std::string_view) { return {}; }

void QtHost::show_window_modal(std::string_view) {}

void QtHost::set_tab_caption(Control tab_control, int page, std::string_view caption) {
    QWidget* owner = window(tab_control.window);
    auto* tabs = owner == nullptr ? nullptr : owner->findChild<QTabWidget*>(to_qt(tab_control.name));
    if (tabs == nullptr || page < 1 || page > tabs->count()) {
        return;
    }
    tabs->setTabText(page - 1, to_qt(caption));
}

void QtHost::open_url(std::string_view) {}

void QtHost::end_program(int code) {
    run_end_hook_once();
    std::exit(code);
}

} // namespace vaultrix::host

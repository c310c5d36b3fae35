#include "host/reader_speech.h"

#include <QAccessibleInterface>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>
#include <QWidget>

namespace vaultrix::host {
namespace {

// Qt's bridge to AT-SPI talks on its own connection to the accessibility bus, by this name; an
// event must come from it, so that the reader takes it for the object it already knows.
QDBusConnection bridge_connection() {
    return QDBusConnection(QStringLiteral("a11y"));
}

// The path Qt's bridge gives the object on the bus.
QString bus_path(QAccessibleInterface* object) {
    return QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(object));
}

} // namespace

void tell_text_change(QAccessibleInterface* object, QAccessible::Event kind, const QString& text) {
    if (object == nullptr || !QAccessible::isActive()
        || (kind != QAccessible::NameChanged && kind != QAccessible::DescriptionChanged)) {
        return;
    }
    QDBusConnection bus = bridge_connection();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(
        bus_path(object), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
    const QString property = kind == QAccessible::NameChanged ? QStringLiteral("accessible-name")
                                                              : QStringLiteral("accessible-description");
    signal.setArguments(
        { property, 0, 0, QVariant::fromValue(QDBusVariant(text)), QVariant::fromValue(QVariantMap()) });
    bus.send(signal);
}

void announce(const QString& text, QObject* about) {
    QObject* focused = QApplication::focusWidget();
    if (focused == nullptr) {
        focused = about;
    }
    if (focused == nullptr) {
        return;
    }
    QAccessibleInterface* object = QAccessible::queryAccessibleInterface(focused);
    if (object != nullptr && object->focusChild() != nullptr) {
        object = object->focusChild();
    }
    tell_text_change(object, QAccessible::NameChanged, text);
}

} // namespace vaultrix::host

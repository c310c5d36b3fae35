#include "test_support/assistive_technology.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <cstdlib>

namespace vaultrix::test_support {
namespace {

AssistiveTechnology* listening = nullptr;

QPlatformAccessibility* platform_accessibility() {
    QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    if (platform == nullptr) {
        std::abort(); // every platform the tests run on has one
    }
    return platform;
}

void record(QAccessibleEvent* event) {
    if (listening == nullptr) {
        return;
    }
    ToldUpdate update { event->type(), event->object(), {}, {}, {}, {} };
    switch (event->type()) {
    case QAccessible::TextInserted:
        update.texts << static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        update.texts << static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
        break;
    case QAccessible::TextUpdated:
        update.texts << static_cast<QAccessibleTextUpdateEvent*>(event)->textRemoved()
                     << static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
        break;
    case QAccessible::StateChanged:
        update.changed_states = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
        break;
    case QAccessible::ValueChanged:
        update.texts << static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
        break;
    default:
        break;
    }
    if (QAccessibleInterface* iface = event->accessibleInterface()) {
        update.name = iface->text(QAccessible::Name);
        update.state = iface->state();
        update.texts << iface->text(QAccessible::Value);
        if (QAccessibleTextInterface* text = iface->textInterface()) {
            update.texts << text->text(0, text->characterCount());
        }
    }
    listening->told.push_back(update);
}

} // namespace

AssistiveTechnology::AssistiveTechnology() {
    listening = this;
    QAccessible::installUpdateHandler(record);
    platform_accessibility()->setActive(true);
    QAccessible::setActive(true); // tells the observers (the web engine builds its tree then)
}

AssistiveTechnology::~AssistiveTechnology() {
    QAccessible::setActive(false);
    platform_accessibility()->setActive(false);
    QAccessible::installUpdateHandler(nullptr);
    listening = nullptr;
}

QVector<ToldUpdate> AssistiveTechnology::about(const QObject* object, QAccessible::Event type) const {
    QVector<ToldUpdate> found;
    for (const ToldUpdate& update : told) {
        if (update.object == object && update.type == type) {
            found.push_back(update);
        }
    }
    return found;
}

} // namespace vaultrix::test_support

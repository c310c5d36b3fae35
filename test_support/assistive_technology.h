// Stands in for a screen reader's arrival: switches on Qt's accessibility updates, which the
// widgets send only while assistive technology listens, and records what they tell it.
#pragma once

#include <QAccessible>
#include <QString>
#include <QVector>

namespace vaultrix::test_support {

// One update as Qt hands it on: its kind, the object it is about, the texts it carries (a text
// event's inserted and removed text, a value change's value) and the object's name then.
struct ToldUpdate {
    QAccessible::Event type;
    QObject* object;
    QStringList texts;
    QString name;
    QAccessible::State changed_states; // what a state change says changed
    QAccessible::State state; // the object's state then
};

// While it lives, the platform's accessibility is active (offscreen too) and every update goes
// to `told` instead of the platform. Handlers the host puts in front of it (the masking of
// password boxes) still run first. One at a time.
class AssistiveTechnology final {
public:
    AssistiveTechnology();
    ~AssistiveTechnology();
    AssistiveTechnology(const AssistiveTechnology&) = delete;
    AssistiveTechnology& operator=(const AssistiveTechnology&) = delete;

    QVector<ToldUpdate> told;

    // The updates about `object` of kind `type`.
    QVector<ToldUpdate> about(const QObject* object, QAccessible::Event type) const;
};

} // namespace vaultrix::test_support

// Counts the paint events a widget gets: a window that stays painted while a job runs is one
// whose event loop goes on.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace vaultrix::test_support {

class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

} // namespace vaultrix::test_support

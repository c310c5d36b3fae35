/*
 * Counts the live holders and queues actions beside their contexts. When the count falls to zero,
 * the queue is emptied into zero-delay timers, so the actions run from the event loop and not
 * inside the destructor.
 */
#include "host/handler_gate.h"

#include <QTimer>

#include <atomic>
#include <utility>
#include <vector>

namespace vaultrix::host {
namespace {

struct Waiting {
    QPointer<QObject> context;
    std::function<void()> action;
};

int holders = 0;
std::vector<Waiting>& waiting() {
    static std::vector<Waiting> actions;
    return actions;
}
// Follows the queue's size, so that held_handler_count can answer another thread without touching
// the vector.
std::atomic<std::size_t> waiting_count { 0 };

} // namespace

HandlersHeld::HandlersHeld() {
    ++holders;
}

HandlersHeld::~HandlersHeld() {
    if (--holders > 0) {
        return;
    }
    for (Waiting& entry : std::exchange(waiting(), {})) {
        if (entry.context) {
            QTimer::singleShot(0, entry.context.data(), std::move(entry.action));
        }
    }
    waiting_count.store(0);
}

bool handlers_held() {
    return holders > 0;
}

void run_when_handlers_free(QObject* context, std::function<void()> action) {
    waiting().push_back({ context, std::move(action) });
    waiting_count.store(waiting().size());
}

std::size_t held_handler_count() {
    return waiting_count.load();
}

} // namespace vaultrix::host

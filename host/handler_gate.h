// The host's promise that no handler of the program's windows starts while a job runs
// (Host::run_with_progress): the job's wait holds the handlers for its run, and whatever would
// raise one meanwhile (the web view's before-navigate event) waits here until the job has ended.
// User-interface thread only, but for held_handler_count.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <functional>

namespace vaultrix::host {

// Holds the handlers while it lives; nested ones hold them until the outermost has gone. The
// last one to go hands what waits to the event loop, in the order it came.
class HandlersHeld {
public:
    HandlersHeld();
    ~HandlersHeld();
    HandlersHeld(const HandlersHeld&) = delete;
    HandlersHeld& operator=(const HandlersHeld&) = delete;
};

// True while a HandlersHeld lives.
bool handlers_held();

// Runs `action` from the event loop once the handlers are no longer held, unless `context` is
// gone by then. Call only while they are held.
void run_when_handlers_free(QObject* context, std::function<void()> action);

// How many actions wait for the handlers to be free; any thread may ask.
std::size_t held_handler_count();

} // namespace vaultrix::host

#include "host/program_run.h"

#include <cstdlib>
#include <new>

namespace vaultrix::host {

// Written only by operator new below, on whichever thread's request failed (the web engine
// and the jobs run threads of their own): each thread keeps its own, so a handler's catch
// reads the size of its own request, and no other thread's write races with it.
static thread_local std::size_t failed_size = 0;

std::size_t failed_allocation_size() {
    return failed_size;
}

} // namespace vaultrix::host

// The standard's operator new, which also notes the size it could not get: a caller that
// catches std::bad_alloc (or asks with std::nothrow) still fails softly; one that does not
// ends the program through the host's fatal-error box, which names that size.
void* operator new(std::size_t size) {
    for (;;) {
        if (void* memory = std::malloc(size == 0 ? 1 : size)) {
            return memory;
        }
        if (std::new_handler handler = std::get_new_handler()) {
            handler();
            continue;
        }
        vaultrix::host::failed_size = size;
        throw std::bad_alloc();
    }
}

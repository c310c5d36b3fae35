// Exhausting memory ends the program with the host's fatal-error box, which names the size
// that could not be had. Every other allocation function of the library ends up here.
#include "host/program_run.h"

#include <cstdlib>
#include <new>

void* operator new(std::size_t size) {
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    static bool failing = false;
    if (failing) {
        std::_Exit(-1);
    }
    failing = true;
    vaultrix::host::fatal_error(vaultrix::host::allocation_failed_reason(size));
}

// Compiled into each program linked with the web view's engine half (the tests): their web views
// take it from here, not from the library beside the window program.
#include "host/web_engine_library.h"

namespace {

[[maybe_unused]] const bool engine_linked = (vaultrix::host::use_linked_engine_view(&vaultrix_make_engine_view), true);

} // namespace

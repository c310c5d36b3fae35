// Finds the web view's engine half (host/web_engine_view.h): linked into the program, as the
// tests link it, or loaded from its library, as the window program does once its window shows.
#pragma once

#include "host/web_engine_view.h"

namespace vaultrix::host {

using MakeEngineView = decltype(&vaultrix_make_engine_view);

// The engine half's maker, its library loaded first if the program was not linked with it, and
// Qt's global GL context made first if there is none (the engine's pages reach the window
// through it). Null when the library cannot be loaded; the reason is on standard error, once.
MakeEngineView engine_view_maker();

// Makes `maker` the engine half's maker, for a program linked with it (the tests): nothing is
// loaded then. Call before the first web view is shown.
void use_linked_engine_view(MakeEngineView maker);

} // namespace vaultrix::host

// Turns a window layout into Qt widgets.
#pragma once

#include "host/widgets.h"
#include "host_interface/layout.h"

#include <memory>

namespace vaultrix::host {

// Builds the window of `layout` with its menu bar and every control, each named by its
// layout name (its objectName), and binds their events to the layout's handlers. The window
// is centred on the screen and not yet shown. A window with `parent` is a dialog of it
// (no taskbar entry of its own).
std::unique_ptr<LayoutWindow> build_layout_window(const WindowLayout& layout, QWidget* parent = nullptr);

// The caption without its mnemonic marks ("打开(&O)" -> "打开(O)", "&Open" -> "Open").
QString without_mnemonic(const QString& caption);

} // namespace vaultrix::host

// What assistive technology (a screen reader, through AT-SPI on Linux) meets in the program's
// windows, where Qt's own accessible interfaces do not say what the windows mean.
#pragma once

namespace vaultrix::host {

// Installs the program's accessible interfaces, once; needs the QApplication.
// - The program lists only the windows that are shown, not the web engine's off-screen helper.
// - A window built as a dialog of another (the About window) is a dialog.
// - A tab control's strip lists its page tabs, the page in front selected, without the scroll
//   buttons it never shows; a tab is focused only when the strip itself has the focus.
// - The web view is one stop named as the view is: the engine inside is not listed, and the
//   focus going into the engine is told as the view's.
// - A dialog's row of buttons is not focused when one of its buttons is.
void install_accessibility();

} // namespace vaultrix::host

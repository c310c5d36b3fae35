// What assistive technology (a screen reader, through AT-SPI on Linux) meets in the program's
// windows, where Qt's own accessible interfaces do not say what the windows mean.
#pragma once

namespace vaultrix::host {

// Installs the program's accessible interfaces, once; needs the QApplication.
// - The program lists only the windows that are shown, not the web engine's off-screen helper.
// - A window built as a dialog of another (the About window) is a dialog.
// - A tab control's strip lists its page tabs, the page in front selected, without the scroll
//   buttons it never shows; a tab is focused only when the strip itself has the focus.
// - The web view is one stop named as the view is, holding the engine's view and its tree of the
//   page (links read by their names); the focus going into the engine is told as the view's.
// - A dialog's row of buttons is not focused when one of its buttons is.
// - A password box's text events carry password_mask_character for each character, never the
//   characters themselves (install_password_masking).
void install_accessibility();

// What a password box shows for each character, and tells assistive technology instead of it.
inline constexpr char16_t password_mask_character = u'*';

// Puts the masking of password boxes' text events in front of whatever receives Qt's
// accessibility updates now (the platform's bridge, or a handler a test installed), unless it
// is there already. install_accessibility calls it; QtHost calls it again for each host.
void install_password_masking();

} // namespace vaultrix::host

// What a screen reader on the AT-SPI bus (Orca) speaks of a change in the window, where Qt 6.4
// tells it wrong: its name- and description-change events carry the object's path where the new
// text belongs, which Orca 43 refuses ("bad content sent to speak()"), so a language switch went
// unsaid. Nothing happens without the bus (no screen reader, other platforms, tests).
#pragma once

#include <QAccessible>
#include <QString>

class QAccessibleInterface;

namespace vaultrix::host {

// Tells the bus that `object`'s name (NameChanged) or description (DescriptionChanged) is now
// `text`, as AT-SPI means the event. Orca speaks it when `object` has the focus.
void tell_text_change(QAccessibleInterface* object, QAccessible::Event kind, const QString& text);

// Has `text` spoken as the news of the control with the keyboard focus (else of `about`, when no
// window of the program is active), by the one way Orca 43 speaks a text a program chooses: a
// name change of the object it reads. The control's name itself stays.
void announce(const QString& text, QObject* about);

} // namespace vaultrix::host

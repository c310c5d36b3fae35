// What assistive technology reads of a line edit. Qt's own (6.4) answers a word query by walking
// QTextBoundaryFinder, which on some texts and offsets never ends: a screen reader's Ctrl+Right
// in a path box froze the window for good. It also tells the attribute run at every offset as
// empty, so that a reader splitting the text by runs lost its last character. This one answers
// every boundary kind at every offset from one pass over the text, and tells the whole text as
// one run of attributes.
#pragma once

#include <QAccessible>
#include <QStringView>

class QAccessibleInterface;
class QLineEdit;

namespace vaultrix::host {

// The piece of `text` around `offset` that a query by `boundary` means: characters one by one;
// words, runs of spaces and other characters each one piece (so "abc def/ghi" is "abc", " ",
// "def", "/", "ghi"); the whole text for sentences, paragraphs, lines and no boundary. At the
// end of the text (offset == its length) the last piece, but for characters the empty one there;
// an offset outside the text gives the empty piece at 0.
struct TextPiece {
    int start = 0;
    int end = 0;
};
TextPiece text_piece_at(QStringView text, int offset, QAccessible::TextBoundaryType boundary);
// The piece that ends where the piece at `offset` starts, and the one that starts where it ends:
// the empty piece at the text's start or end when there is none.
TextPiece text_piece_before(QStringView text, int offset, QAccessible::TextBoundaryType boundary);
TextPiece text_piece_after(QStringView text, int offset, QAccessible::TextBoundaryType boundary);

// The interface of `box`: its role, name and states as Qt's own tells them, its text and its
// editing. A password box tells one mask character for each of its characters, as it shows them.
QAccessibleInterface* line_edit_accessible(QLineEdit* box);

} // namespace vaultrix::host

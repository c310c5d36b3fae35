/*
 * Answers a screen reader's queries about a QLineEdit and carries out its edits. Three functions
 * without state cut a string into pieces: one finds the piece at an offset, the other two step
 * from that piece's start or end. LineEditAccessible hands them the text as displayed, after
 * checked() has resolved the offset, and told() writes the bounds and cuts out the string. It
 * keeps no copy of the text, so every answer is read from the box at the time of the call. Edits
 * go through the box's own setters and are dropped while it is read-only.
 */
#include "host/line_edit_accessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QVariant>

#include <algorithm>

namespace vaultrix::host {
namespace {

enum class CharacterKind { word, space, other };

CharacterKind kind_of(QChar character) {
    // Marks count as word characters, so a letter followed by a combining accent does not split
    // its word.
    if (character.isLetterOrNumber() || character.isMark() || character == u'_') {
        return CharacterKind::word;
    }
    return character.isSpace() ? CharacterKind::space : CharacterKind::other;
}

bool whole_text_piece(QAccessible::TextBoundaryType boundary) {
    return boundary != QAccessible::CharBoundary && boundary != QAccessible::WordBoundary;
}

// The piece that holds the character at `index` (0 <= index < length).
TextPiece piece_holding(QStringView text, int index, QAccessible::TextBoundaryType boundary) {
    const int length = static_cast<int>(text.size());
    if (whole_text_piece(boundary)) {
        return { 0, length };
    }
    if (boundary == QAccessible::CharBoundary) {
        // A surrogate pair is one character.
        int start = index;
        // An index on the low half steps back to the high one, so both halves give the same piece:
        // for a pair at 3 and 4, either index gives 3 to 5. A half without its partner stays a
        // piece of one unit.
        if (start > 0 && text[start].isLowSurrogate() && text[start - 1].isHighSurrogate()) {
            --start;
        }
        const int end = start + 1 < length && text[start].isHighSurrogate() && text[start + 1].isLowSurrogate()
            ? start + 2
            : start + 1;
        return { start, end };
    }
    const CharacterKind kind = kind_of(text[index]);
    // These are not merged with their neighbours: "//" is two pieces, while two spaces are one.
    if (kind == CharacterKind::other) {
        return { index, index + 1 };
    }
    // Grows both ways from `index` while the kind stays the same: in "abc def", index 5 goes back
    // to 4 and on to 7. Each step moves one place towards an end of the text, so both loops
    // finish.
    int start = index;
    while (start > 0 && kind_of(text[start - 1]) == kind) {
        --start;
    }
    int end = index + 1;
    while (end < length && kind_of(text[end]) == kind) {
        ++end;
    }
    return { start, end };
}

} // namespace

TextPiece text_piece_at(QStringView text, int offset, QAccessible::TextBoundaryType boundary) {
    const int length = static_cast<int>(text.size());
    if (offset < 0 || offset > length) {
        return {};
    }
    // No character stands at the end offset, so piece_holding cannot be asked about it. For words,
    // "abc" at 3 gives 0 to 3; for characters it gives 3 to 3.
    if (offset == length) {
        if (length == 0 || boundary == QAccessible::CharBoundary) {
            return { length, length };
        }
        return piece_holding(text, length - 1, boundary);
    }
    return piece_holding(text, offset, boundary);
}

TextPiece text_piece_before(QStringView text, int offset, QAccessible::TextBoundaryType boundary) {
    const TextPiece at = text_piece_at(text, offset, boundary);
    // A start of 0 means the first piece or an offset outside the text. Otherwise start - 1 is the
    // last character of the piece before: in "abc def", offset 5 lies in 4 to 7, and index 3 gives
    // the space, 3 to 4.
    if (at.start <= 0 || offset < 0 || offset > static_cast<int>(text.size())) {
        return {};
    }
    return piece_holding(text, at.start - 1, boundary);
}

TextPiece text_piece_after(QStringView text, int offset, QAccessible::TextBoundaryType boundary) {
    const int length = static_cast<int>(text.size());
    const TextPiece at = text_piece_at(text, offset, boundary);
    // The offset is tested here as well, because text_piece_at answers one outside the text with
    // an end of 0, which would pass for a place to go on from and give the first piece.
    if (offset < 0 || offset > length || at.end >= length) {
        return { length, length };
    }
    return piece_holding(text, at.end, boundary);
}

namespace {

class LineEditAccessible final : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit* box)
        : QAccessibleWidget(box, QAccessible::EditableText) { }

    // The two interfaces are separate base subobjects at different addresses. Each must be cast to
    // its own type before it becomes a void pointer, since the caller casts that pointer straight
    // back to the interface it asked for.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return shown_text();
        }
        return QAccessibleWidget::text(kind);
    }

    void setText(QAccessible::Text kind, const QString& text) override {
        if (kind != QAccessible::Value) {
            QAccessibleWidget::setText(kind, text);
            return;
        }
        // QLineEdit::setText changes a read-only box too, so the refusal has to be made here.
        if (!box()->isReadOnly()) {
            box()->setText(text);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = box()->isReadOnly();
        state.editable = !box()->isReadOnly();
        state.passwordEdit = box()->echoMode() != QLineEdit::Normal;
        state.selectableText = true;
        return state;
    }

    // The text interface.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // A line edit has at most one selection, so index 0 is the only one; any other reports 0
        // to 0.
        if (index == 0 && box()->hasSelectedText()) {
            *start = box()->selectionStart();
            *end = *start + static_cast<int>(box()->selectedText().size());
        }
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    // Replaces the present selection, as the box cannot hold a second one.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) {
            box()->deselect();
        }
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0) {
            // QLineEdit takes a start and a length, not an end: 2 to 5 becomes 2 and 3.
            box()->setSelection(start, end - start);
        }
    }

    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }

    QString text(int start, int end) const override {
        const QString shown = shown_text();
        // `start` is clamped first because it is the lower bound for `end`. A negative `end` means
        // the end of the text: in "abcdef", 4 and -1 give "ef", while 4 and 2 give an empty
        // string.
        start = std::clamp(start, 0, static_cast<int>(shown.size()));
        end = end < 0 ? static_cast<int>(shown.size()) : std::clamp(end, start, static_cast<int>(shown.size()));
        return shown.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(shown_text().size()); }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
        return told(text_piece_before(shown_text(), checked(offset), boundary), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
        return told(text_piece_after(shown_text(), checked(offset), boundary), start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
        return told(text_piece_at(shown_text(), checked(offset), boundary), start, end);
    }

    // One run over the whole text, without attributes of its own: Qt's tells an empty run at each
    // offset, which a reader that moves from run to run reads as the end of the text.
    QString attributes(int offset, int* start, int* end) const override {
        const int length = characterCount();
        // An offset equal to the length still belongs to the run, so a query at a caret behind the
        // last character gets its bounds too.
        if (offset < 0 || offset > length) {
            *start = *end = -1;
            return {};
        }
        *start = 0;
        *end = length;
        return {};
    }

    QRect characterRect(int offset) const override {
        // From the caret's place, which Qt tells: the box scrolls its text, and the scroll is its own.
        const QString shown = shown_text();
        const QFontMetrics metrics = box()->fontMetrics();
        const QRect caret = box()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int cursor = box()->cursorPosition();
        offset = std::clamp(offset, 0, static_cast<int>(shown.size()));
        // The caret's x already includes the scroll, so only the difference between the two prefix
        // widths is added. With the caret at 50, a prefix of 40 before it and one of 16 before
        // `offset`, x is 26.
        const int x
            = caret.x() + metrics.horizontalAdvance(shown.left(offset)) - metrics.horizontalAdvance(shown.left(cursor));
        // Behind the last character there is nothing to measure; a width of 1 keeps the rectangle
        // from being empty.
        const int width = offset < shown.size() ? metrics.horizontalAdvance(shown.mid(offset, 1)) : 1;
        const QRect local(x, caret.y(), width, caret.height());
        return QRect(box()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = box()->mapFromGlobal(point);
        return box()->rect().contains(local) ? box()->cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int start, int end) override {
        // The box keeps its caret in view, so moving the caret is what scrolls the text. `start`
        // comes last, and the caret stays there.
        box()->setCursorPosition(end);
        box()->setCursorPosition(start);
    }

    // The editable text interface.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        // deleteText and insertText come through here as well, so this one test covers all three
        // edits.
        if (box()->isReadOnly()) {
            return;
        }
        // Takes the real text, not shown_text(): an edit built on a password box's mask would
        // write the mask characters into the password.
        QString changed = box()->text();
        start = std::clamp(start, 0, static_cast<int>(changed.size()));
        end = std::clamp(end, start, static_cast<int>(changed.size()));
        changed.replace(start, end - start, text);
        box()->setText(changed);
        // setText leaves the caret at the end, so it is placed afterwards, behind the new text:
        // replacing 1 to 2 of "abc" by "XY" gives "aXYc" with the caret at 3.
        box()->setCursorPosition(start + static_cast<int>(text.size()));
    }

private:
    QLineEdit* box() const { return static_cast<QLineEdit*>(object()); }

    // What the box shows: a password box's mask characters, never the password.
    QString shown_text() const {
        switch (box()->echoMode()) {
        case QLineEdit::Normal:
            return box()->text();
        // With nothing shown, characterCount() is 0, and a caret offset above 0 lies outside the
        // text and gets an empty piece.
        case QLineEdit::NoEcho:
            return {};
        default:
            return box()->displayText();
        }
    }

    // The caret's offset for -2, as AT-SPI's callers use it.
    int checked(int offset) const { return offset == -2 ? box()->cursorPosition() : offset; }

    // Piece bounds are never negative, so the "to the end" meaning of a negative `end` in text()
    // cannot arise: the empty piece 0 to 0 gives an empty string, not the whole text.
    QString told(TextPiece piece, int* start, int* end) const {
        *start = piece.start;
        *end = piece.end;
        return text(piece.start, piece.end);
    }
};

} // namespace

QAccessibleInterface* line_edit_accessible(QLineEdit* box) {
    return new LineEditAccessible(box);
}

} // namespace vaultrix::host

#!/bin/sh
# screen_reader_text_queries.sh PROGRAM: a path box read as a screen reader reads it through
# AT-SPI: the word, line and character at, before and after every offset (what Orca asks on
# Ctrl+Left/Right) answer within the deadline and leave the window alive, and the text split by
# its attribute runs is the whole text. Runs PROGRAM on a virtual X server (xvfb-run) with a
# session bus and the accessibility bus of its own.
set -u
[ "${VAULTRIX_INNER:-}" = 1 ] || exec xvfb-run -a -n 230 dbus-run-session -- env VAULTRIX_INNER=1 sh "$0" "$@"

work=$(mktemp -d /tmp/vaultrix-reader.XXXXXX)
program=
trap '[ -n "$program" ] && kill "$program" 2>/dev/null; rm -rf "$work"' EXIT
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >/dev/null || exit 1
: >"$work/abc def-ghi.bin"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QTWEBENGINE_DISABLE_SANDBOX=1 "$1" "$work/abc def-ghi.bin" >"$work/log" 2>&1 &
program=$!

cat >"$work/read.py" <<'PY'
import pyatspi, sys, time

def box():
    for _ in range(200):  # the window and its bridge take a moment
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and (app.name or "").lower() == "vaultrix":
                found = pyatspi.findDescendant(app, lambda n: n.name == "要加密的原文件")
                if found is not None and found.queryText().characterCount > 0:
                    return found
        time.sleep(0.1)
    sys.exit("no source box with text on the bus")

text = box().queryText()
whole = text.getText(0, -1)
count = text.characterCount
B = pyatspi
kinds = {"char": B.TEXT_BOUNDARY_CHAR, "word start": B.TEXT_BOUNDARY_WORD_START, "word end": B.TEXT_BOUNDARY_WORD_END,
         "line start": B.TEXT_BOUNDARY_LINE_START, "sentence start": B.TEXT_BOUNDARY_SENTENCE_START}
wrong = []
for offset in range(count + 1):
    for name, kind in kinds.items():
        for ask in (text.getTextAtOffset, text.getTextBeforeOffset, text.getTextAfterOffset):
            piece, start, end = ask(offset, kind)
            if not (0 <= start <= end <= count) or piece != whole[start:end]:
                wrong.append("%s %s at %d: %r %d..%d" % (ask.__name__, name, offset, piece, start, end))
# The word under the caret as a reader speaks it after Ctrl+Right.
at = whole.index("def")
if text.getTextAtOffset(at, B.TEXT_BOUNDARY_WORD_START)[0] != "def":
    wrong.append("the word at %d is %r" % (at, text.getTextAtOffset(at, B.TEXT_BOUNDARY_WORD_START)[0]))
if text.getTextAtOffset(count, B.TEXT_BOUNDARY_LINE_START)[0] != whole:
    wrong.append("the line at the end is not the whole text")
covered, offset = "", 0
while offset < count:
    attributes, start, end = text.getAttributeRun(offset, False)
    if end <= offset:
        break
    covered += text.getText(offset, end)
    offset = end
if covered != whole:
    wrong.append("the attribute runs cover %r of %r" % (covered, whole))
print("\n".join(wrong[:10]) if wrong else "answered")
PY
answer=$(timeout 60 /usr/bin/python3 "$work/read.py" 2>&1)
status=$?
printf '%s\n' "$answer"
[ "$status" -ne 124 ] || { echo "the queries did not answer within 60 s: the window hangs"; exit 1; }
[ "$answer" = answered ] || exit 1
kill -0 "$program" 2>/dev/null || { echo "the window ended"; cat "$work/log"; exit 1; }

#!/usr/bin/env bash
# accessibility_tree.sh [PROGRAM]: prints the window program's tree as a screen reader meets it
# through AT-SPI: every shown object's role, name, description, states and labelled-by relation,
# in Simplified Chinese (at start), Traditional Chinese and English, and the About window. Runs
# the program (default build/app/vaultrix) under Xvfb with openbox and a session bus of its own.
# Needs xvfb, openbox, xdotool, dbus (dbus-run-session), at-spi2-core and python3-pyatspi.
set -eu
program=$(realpath "${1:-build/app/vaultrix}")
for tool in Xvfb openbox xdotool dbus-run-session gdbus; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "needs python3-pyatspi" >&2; exit 2; }

work=$(mktemp -d /tmp/vaultrix-tree.XXXX)
mkdir -m 700 "$work/run"
# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
wm=
trap 'kill $wm "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb gave no display within 10 s" >&2; exit 1; }
display=:$(head -n 1 "$work/display")
DISPLAY=$display openbox >/dev/null 2>&1 &
wm=$!
sleep 1

cat >"$work/tree.py" <<'PY'
import pyatspi, sys

def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and (app.name or "").lower() == "vaultrix":
            return app
    sys.exit("no accessible application named Vaultrix")

STATES = [("active", pyatspi.STATE_ACTIVE), ("focused", pyatspi.STATE_FOCUSED),
          ("selected", pyatspi.STATE_SELECTED), ("checked", pyatspi.STATE_CHECKED)]

def line(node, depth):
    states = node.getState()
    shown = [word for word, state in STATES if states.contains(state)]
    labels = [target.name for relation in node.getRelationSet()
              if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
              for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
    text = "  " * depth + f"{node.getRoleName()} \"{node.name}\""
    if node.description:
        text += f" ({node.description})"
    if shown:
        text += " [" + ", ".join(shown) + "]"
    if labels:
        text += " labelled by " + ", ".join(f"\"{label}\"" for label in labels)
    return text

def walk(node, depth):
    if not node.getState().contains(pyatspi.STATE_SHOWING) and depth > 1:
        return
    print(line(node, depth))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1)

root = program()
if sys.argv[1:2] == ["focus"]:
    # Gives the keyboard focus to the shown object of that name, as a screen reader's jump does.
    def find(node):
        if node.name == sys.argv[2] and node.getState().contains(pyatspi.STATE_SHOWING):
            return node
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            found = find(child) if child is not None else None
            if found is not None:
                return found
    target = find(root)
    if target is None or not target.queryComponent().grabFocus():
        sys.exit(f"cannot focus {sys.argv[2]}")
    sys.exit(0)
print(line(root, 0))
for i in range(root.childCount):
    window = root.getChildAtIndex(i)
    if sys.argv[1:] == ["dialogs"] and window.getRoleName() != "dialog":
        continue
    walk(window, 1)
PY

cat >"$work/inner.sh" <<'SH'
set -eu
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >/dev/null
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$PROGRAM" >"$WORK/program.log" 2>&1 &
pid=$!
window=""
for _ in $(seq 1 40); do
    window=$(xdotool search --onlyvisible --name '^Vaultrix$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || { echo "the window did not open"; kill "$pid"; exit 1; }
sleep 3
tree() { echo "== $1"; /usr/bin/python3 "$WORK/tree.py" ${2:-}; echo; }
pages() { # the page in front, then the other one (Ctrl+Tab) and back
    tree "$1, encrypt page"
    xdotool key ctrl+Tab; sleep 0.5
    tree "$1, decrypt page"
    xdotool key ctrl+Tab; sleep 0.5
}
pages "Simplified Chinese"
# The language button focused and pressed with Enter, once for each language.
/usr/bin/python3 "$WORK/tree.py" focus 切换界面语言; sleep 0.3
xdotool key Return; sleep 1
tree "Traditional Chinese, encrypt page"
xdotool key Return; sleep 1
pages "English"
/usr/bin/python3 "$WORK/tree.py" focus "Switch interface language"; sleep 0.3
xdotool key Return; sleep 1
# The About window from the Help menu: Alt+H, the last item, Enter.
xdotool key alt+h; sleep 0.5; xdotool key Up Return; sleep 1.5
tree "About window" dialogs
xdotool key Escape; sleep 0.5
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
SH

DISPLAY=$display XDG_RUNTIME_DIR=$work/run QTWEBENGINE_DISABLE_SANDBOX=1 PROGRAM=$program WORK=$work \
    timeout 120 dbus-run-session -- bash "$work/inner.sh"

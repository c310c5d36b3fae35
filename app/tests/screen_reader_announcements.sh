#!/bin/sh
# screen_reader_announcements.sh PROGRAM: what a screen reader hears through AT-SPI when the
# language button is pressed and when the page changes: name- and description-change events that
# carry the new text itself (Orca speaks such an event's text, and refuses Qt's own, which carry
# an object instead), the page's name after a page change. Runs PROGRAM on a virtual X server
# with a session bus and the accessibility bus of its own.
set -u
[ "${VAULTRIX_INNER:-}" = 1 ] || exec xvfb-run -a -n 200 dbus-run-session -- env VAULTRIX_INNER=1 sh "$0" "$@"

work=$(mktemp -d /tmp/vaultrix-told.XXXXXX)
program=
trap '[ -n "$program" ] && kill "$program" 2>/dev/null; rm -rf "$work"' EXIT
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >/dev/null || exit 1
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QTWEBENGINE_DISABLE_SANDBOX=1 "$1" >"$work/log" 2>&1 &
program=$!

cat >"$work/listen.py" <<'PY'
import pyatspi, sys, time
from gi.repository import GLib

def find(test):
    for _ in range(200):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and (app.name or "").lower() == "vaultrix":
                found = pyatspi.findDescendant(app, test)
                if found is not None:
                    return found
        time.sleep(0.1)
    sys.exit("not on the bus")

heard = []
def listen(event):
    if isinstance(event.any_data, str) and event.any_data:
        heard.append(event.any_data)
pyatspi.Registry.registerEventListener(listen, "object:property-change:accessible-name",
                                       "object:property-change:accessible-description")
button = find(lambda n: n.name == "切换界面语言")
tab = find(lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB and n.name == "解密文件")

def press(node):
    actions = node.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i) in ("Press", "press", "click"):
            actions.doAction(i)
            return
    actions.doAction(0)

steps = [lambda: press(button), lambda: press(tab), pyatspi.Registry.stop]
def next_step():
    steps.pop(0)()
    return bool(steps)
GLib.timeout_add(1500, next_step)
pyatspi.Registry.start()
wanted = ["切換介面語言", "繁體中文", tab.name]
missing = [w for w in wanted if w not in heard]
print("missing %r; heard %r" % (missing, heard) if missing else "heard")
PY
answer=$(timeout 60 /usr/bin/python3 "$work/listen.py" 2>&1)
status=$?
printf '%s\n' "$answer"
[ "$status" -ne 124 ] || { echo "no answer within 60 s"; exit 1; }
[ "$answer" = heard ]

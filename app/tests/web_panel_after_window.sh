#!/bin/sh
# web_panel_after_window.sh PROGRAM: the window program is not linked with the web engine (it
# loads the ad panel's engine half once its window shows, so the window does not wait for the
# engine and its GL driver), and the panel still loads its page: served here, through the engine's
# proxy setting, by a server that notes the page's load.
set -u
if readelf -d "$1" | grep NEEDED | grep -E -i 'webengine|quick|libGL|libEGL|libOpenGL'; then
    echo "the program is linked with what the web view needs; it must load it after the window shows"
    exit 1
fi
[ "${VAULTRIX_INNER:-}" = 1 ] || exec xvfb-run -a -n 210 env VAULTRIX_INNER=1 sh "$0" "$@"

work=$(mktemp -d /tmp/vaultrix-panel.XXXXXX)
server= program=
trap '[ -n "$program" ] && kill "$program" 2>/dev/null; [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
python3 "$(dirname "$0")/../../tools/ad_page_server.py" "$work/loaded" >"$work/port" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--proxy-server=127.0.0.1:$(cat "$work/port")" \
    "$1" >"$work/log" 2>&1 &
program=$!
for _ in $(seq 600); do [ -s "$work/loaded" ] && break; sleep 0.1; done
if [ ! -s "$work/loaded" ]; then
    cat "$work/log"
    echo "the ad panel's page did not load within 60 s"
    exit 1
fi
grep -q vaultrix-web.so "/proc/$program/maps" || { echo "the page loaded, but not in the engine's own library"; exit 1; }
# The engine's complaints when it starts without Qt's global GL context, and the program's own
# when it cannot load the library.
if grep -E 'stays empty|WebEngineContext used before|initialized from a plugin|must be set before' "$work/log"; then
    echo "the engine did not start as it should"
    exit 1
fi
echo "the ad panel's page loaded in the engine's library, which the program is not linked with"

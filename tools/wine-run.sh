#!/bin/sh
# Runs a Windows program of the cross build under wine without X: in the prefix
# $VAULTRIX_WINEPREFIX (made on first use; default: wine-prefix beside the current folder's
# build), with wine's debug output off and its browser and .NET stand-ins never installed.
set -eu
# wine64 itself: Debian's wine wrapper asks for wine32 at every run.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
export WINEPREFIX="${VAULTRIX_WINEPREFIX:-${WINEPREFIX:-$PWD/wine-prefix}}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
exec "$wine" "$@"

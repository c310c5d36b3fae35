#!/bin/sh
# tells_what_it_ignores.sh PROGRAM: an unknown option ends PROGRAM with status 1 and a pointer to
# --help, and files after the first are named as ignored on the error stream, before any window.
err=$("$1" first.txt second.txt third.txt --bogus 2>&1 >/dev/null)
status=$?
printf '%s\n' "$err"
[ "$status" -eq 1 ] || { echo "ended with status $status, not 1"; exit 1; }
printf '%s\n' "$err" | grep -q -F "Unknown option 'bogus'." || { echo "the unknown option is not named"; exit 1; }
printf '%s\n' "$err" | grep -q -F "Try 'vaultrix --help' for more information." || { echo "no hint of --help"; exit 1; }
printf '%s\n' "$err" | grep -q -F "only the first file is used, first.txt; 2 more ignored" \
    || { echo "the ignored files are not told"; exit 1; }

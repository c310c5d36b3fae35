#!/bin/sh
# answers_without_window.sh PROGRAM OPTION PATTERN: PROGRAM OPTION ends with status 0 and prints a
# text that matches the extended regular expression PATTERN.
out=$("$1" "$2") || { echo "$1 $2 ended with status $?"; exit 1; }
printf '%s\n' "$out"
printf '%s\n' "$out" | grep -q -E "$3" || { echo "no line matches: $3"; exit 1; }

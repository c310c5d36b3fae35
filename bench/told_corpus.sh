#!/usr/bin/env bash
# The content check on a corpus of real files (bench/make_told_corpus.sh): each file encrypted
# by RC4, then decrypted with the right password (none may be refused) and tested with
# WRONG random wrong passwords (default 1000), whose share refused is the figure. Usage:
#   bench/told_corpus.sh CORPUS_FOLDER [VAULTRIX_CLI]
set -eu
corpus=$(realpath "${1:?usage: $0 CORPUS_FOLDER [VAULTRIX_CLI]}")
cli=$(realpath "${2:-build-ci/cli/vaultrix-cli}")
wrong=${WRONG:-1000}
work=$(mktemp -d /tmp/vaultrix-told-corpus.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sealed" "$work/back"
printf 'the right password\n' >"$work/right"

files=0
for f in "$corpus"/*; do
    files=$((files + 1))
    "$cli" encrypt -q --algorithm rc4 --password-file "$work/right" -o "$work/sealed/$(basename "$f")" "$f"
done

# The right password: every file decrypts back, none refused.
refused=0
for f in "$corpus"/*; do
    b=$(basename "$f")
    if ! "$cli" decrypt -q -f --algorithm rc4 --password-file "$work/right" -o "$work/back/$b" "$work/sealed/$b" \
        || ! cmp -s "$f" "$work/back/$b"; then
        refused=$((refused + 1))
        echo "refused with the right password: $b"
    fi
done
echo "right password: $refused of $files files refused"
"$cli" test --algorithm rc4 --password-file "$work/right" "$work/sealed"/* | sed "s|$work/sealed/||"

# Wrong passwords: one test call per password over the whole corpus.
tested=0
noise=0
declare -A missed
for i in $(seq 1 "$wrong"); do
    head -c 12 /dev/urandom | base64 | tr -d '=+/' >"$work/wrong"
    while IFS= read -r line; do
        tested=$((tested + 1))
        case $line in
        *"random-looking data"*) noise=$((noise + 1)) ;;
        *) name=${line%%: *}; missed[${name##*/}]=$((${missed[${name##*/}]:-0} + 1)) ;;
        esac
    done < <("$cli" test --algorithm rc4 --password-file "$work/wrong" "$work/sealed"/* || true)
done
echo "wrong passwords: $noise of $tested decryptions refused ($(awk -v a="$noise" -v b="$tested" 'BEGIN { printf "%.2f", 100 * a / b }') %)"
for name in "${!missed[@]}"; do
    echo "  not refused: $name ${missed[$name]} times"
done

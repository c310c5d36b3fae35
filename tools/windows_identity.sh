#!/usr/bin/env bash
# The Windows build against the Linux build: each encrypts the same files (at the 4 MiB chunk
# boundaries, from a file and from a pipe, under a CJK password and name), each decrypts the
# other's, and every output must be byte-identical. Prints a table and "N same, M differ" last.
# tools/windows_identity.sh LINUX_CLI WINDOWS_EXE
set -u
linux=$(realpath "$1")
windows=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/vaultrix-windows-identity.XXXXXX)
export VAULTRIX_WINEPREFIX=${VAULTRIX_WINEPREFIX:-$(dirname "$(dirname "$windows")")/wine-prefix}
trap 'rm -rf "$work"' EXIT
w() { "$here/wine-run.sh" "$windows" "$@"; }
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }

printf '密码 pass\n' >"$work/pw"
mkdir -p "$work/l" "$work/w"
same=0
differ=0
printf '%-10s %-4s %-5s %s\n' bytes alg from result
for size in 0 1 7 8 4194303 4194304 4194305 9000003; do
  head -c "$size" /dev/urandom >"$work/文件$size"
  for alg in des rc4; do
    for from in file pipe; do
      l=$work/l/$alg$from$size
      o=$work/w/$alg$from$size
      if [ "$from" = file ]; then
        "$linux" encrypt -q --algorithm $alg --password-file "$work/pw" -o "$l" "$work/文件$size"
        w encrypt -q --algorithm $alg --password-file "$(winpath "$work/pw")" -o "$(winpath "$o")" "$(winpath "$work/文件$size")"
      else
        cat "$work/文件$size" | "$linux" encrypt -q --algorithm $alg --password-file "$work/pw" -o "$l" -
        cat "$work/文件$size" | w encrypt -q --algorithm $alg --password-file "$(winpath "$work/pw")" -o - - >"$o"
      fi
      # The files are random bytes, which the Linux build's content check refuses as a wrong
      # password's noise; this compares bytes only.
      "$linux" decrypt -q --no-content-check --algorithm $alg --password-file "$work/pw" -o "$l.back" "$o"
      w decrypt -q --algorithm $alg --password-file "$(winpath "$work/pw")" -o "$(winpath "$o.back")" "$(winpath "$l")"
      if cmp -s "$l" "$o" && cmp -s "$l.back" "$work/文件$size" && cmp -s "$o.back" "$work/文件$size"; then
        result=same; same=$((same + 1))
      else
        result=DIFFER; differ=$((differ + 1))
      fi
      printf '%-10s %-4s %-5s %s\n' "$size" $alg $from $result
    done
  done
done
echo "$same same, $differ differ"
[ "$differ" -eq 0 ]

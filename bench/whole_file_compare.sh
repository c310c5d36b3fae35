#!/usr/bin/env bash
# Whole files through vaultrix-cli beside what bounds them, in one run on this machine's disk:
#   - a 1 GiB file, DES encrypt and decrypt and RC4, against the copy floor (dd bs=4M
#     conv=fsync of the same file) and openssl enc -des-ecb, on every core and under
#     taskset -c 0,1 (two cores); best of REPEATS runs each;
#   - peak resident memory (/usr/bin/time -v) for 64 MiB, 1 GiB and a 4 GiB sparse file;
#   - 1000 files of 4 KiB (RC4) and 50 files of 20 MiB (DES) in one call against a plain
#     one-by-one writer (read, write, fsync, rename each).
# Prints each figure and its ratio. Usage:
#   bench/whole_file_compare.sh [VAULTRIX_CLI] [WORK_FOLDER]
# (defaults: build/cli/vaultrix-cli, a new folder under /var/tmp). Needs about 7 GiB free there.
set -eu
cli=$(realpath "${1:-build/cli/vaultrix-cli}")
[ -x "$cli" ] || { echo "no vaultrix-cli at $cli (build it first)" >&2; exit 1; }
parent=${2:-/var/tmp}
work=$(mktemp -d "$parent/vaultrix-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
repeats=${REPEATS:-2}
cd "$work"
mkdir -p out back

# seconds and peak KiB of one command, its output dropped
measure() { /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1; tail -n 1 "$work/time"; }
job() { # DIRECTION ALGORITHM FOLDER SOURCE [taskset prefix...]
  local direction=$1 algorithm=$2 folder=$3 source=$4; shift 4
  printf 'bench\n' | measure "$@" "$cli" "$direction" -f -q --algorithm "$algorithm" --password-stdin \
    --output-folder "$folder" "$source"
}
best() { printf '%s\n' "$@" | sort -g | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "1 GiB of random bytes on $(df --output=source . | tail -n 1), $(nproc) cores"
head -c $((1 << 30)) /dev/urandom >big.bin
sync

declare -A times
run_set() { # LABEL [taskset prefix...]
  local label=$1; shift
  local floor=() des_enc=() des_dec=() rc4=() ssl=() t m
  for _ in $(seq "$repeats"); do
    rm -f copy; read -r t m < <(measure "$@" dd if=big.bin of=copy bs=4M conv=fsync); floor+=("$t"); rm -f copy
    rm -f out/*; read -r t m < <(job encrypt des out big.bin "$@"); des_enc+=("$t")
    rm -f back/*; read -r t m < <(job decrypt des back out/加密过的big.bin "$@"); des_dec+=("$t")
    cmp -s big.bin back/解密过的加密过的big.bin || { echo "DES round trip differs" >&2; exit 1; }
    rm -f back/*; read -r t m < <(job encrypt rc4 back big.bin "$@"); rc4+=("$t")
    read -r t m < <(measure "$@" openssl enc -des-ecb -nopad -nosalt -K 0e0e0e0e0e0e0e0e -provider legacy \
      -provider default -in out/加密过的big.bin -out ssl.bin); ssl+=("$t"); rm -f ssl.bin
  done
  local f e d r s
  f=$(best "${floor[@]}"); e=$(best "${des_enc[@]}"); d=$(best "${des_dec[@]}"); r=$(best "${rc4[@]}")
  s=$(best "${ssl[@]}")
  echo "$label: floor (dd conv=fsync) ${f}s; openssl enc -des-ecb ${s}s"
  echo "  DES encrypt ${e}s = $(ratio "$e" "$f") x floor, openssl/ours $(ratio "$s" "$e")"
  echo "  DES decrypt ${d}s = $(ratio "$d" "$f") x floor, openssl/ours $(ratio "$s" "$d")"
  echo "  RC4 encrypt ${r}s = $(ratio "$r" "$f") x floor"
}
run_set "all cores"
run_set "2 cores (taskset -c 0,1)" taskset -c 0,1
rm -f out/* back/*

echo "DES encrypt of the 1 GiB file from a pipe (cat | vaultrix-cli -o FILE -) and from the file"
printf 'bench\n' >password
from_pipe=(); from_file=()
for _ in $(seq "$repeats"); do
  rm -f out/*; sync
  read -r t _ < <(measure sh -c "cat big.bin | '$cli' encrypt -f -q --algorithm des --password-file password -o out/piped -")
  from_pipe+=("$t")
  rm -f out/*; sync
  read -r t _ < <(measure "$cli" encrypt -f -q --algorithm des --password-file password -o out/piped big.bin)
  from_file+=("$t")
done
p=$(best "${from_pipe[@]}"); f=$(best "${from_file[@]}")
echo "  from a pipe ${p}s, from the file ${f}s = $(ratio "$p" "$f") x"
rm -f out/* password

echo "peak resident memory (/usr/bin/time -v)"
peak() { # DIRECTION ALGORITHM FOLDER SOURCE
  printf 'bench\n' | /usr/bin/time -v "$cli" "$1" -f -q --algorithm "$2" --password-stdin --output-folder "$3" "$4" \
    2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { printf "%d MiB", $2 / 1024 }'
}
head -c $((64 << 20)) big.bin >mid.bin
truncate -s 4G huge.bin
for file in mid.bin big.bin huge.bin; do
  line="  $(du --apparent-size -h "$file" | cut -f1) $file:"
  line+=" DES encrypt $( [ "$file" = huge.bin ] && echo "(beyond 2^31 - 12)" || peak encrypt des out "$file"),"
  [ "$file" != huge.bin ] && line+=" DES decrypt $(peak decrypt des back "out/加密过的$file"),"
  line+=" RC4 encrypt $(peak encrypt rc4 back "$file")"
  echo "$line"
  rm -f out/* back/*
done
rm -f big.bin mid.bin huge.bin

# COUNT files of SIZE bytes in one call against the one-by-one writer, best of REPEATS each.
python_writer=$(cat <<'PY'
import os, sys
source, target = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(source)):
    with open(os.path.join(source, name), "rb") as f:
        data = f.read()
    temporary = os.path.join(target, "." + name + ".tmp")
    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.write(fd, data)
    os.fsync(fd)
    os.close(fd)
    os.rename(temporary, os.path.join(target, name))
PY
)
batch_set() { # COUNT SIZE LABEL ALGORITHM
  echo "$1 files of $3, $4"
  rm -rf small plain; mkdir -p small plain
  for i in $(seq -w 1 "$1"); do head -c "$2" /dev/urandom >"small/f$i"; done
  sync
  local writer=() batch=() t w b
  for _ in $(seq "$repeats"); do
    rm -rf plain/* out/*; sync
    read -r t _ < <(measure python3 -c "$python_writer" small plain); writer+=("$t")
    sync
    read -r t _ < <(printf 'bench\n' | measure "$cli" encrypt -f -q --algorithm "$4" --password-stdin \
      --output-folder out small/*); batch+=("$t")
  done
  w=$(best "${writer[@]}"); b=$(best "${batch[@]}")
  echo "  one-by-one fsync writer ${w}s; vaultrix-cli in one call ${b}s = $(ratio "$b" "$w") x the writer"
  rm -rf small plain out/*
}
batch_set 1000 4096 "4 KiB" rc4
batch_set 50 $((20 << 20)) "20 MiB" des

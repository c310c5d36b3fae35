#!/usr/bin/env bash
# Whole files through vaultrix-cli beside what bounds them, in one run on this machine's disk:
#   - a 1 GiB file, DES encrypt and decrypt and RC4, against the copy floor (dd bs=4M
#     conv=fsync of the same file) and openssl enc -des-ecb, on every core and under
#     taskset -c 0,1 (two cores); best of REPEATS runs each;
#   - peak resident memory (/usr/bin/time -v) for 64 MiB, 1 GiB and a 4 GiB sparse file;
#   - a 1 GiB RC4 decryption with the content check and without, and `test` beside a
#     decryption into /dev/null (RC4 and DES);
#   - 1000 files of 4 KiB (RC4), 50 files of 20 MiB (DES, RC4) and 5 of 200 MiB (DES, RC4) in
#     one call against a plain one-by-one writer (read, write, fsync, rename each), with the
#     call's peak memory, and 200 files of 4 KiB in one call against a loop of one call a file;
#   - the sets of 4 KiB and 20 MiB in a tree of three levels as a folder run (-r into a mirrored
#     tree) against the same files as a flat list in one call, and the peak memory of a folder run
#     over 100,000 empty files against 10 (FOLDER_FILES=N for another count); ONLY=folders runs
#     these rows alone;
#   - a 32 MiB DES stream from a pipe into a pipe against cat | cat | cat, medians of 5;
#   - the window's time to be mapped on an Xvfb screen beside a bare Qt window of its size,
#     built here, and the time until the ad panel's page has loaded (from a loopback server the
#     engine is pointed at), medians of 5 interleaved rounds (needs Xvfb, xdotool, cmake and
#     the window program, VAULTRIX_APP, by default app/vaultrix beside cli/).
# Prints each figure and its ratio, and at the end each goal beside its figure. Usage:
#   bench/whole_file_compare.sh [VAULTRIX_CLI] [WORK_FOLDER]
# (defaults: build/cli/vaultrix-cli, a new folder under /var/tmp). Needs about 7 GiB free there.
set -eu
cli=$(realpath "${1:-build/cli/vaultrix-cli}")
tools=$(realpath "$(dirname "$0")/../tools")
[ -x "$cli" ] || { echo "no vaultrix-cli at $cli (build it first)" >&2; exit 1; }
app=$(realpath -m "${VAULTRIX_APP:-$(dirname "$cli")/../app/vaultrix}")
parent=${2:-/var/tmp}
work=$(mktemp -d "$parent/vaultrix-bench.XXXXXX")
cleanup() { [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null; [ -n "${server:-}" ] && kill "$server" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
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
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now() { date +%s.%N; }
since() { awk -v s="$1" -v e="$(now)" 'BEGIN { printf "%.4f", e - s }'; }
goals=() # "figure goal" lines for the closing note

# Folder runs. A tree of three levels (4 x 4 folders, then one more), each file's name its own,
# so the flat list can go into one output folder as well.
make_tree() { # COUNT SIZE
  rm -rf tree; local i d
  for i in 0 1 2 3; do for d in 0 1 2 3; do mkdir -p "tree/l$i/m$d/n"; done; done
  for i in $(seq -w 1 "$1"); do
    d="tree/l$((10#$i % 4))/m$((10#$i / 4 % 4))/n"
    if [ "$2" -eq 0 ]; then : >"$d/f$i"; else head -c "$2" /dev/urandom >"$d/f$i"; fi
  done
  sync
}
folder_set() { # COUNT SIZE LABEL ALGORITHM
  echo "$1 files of $3 in a tree of three levels, $4: a folder run beside the flat list in one call"
  make_tree "$1" "$2"
  local flat=() folder=() files=() t f r
  mapfile -d '' files < <(find tree -type f -print0 | sort -z)
  for _ in $(seq "$repeats"); do
    rm -rf flat mirror; mkdir flat; sync
    read -r t _ < <(measure "$cli" encrypt -q --algorithm "$4" --password-file "$work/pw" \
      --output-folder flat "${files[@]}"); flat+=("$t")
    rm -rf mirror; sync
    read -r t _ < <(measure "$cli" encrypt -r -q --algorithm "$4" --password-file "$work/pw" \
      --output-folder mirror tree); folder+=("$t")
    [ "$(find mirror -type f | wc -l)" -eq "$1" ] || { echo "the folder run left out files" >&2; exit 1; }
  done
  f=$(best "${flat[@]}"); r=$(best "${folder[@]}")
  echo "  flat list ${f}s; folder run ${r}s = $(ratio "$r" "$f") x the flat list"
  goals+=("folder run of $1 x $3 ($4): $(ratio "$r" "$f") x the flat list (goal <= 1.1)")
  rm -rf tree flat mirror
}
folder_peak() { # COUNT: the peak KiB of a folder run over COUNT empty files
  make_tree "$1" 0
  rm -rf mirror
  read -r _ m < <(measure "$cli" encrypt -r -q --algorithm rc4 --password-file "$work/pw" --output-folder mirror tree)
  echo "$m"
  rm -rf tree mirror
}
folder_rows() {
  printf 'bench\n' >"$work/pw"
  folder_set 1000 4096 "4 KiB" rc4
  folder_set 50 $((20 << 20)) "20 MiB" des
  local many=${FOLDER_FILES:-100000} few_kib many_kib
  echo "peak resident memory of a folder run of empty files, 10 beside $many"
  few_kib=$(folder_peak 10); many_kib=$(folder_peak "$many")
  echo "  10 files ${few_kib} KiB; $many files ${many_kib} KiB: $(( (many_kib - few_kib) / 1024 )) MiB more"
  goals+=("folder run peak memory: $many empty files $(( (many_kib - few_kib) / 1024 )) MiB above 10 (goal <= 8)")
}
if [ "${ONLY:-}" = folders ]; then
  folder_rows
  echo "goals, from this run:"
  printf '  %s\n' "${goals[@]}"
  exit 0
fi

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
batch_set() { # COUNT SIZE LABEL ALGORITHM GOAL
  echo "$1 files of $3, $4"
  rm -rf small plain; mkdir -p small plain
  for i in $(seq -w 1 "$1"); do head -c "$2" /dev/urandom >"small/f$i"; done
  sync
  local writer=() batch=() t w b m peak=0
  for _ in $(seq "$repeats"); do
    rm -rf plain/* out/*; sync
    read -r t _ < <(measure python3 -c "$python_writer" small plain); writer+=("$t")
    sync
    read -r t m < <(printf 'bench\n' | measure "$cli" encrypt -f -q --algorithm "$4" --password-stdin \
      --output-folder out small/*); batch+=("$t"); [ "$m" -gt "$peak" ] && peak=$m
  done
  w=$(best "${writer[@]}"); b=$(best "${batch[@]}")
  echo "  one-by-one fsync writer ${w}s; vaultrix-cli in one call ${b}s = $(ratio "$b" "$w") x the writer," \
    "peak $((peak / 1024)) MiB"
  [ -n "${5:-}" ] && goals+=("$1 x $3 by $4 in one call: $(ratio "$b" "$w") x the one-by-one writer (goal <= $5), peak $((peak / 1024)) MiB (goal <= 32)")
  rm -rf small plain out/*
}
batch_set 1000 4096 "4 KiB" rc4
batch_set 50 $((20 << 20)) "20 MiB" des
batch_set 50 $((20 << 20)) "20 MiB" rc4 0.55
batch_set 5 $((200 << 20)) "200 MiB" rc4 0.55
batch_set 5 $((200 << 20)) "200 MiB" des 0.55

echo "200 files of 4 KiB (RC4): one call a file in a loop, and all in one call"
rm -rf small; mkdir -p small; for i in $(seq -w 1 200); do head -c 4096 /dev/urandom >"small/f$i"; done
printf 'bench\n' >password
loop=(); one=()
for _ in $(seq "$repeats"); do
  rm -f out/*; sync; s0=$(now)
  for f in small/*; do "$cli" encrypt -f -q --algorithm rc4 --password-file password --output-folder out "$f"; done
  loop+=("$(since "$s0")")
  rm -f out/*; sync; s0=$(now)
  "$cli" encrypt -f -q --algorithm rc4 --password-file password --output-folder out small/*; one+=("$(since "$s0")")
done
l=$(best "${loop[@]}"); o=$(best "${one[@]}")
echo "  a loop of calls ${l}s; one call ${o}s; the loop takes $(ratio "$l" "$o") x"
rm -rf small out/*

echo "a 32 MiB DES stream from a pipe into a pipe (cat | vaultrix-cli encrypt -o - - | cat) beside cat | cat | cat"
head -c $((32 << 20)) /dev/urandom >stream.bin
floors=(); pipes=(); ratios=()
for _ in 1 2 3 4 5; do
  s0=$(now); cat stream.bin | cat | cat >/dev/null; f=$(since "$s0"); floors+=("$f")
  s0=$(now); cat stream.bin | "$cli" encrypt -q --password-file password -o - - | cat >/dev/null; p=$(since "$s0")
  pipes+=("$p"); ratios+=("$(ratio "$p" "$f")")
done
pipe_ratio=$(median "${ratios[@]}")
echo "  cat floor $(median "${floors[@]}")s; vaultrix-cli $(median "${pipes[@]}")s = ${pipe_ratio} x the floor (median of pairs)"
goals+=("32 MiB DES stream pipe to pipe: ${pipe_ratio} x cat | cat | cat (goal <= 1.2)")
rm -f stream.bin password

window_rows() {
  for c in Xvfb xdotool cmake python3; do command -v "$c" >/dev/null || { echo "  (skipped: needs $c)"; return; }; done
  [ -x "$app" ] || { echo "  (skipped: no window program at $app; VAULTRIX_APP names it)"; return; }
  mkdir -p bare run && chmod 700 run
  cat >bare/main.cpp <<'CPP'
#include <QApplication>
#include <QWidget>
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("BareQt");
    window.resize(600, 422);
    window.show();
    return app.exec();
}
CPP
  printf 'cmake_minimum_required(VERSION 3.16)\nproject(bare CXX)\nfind_package(Qt6 REQUIRED COMPONENTS Widgets)\nadd_executable(bareqt main.cpp)\ntarget_link_libraries(bareqt Qt6::Widgets)\n' >bare/CMakeLists.txt
  (cmake -S bare -B bare/b -DCMAKE_BUILD_TYPE=Release && cmake --build bare/b) >bare.log 2>&1 \
    || { echo "  (skipped: the bare Qt window did not build, see bare.log)"; return; }
  # The ad page from a loopback server, the engine's proxy for every address: the page reports
  # its load back, so the panel's time to a loaded page is measured whatever the ad host.
  python3 "$tools/ad_page_server.py" loaded >port & server=$!
  for _ in $(seq 100); do [ -s port ] && break; sleep 0.05; done
  local disp=:$((300 + RANDOM % 200))
  Xvfb "$disp" -screen 0 1280x800x24 >/dev/null 2>&1 & xvfb=$!
  sleep 1
  mapped() { # TITLE PROGRAM: seconds to a visible window with that title, and to the page's load report
    : >loaded
    local s0; s0=$(now)
    DISPLAY=$disp XDG_RUNTIME_DIR=$work/run QTWEBENGINE_DISABLE_SANDBOX=1 \
      QTWEBENGINE_CHROMIUM_FLAGS="--proxy-server=127.0.0.1:$(cat port)" "$2" >/dev/null 2>&1 &
    local p=$! m l=-
    for _ in $(seq 6000); do DISPLAY=$disp xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && break; sleep 0.005; done
    m=$(since "$s0")
    if [ "$1" = '^Vaultrix$' ]; then
      for _ in $(seq 400); do [ -s loaded ] && break; sleep 0.01; done
      [ -s loaded ] && l=$(awk -v s="$s0" 'NR == 1 { printf "%.4f", $1 - s }' loaded)
    fi
    sleep 1; kill $p 2>/dev/null || true; wait $p 2>/dev/null || true; sleep 0.3
    echo "$m $l"
  }
  local ratios=() apps=() bares=() loads=() a l b
  for r in 0 1 2 3 4 5; do
    read -r a l < <(mapped '^Vaultrix$' "$app"); read -r b _ < <(mapped '^BareQt$' bare/b/bareqt)
    [ "$r" -eq 0 ] && continue # the first round warms the caches
    apps+=("$a"); bares+=("$b"); loads+=("$l"); ratios+=("$(ratio "$a" "$b")")
  done
  kill "$xvfb" "$server" 2>/dev/null; xvfb=; server=
  window_ratio=$(median "${ratios[@]}")
  echo "  mapped after $(median "${apps[@]}")s; a bare Qt window $(median "${bares[@]}")s = ${window_ratio} x (median of pairs)"
  echo "  the ad panel's page loaded $(median "${loads[@]}")s after the start"
  goals+=("window mapped: ${window_ratio} x a bare Qt window (goal <= 2); ad page loaded after $(median "${loads[@]}")s")
}
folder_rows

# The content check beside none, on a 1 GiB RC4 decryption of a file that is not noise (this
# program and lines of numbers over and over, so the check passes it), and `test` beside a
# decryption into /dev/null.
told_rows() {
  echo "1 GiB RC4 decrypt into /dev/null with the content check and without; test beside it"
  local unit
  unit=$(mktemp "$work/unit.XXXXXX")
  { cat "$cli"; seq 1 200000; } >"$unit"
  while [ "$(stat -c %s told.bin 2>/dev/null || echo 0)" -lt $((1 << 30)) ]; do cat "$unit" >>told.bin; done
  truncate -s $((1 << 30)) told.bin
  printf 'bench\n' >told.pw
  "$cli" encrypt -f -q --algorithm rc4 --password-file told.pw -o told.rc4 told.bin
  "$cli" encrypt -f -q --algorithm des --password-file told.pw -o told.des told.bin
  local with=() without=() tested=() des_test=() des_dec=() t
  for _ in $(seq $((repeats + 2))); do
    read -r t _ < <(measure "$cli" decrypt -f -q --algorithm rc4 --password-file told.pw -o /dev/null told.rc4); with+=("$t")
    read -r t _ < <(measure "$cli" decrypt -f -q --no-content-check --algorithm rc4 --password-file told.pw \
      -o /dev/null told.rc4); without+=("$t")
    read -r t _ < <(measure "$cli" test --algorithm rc4 --password-file told.pw told.rc4); tested+=("$t")
    read -r t _ < <(measure "$cli" test --password-file told.pw told.des); des_test+=("$t")
    read -r t _ < <(measure "$cli" decrypt -f -q --password-file told.pw -o /dev/null told.des); des_dec+=("$t")
  done
  local w n r dt dd
  w=$(best "${with[@]}"); n=$(best "${without[@]}"); r=$(best "${tested[@]}")
  dt=$(best "${des_test[@]}"); dd=$(best "${des_dec[@]}")
  echo "  RC4 with the check ${w}s, without ${n}s = $(ratio "$w" "$n") x; test ${r}s = $(ratio "$r" "$w") x the decryption"
  echo "  DES test ${dt}s, decrypt into /dev/null ${dd}s = $(ratio "$dt" "$dd") x"
  goals+=("content check: $(ratio "$w" "$n") x a 1 GiB RC4 decrypt without it (goal <= 1.02)")
  goals+=("test on 1 GiB: RC4 $(ratio "$r" "$w") x, DES $(ratio "$dt" "$dd") x a decrypt into /dev/null (goal <= 1)")
  rm -f told.bin told.rc4 told.des told.pw "$unit"
}
told_rows

echo "the window's time to appear, on an Xvfb screen, beside a bare Qt window of its size"
window_rows

echo "goals, from this run:"
printf '  %s\n' "${goals[@]}"

#!/usr/bin/env bash
# Makes a corpus of real files of many types on this machine, by the programs that make them
# (whichever are installed): documents, images, archives, compressed streams, sound, video,
# programs, text in three encodings, a database, an empty and a 1-byte file. For
# bench/told_corpus.sh, which measures the content check on them. Usage:
#   bench/make_told_corpus.sh FOLDER [VAULTRIX_CLI]
# Prints the files made with their types (file -b). Not for CI: it needs tools the build does
# not (imagemagick, ghostscript, groff, sox with MP3, ffmpeg, 7z, zstd, lz4, sqlite3).
set -u
out=${1:?usage: $0 FOLDER [VAULTRIX_CLI]}
cli=$(realpath "${2:-build-ci/cli/vaultrix-cli}")
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
cd "$out" || exit 1
have() { command -v "$1" >/dev/null 2>&1; }
made() { [ -s "$1" ] || [ "$1" = empty.bin ]; }

# Text: the README in UTF-8, GBK and UTF-16 (with its byte order mark), CSV, JSON, XML, HTML.
cp "$here/README.md" readme-utf8.md
printf '报告：第一季度的数字，都在这里。\n%.0s' $(seq 1 200) | iconv -f UTF-8 -t GBK >report-gbk.txt
printf '报告：第一季度的数字，都在这里。\n%.0s' $(seq 1 200) | iconv -f UTF-8 -t UTF-16 >report-utf16.txt
{ echo "id,name,amount,date"; for i in $(seq 1 2000); do echo "$i,item $i,$((i * 37 % 1000)).$((i % 100)),2026-$((i % 12 + 1))-$((i % 28 + 1))"; done; } >table.csv
{ echo '{"rows": ['; for i in $(seq 1 500); do echo "{\"id\": $i, \"name\": \"item $i\"},"; done; echo '{}]}'; } >rows.json
{ echo '<?xml version="1.0" encoding="UTF-8"?><rows>'; for i in $(seq 1 500); do echo "<row id=\"$i\">item $i</row>"; done; echo '</rows>'; } >rows.xml
{ echo '<!DOCTYPE html><html><head><title>t</title></head><body>'; sed 's/^/<p>/' "$here/README.md"; echo '</body></html>'; } >page.html

# Documents: PostScript and PDF of the manual page.
if have groff; then groff -man -Tps "$here/cli/vaultrix-cli.1" >manual.ps 2>/dev/null; fi
if have ps2pdf && [ -s manual.ps ]; then ps2pdf manual.ps manual.pdf; fi

# Images.
if have convert; then
    convert -size 320x240 plasma:fractal photo.png
    convert photo.png -quality 85 photo.jpg
    convert photo.png photo.gif
    convert photo.png photo.tiff
    convert photo.png photo.bmp
    convert photo.png photo.webp 2>/dev/null
fi

# Archives and compressed streams of the README and the images.
if have zip; then zip -q -r bundle.zip readme-utf8.md table.csv photo.png 2>/dev/null; fi
if have 7z; then 7z a -bd -bso0 bundle.7z readme-utf8.md table.csv photo.png >/dev/null; fi
tar -cf bundle.tar readme-utf8.md table.csv
gzip -c table.csv >table.csv.gz
if have xz; then xz -c table.csv >table.csv.xz; fi
if have bzip2; then bzip2 -c table.csv >table.csv.bz2; fi
if have zstd; then zstd -q -c table.csv >table.csv.zst; fi
if have lz4; then lz4 -q -c table.csv >table.csv.lz4; fi

# Sound and video.
if have sox; then
    sox -n -r 44100 -c 2 tone.wav synth 3 sine 440 sine 660 2>/dev/null
    sox tone.wav tone.flac 2>/dev/null
    sox tone.wav tone.mp3 2>/dev/null
    sox tone.wav tone.ogg 2>/dev/null
fi
if have ffmpeg; then
    ffmpeg -loglevel error -f lavfi -i testsrc=duration=2:size=320x240:rate=25 -pix_fmt yuv420p clip.mp4
fi

# Programs: this build's program and a shared library.
[ -x "$cli" ] && cp "$cli" program.elf
cp "$(ldconfig -p | awk '/libz\.so\.1 /{print $NF; exit}')" library.so 2>/dev/null

# A database, an empty file and a 1-byte file.
if have sqlite3; then
    sqlite3 data.sqlite "create table t(id integer primary key, name text, amount real);" \
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) insert into t select i, 'item ' || i, i * 1.5 from n;"
fi
: >empty.bin
printf 'x' >one-byte.bin

for f in *; do
    made "$f" && printf '%-18s %s\n' "$f" "$(file -b "$f" | cut -c1-60)"
done

#!/bin/sh
# Builds the Debian package from a build folder with cpack and checks it the way Debian's tools
# and a user see it: its files and their modes, stripped programs, the control data (Depends,
# Recommends, a font that holds every caption), lintian, desktop-file-validate, appstreamcli, the
# file type of the tool's files and its default program, the manual pages under a C locale, the
# unpacked programs running, and apt resolving it. Beside the package: `cmake --install` leaves
# Debian's own files out, a second clone of the sources gives the same resource data, and a
# second build of the package is byte for byte the first.
#   deb_package_test.sh BUILD_DIR WORK_DIR DEB_VERSION SOURCE_DIR
set -eu
build=$1
work=$2
version=$3
source=$4
upstream_version=${version%-*}
id=io.github.vaultrix.Vaultrix

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAILED: cpack -G DEB"
    exit 1
fi
deb="$work/out/vaultrix_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
    ls "$work/out"
    echo "FAILED: no $deb"
    exit 1
fi

# Reproducible: a second build of the same folder, a second or more later, is byte for byte the
# first (cpack takes SOURCE_DATE_EPOCH, or the last commit's time, for every ar and tar entry).
sleep 1
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/again" >"$work/cpack-again.log" 2>&1; then
    cat "$work/cpack-again.log"
    echo "FAILED: second cpack -G DEB"
    exit 1
fi
cmp "$deb" "$work/again/$(basename "$deb")" || fail "two builds of the package differ"
# The time in the ar header of the first entry (debian-binary): bytes 24 to 35 of the file.
stamped=$(dd if="$deb" bs=1 skip=24 count=12 2>/dev/null | tr -d ' ')
wanted=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || true)}
if [ -n "$wanted" ] && [ "$stamped" != "$wanted" ]; then
    fail "the package's entries carry the time $stamped, not SOURCE_DATE_EPOCH or the last commit's $wanted"
fi

# Every file with its mode and owner, and nothing else (a stray install shows here).
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort -k3 >"$work/files"
{
    for program in vaultrix vaultrix-cli; do
        echo "-rwxr-xr-x root/root ./usr/bin/$program"
    done
    echo "-rw-r--r-- root/root ./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vaultrix/vaultrix-web.so"
    for file in \
        applications/$id.desktop \
        bash-completion/completions/vaultrix-cli \
        doc/vaultrix/changelog.Debian.gz \
        doc/vaultrix/copyright \
        icons/hicolor/16x16/apps/$id.png \
        icons/hicolor/32x32/apps/$id.png \
        icons/hicolor/48x48/apps/$id.png \
        icons/hicolor/64x64/apps/$id.png \
        icons/hicolor/128x128/apps/$id.png \
        icons/hicolor/256x256/apps/$id.png \
        icons/hicolor/scalable/apps/$id.svg \
        lintian/overrides/vaultrix \
        man/man1/vaultrix.1.gz \
        man/man1/vaultrix-cli.1.gz \
        metainfo/$id.metainfo.xml \
        mime/packages/$id.xml; do
        echo "-rw-r--r-- root/root ./usr/share/$file"
    done
} | sort -k3 >"$work/expected-files"
diff -u "$work/expected-files" "$work/files" || fail "files and modes in the package"
odd_folders=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root") { print $6 }')
[ -z "$odd_folders" ] || fail "folders not 0755 root/root: $odd_folders"

# The control data a user's apt acts on. Depends: the Qt libraries and libmagic (the content
# check) that the programs link (computed), one of the fonts that hold the captions, and none of
# the libraries only the tests and benchmarks use. Recommends: Qt's translations, Wayland, the browser opener.
control() { dpkg-deb -f "$deb" "$1"; }
depends=$(control Depends)
echo "Depends: $depends"
for package in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6webenginewidgets6 libmagic1; do
    case ", $depends," in
    *", $package "* | *", $package,"*) ;;
    *) fail "Depends lacks $package" ;;
    esac
done
caption_fonts="fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei"
case "$depends," in
"$caption_fonts,"* | *", $caption_fonts,"*) ;;
*) fail "Depends lacks the caption fonts '$caption_fonts'" ;;
esac
if echo "$depends" | grep -q -E 'gtest|libssl|nettle|benchmark|libqt6test|qt6-translations'; then
    fail "Depends names a test-only library or what is only recommended"
fi
[ "$(control Recommends)" = "qt6-translations-l10n, qt6-wayland, xdg-utils" ] ||
    fail "Recommends is '$(control Recommends)'"
for field in "Package vaultrix" "Version $version" "Architecture $(dpkg --print-architecture)" \
    "Section utils" "Priority optional"; do
    [ "$(control "${field%% *}")" = "${field#* }" ] || fail "${field%% *} is '$(control "${field%% *}")'"
done
control Maintainer | grep -q -E '^[^<]+ <[^>]+@[^>]+>$' || fail "Maintainer '$(control Maintainer)'"
control Description | grep -q 'RC4' || fail "Description"

# Every alternative of the fonts that is installed here holds every character of the window's
# captions (the strings of ui/), so whichever apt picks, no caption is a box.
perl -CSD -ne 'while (/"((?:[^"\\\n]|\\.)*)"/g) { $seen{sprintf "%x", ord} = 1 for grep { ord >= 0x80 } split //, $1 }
    END { print "$_\n" for sort keys %seen }' "$source"/ui/*.h "$source"/ui/*.cpp "$source"/host/*.cpp >"$work/caption-characters"
[ "$(wc -l <"$work/caption-characters")" -gt 100 ] || fail "no captions found in $source/ui"
measured=0
for font in $(echo "$caption_fonts" | tr -d '|'); do
    files=$(dpkg -L "$font" 2>/dev/null | grep -E '\.tt[cf]$' | grep -v -i bold || true)
    [ -n "$files" ] || continue
    measured=$((measured + 1))
    file=$(echo "$files" | head -n 1)
    fc-query -i 0 --format='%{charset}\n' "$file" | tr ' ' '\n' >"$work/charset"
    missing=$(perl -ne 'BEGIN { open my $f, "<", shift; for (<$f>) { chomp; my ($a, $b) = split /-/; $b //= $a;
            push @r, [hex $a, hex $b] if length $a } }
        chomp; my $c = hex; print "U+$_ " unless grep { $c >= $_->[0] && $c <= $_->[1] } @r' \
        "$work/charset" "$work/caption-characters")
    [ -z "$missing" ] || fail "$font ($file) lacks caption characters: $missing"
    echo "$font holds all $(wc -l <"$work/caption-characters") caption characters"
done
[ "$measured" -gt 0 ] || fail "none of '$caption_fonts' is installed to measure"

# The programs and the web engine half: stripped ELF files with no library search path of their
# own (they link only the system's libraries), and both programs run from the unpacked tree.
dpkg-deb -x "$deb" "$work/root"
for file in "$work/root/usr/bin/vaultrix" "$work/root/usr/bin/vaultrix-cli" "$work/root/usr/lib/"*/vaultrix/vaultrix-web.so; do
    program=$(basename "$file")
    readelf -h "$file" >/dev/null 2>&1 || fail "$program is not an ELF file"
    if readelf -S -W "$file" | grep -q -E ' \.(symtab|debug_[a-z]+) '; then
        fail "$program is not stripped"
    fi
    if readelf -d "$file" | grep -E 'R(UN)?PATH'; then
        fail "$program has a library search path of its own"
    fi
done
cli_version=$("$work/root/usr/bin/vaultrix-cli" --version) || fail "the unpacked vaultrix-cli --version"
[ "$cli_version" = "vaultrix-cli $upstream_version" ] || fail "vaultrix-cli --version printed '$cli_version'"
# The window program answers --version without a display, so its libraries load and it starts.
window_version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/vaultrix" --version) ||
    fail "the unpacked vaultrix --version"
[ "$window_version" = "vaultrix $upstream_version" ] || fail "vaultrix --version printed '$window_version'"

# The desktop entry and the metadata: one id, the fields a menu and a software centre read.
desktop="$work/root/usr/share/applications/$id.desktop"
desktop-file-validate "$desktop" >"$work/desktop-file-validate" 2>&1 || fail "desktop-file-validate"
grep -v ': hint: ' "$work/desktop-file-validate" && fail "desktop-file-validate has errors or warnings"
for line in 'Exec=vaultrix %F' 'TryExec=vaultrix' "Icon=$id" 'Categories=Utility;Security;Qt;'; do
    grep -q -x -F "$line" "$desktop" || fail "the desktop entry lacks $line"
done
grep -q '^Keywords=' "$desktop" || fail "the desktop entry lacks Keywords"
metainfo="$work/root/usr/share/metainfo/$id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo launchable"
grep -q "<release version=\"$upstream_version\"" "$metainfo" || fail "metainfo release $upstream_version"

# The tool's files have a type of their own, by name, that the desktop entry opens: installed into
# a data folder of its own, as dpkg's triggers would, xdg-mime names both.
grep -q -x -F 'MimeType=application/x-vaultrix-encrypted;' "$desktop" || fail "the desktop entry lacks MimeType"
data="$work/xdg-data"
mkdir -p "$data"
cp -r "$work/root/usr/share/mime" "$work/root/usr/share/applications" "$data/"
update-mime-database "$data/mime" >"$work/update-mime-database" 2>&1 || fail "update-mime-database"
update-desktop-database "$data/applications" || fail "update-desktop-database"
mkdir -p "$work/files-of-the-tool"
head -c 64 /dev/urandom >"$work/files-of-the-tool/加密过的notes"
xdg() { env -u XDG_CURRENT_DESKTOP XDG_DATA_HOME="$data" XDG_DATA_DIRS="$data:/usr/share" xdg-mime query "$@"; }
type=$(xdg filetype "$work/files-of-the-tool/加密过的notes")
[ "$type" = application/x-vaultrix-encrypted ] || fail "xdg-mime query filetype 加密过的notes gave '$type'"
default=$(xdg default application/x-vaultrix-encrypted)
[ "$default" = "$id.desktop" ] || fail "xdg-mime query default gave '$default'"

# The manual pages under a C locale, where the Chinese prefixes show as nothing: the naming is
# still told, in words, pinyin and code points, and no name shrinks to an empty quotation.
for page in vaultrix vaultrix-cli; do
    LANG=C LC_ALL=C MANWIDTH=80 man --nh --nj -l "$work/root/usr/share/man/man1/$page.1.gz" >"$work/$page.txt" 2>/dev/null ||
        fail "man -l $page.1.gz"
    for words in 'Chinese for "encrypted"' jiamiguode 'Chinese for "decrypted"' jiemiguode \
        'U+52A0 U+5BC6 U+8FC7 U+7684' 'jiamiguode + report.doc'; do
        tr -s ' \n' ' ' <"$work/$page.txt" | grep -q -F "$words" || fail "$page(1) under C lacks '$words'"
    done
    ! grep -q '""' "$work/$page.txt" || fail "$page(1) under C shows an empty quotation: $(grep '""' "$work/$page.txt")"
done

# Debian's own checker: no error, no warning (the kept tags carry an override with its reason).
lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
cat "$work/lintian"
grep -q -E '^[EW]: ' "$work/lintian" && fail "lintian reports errors or warnings"

# apt finds everything the package depends on.
apt-get install -s "$deb" >"$work/apt" 2>&1 || true
grep -q '^Inst vaultrix ' "$work/apt" || { cat "$work/apt"; fail "apt-get install -s"; }

# Outside the package, `cmake --install` puts no Debian-only file in place.
cmake --install "$build" --prefix "$work/installed" >"$work/install.log" 2>&1 || fail "cmake --install"
for file in share/lintian/overrides/vaultrix share/doc/vaultrix/changelog.Debian.gz; do
    [ ! -e "$work/installed/$file" ] || fail "cmake --install put $file in place"
done
[ -x "$work/installed/bin/vaultrix" ] || fail "cmake --install left out the program"

# Two checkouts of one commit, made at different times, give the same resource data (the
# resource compiler would embed the files' times): a copy of the checkout's files, all with new
# times, against this build's rcc output, the paths in its comments aside. The same build also
# compiles the command line's string code as a Release build does, warnings as errors.
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    mkdir -p "$work/clone"
    (cd "$source" && git ls-files -z -c -o --exclude-standard |
        xargs -0 sh -c 'for f; do [ ! -e "$f" ] || cp --parents "$f" "$0"; done' "$work/clone")
    cmake -S "$work/clone" -B "$work/clone-build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DVAULTRIX_BENCH=OFF -DVAULTRIX_WERROR=ON >"$work/clone-configure.log" 2>&1 || fail "configure a second clone"
    rcc_output=app/.rcc/qrc_pictures.cpp
    ninja -C "$work/clone-build" "$rcc_output" cli/CMakeFiles/cli.dir/command_line.cpp.o \
        cli/CMakeFiles/cli.dir/job_plan.cpp.o >"$work/clone-build.log" 2>&1 ||
        { cat "$work/clone-build.log"; fail "build the resources and the command line in a second clone"; }
    grep -v '^ *//' "$build/$rcc_output" >"$work/rcc-here"
    grep -v '^ *//' "$work/clone-build/$rcc_output" >"$work/rcc-clone"
    cmp -s "$work/rcc-here" "$work/rcc-clone" || fail "the resource data differs between two checkouts"
fi

[ "$failures" -eq 0 ] || exit 1
echo "the package $deb is whole"

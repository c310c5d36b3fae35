#!/bin/sh
# Builds the Debian package from a build folder with cpack and checks it the way Debian's tools
# and a user see it: its files and their modes, stripped programs, the Depends line, lintian,
# desktop-file-validate, appstreamcli, the unpacked programs running, and apt resolving it.
#   deb_package_test.sh BUILD_DIR WORK_DIR DEB_VERSION
set -eu
build=$1
work=$2
version=$3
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

# Every file with its mode and owner, and nothing else (a stray install shows here).
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort -k3 >"$work/files"
{
    for program in vaultrix vaultrix-cli; do
        echo "-rwxr-xr-x root/root ./usr/bin/$program"
    done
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
        metainfo/$id.metainfo.xml; do
        echo "-rw-r--r-- root/root ./usr/share/$file"
    done
} | sort -k3 >"$work/expected-files"
diff -u "$work/expected-files" "$work/files" || fail "files and modes in the package"
odd_folders=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root") { print $6 }')
[ -z "$odd_folders" ] || fail "folders not 0755 root/root: $odd_folders"

# The control fields: the Qt libraries the programs link (computed), Qt's translations (loaded at
# run time), and none of the libraries only the tests and benchmarks use.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6webenginewidgets6 qt6-translations-l10n; do
    case ", $depends," in
    *", $package "* | *", $package,"*) ;;
    *) fail "Depends lacks $package" ;;
    esac
done
if echo "$depends" | grep -q -E 'gtest|libssl|nettle|benchmark|libqt6test'; then
    fail "Depends names a test-only library"
fi
[ "$(dpkg-deb -f "$deb" Package)" = vaultrix ] || fail "Package field"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version field"

# The programs: stripped ELF files, and both run from the unpacked tree.
dpkg-deb -x "$deb" "$work/root"
for program in vaultrix vaultrix-cli; do
    file="$work/root/usr/bin/$program"
    readelf -h "$file" >/dev/null 2>&1 || fail "$program is not an ELF file"
    if readelf -S -W "$file" | grep -q -E ' \.(symtab|debug_[a-z]+) '; then
        fail "$program is not stripped"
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

# Debian's own checker: no error, no warning (the kept tags carry an override with its reason).
lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
cat "$work/lintian"
grep -q -E '^[EW]: ' "$work/lintian" && fail "lintian reports errors or warnings"

# apt finds everything the package depends on.
apt-get install -s "$deb" >"$work/apt" 2>&1 || true
grep -q '^Inst vaultrix ' "$work/apt" || { cat "$work/apt"; fail "apt-get install -s"; }

[ "$failures" -eq 0 ] || exit 1
echo "the package $deb is whole"

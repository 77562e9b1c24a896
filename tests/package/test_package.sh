#!/usr/bin/env bash
# Makes the Debian package from the build, unpacks it into a throwaway root with dpkg -x and
# checks what it holds, what it depends on, that its desktop entry and metainfo validate, and
# that the program in it runs and finds its translation.
#   test_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/ketrin-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack did not make the package"; }
deb="$work/out/ketrin_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work/out"; fail "no $(basename "$deb")"; }

root="$work/root"
dpkg -x "$deb" "$root"
expected=(
  usr/bin/ketrin
  usr/bin/ketrin-supervisor
  usr/bin/ketrin-schema
  usr/share/applications/ketrin.desktop
  usr/share/icons/hicolor/128x128/apps/ketrin.png
  usr/share/icons/hicolor/16x16/apps/ketrin.png
  usr/share/icons/hicolor/22x22/apps/ketrin.png
  usr/share/icons/hicolor/24x24/apps/ketrin.png
  usr/share/icons/hicolor/256x256/apps/ketrin.png
  usr/share/icons/hicolor/32x32/apps/ketrin.png
  usr/share/icons/hicolor/48x48/apps/ketrin.png
  usr/share/icons/hicolor/64x64/apps/ketrin.png
  usr/share/icons/hicolor/scalable/apps/ketrin.svg
  usr/share/ketrin/translations/ketrin_en.qm
  usr/share/metainfo/org.ketrin.ketrin.metainfo.xml
)
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
want=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
[ "$actual" = "$want" ] || { diff <(echo "$want") <(echo "$actual") || true; fail "the package's files differ"; }

# What dpkg-shlibdeps finds, and what is loaded at run time without the linker.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for p in libreoffice-calc-nogui fonts-wqy-microhei fonts-liberation libqt6sql6-sqlite libqt6sql6-psql \
  libqt6serialport6 libqt6multimedia6 libqt6core6 libqt6widgets6 libuno-sal3 libgsf-1-114 libc6 \
  libqt6network6 libpq5; do
  grep -Eq "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p"
done
[ "$(dpkg-deb -f "$deb" Package)" = ketrin ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"

desktop-file-validate "$root/usr/share/applications/ketrin.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.ketrin.ketrin.metainfo.xml" || fail "metainfo"

# The installed program runs without a display and finds its translation beside it, where a
# copy of it elsewhere does not.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/ketrin" --version)
[[ "$out" == "ketrin $version"* ]] || fail "ketrin --version printed: $out"
err=$(KETRIN_LANG=en env -u DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/ketrin" --version 2>&1 >/dev/null)
[ -z "$err" ] || fail "the installed program did not find its translation: $err"
# The supervisor in it runs too, and refuses a bad option as it says.
out=$(env -u DISPLAY "$root/usr/bin/ketrin-supervisor" --version)
[[ "$out" == "ketrin-supervisor $version"* ]] || fail "ketrin-supervisor --version printed: $out"
rc=0
env -u KETRIN_RESULTS_DB "$root/usr/bin/ketrin-supervisor" --bogus >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 2 ] || fail "ketrin-supervisor --bogus exited $rc, not 2"
mkdir "$work/elsewhere"
cp "$root/usr/bin/ketrin" "$work/elsewhere/"
err=$(KETRIN_LANG=en env -u DISPLAY -u QT_QPA_PLATFORM "$work/elsewhere/ketrin" --version 2>&1 >/dev/null)
[[ "$err" == *"ketrin_en.qm"* ]] || fail "a program without its translation said: $err"
echo "package ok: $(basename "$deb")"

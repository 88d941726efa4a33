#!/bin/sh
# cmake --install into a temporary prefix, which is then moved: the SDK must work from
# anywhere. Checks the layout, runs the installed maphost from another folder, and builds a C
# host against the installed header and block library with pkg-config and with CMake.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/prefix"
prefix=$work/prefix
pc=$(find "$prefix" -name dozidadad-maps.pc)
[ -n "$pc" ] || fail "no dozidadad-maps.pc"
libdir=$(dirname "$(dirname "$pc")")
plugins=$libdir/dozidadad

for f in include/dozidadad/mapplugin.h include/dozidadad/blocks.h include/dozidadad/host.h \
         bin/maphost \
         share/man/man1/maphost.1.gz share/doc/dozidadad-maps/copyright \
         share/doc/dozidadad-maps/README.md share/doc/dozidadad-maps/docs/internals.md; do
    [ -e "$prefix/$f" ] || fail "missing $f"
done
for f in SWIRLMAP.so CHEQUER.so RIDGEMAP.so TRIPICK.EXE DUOPICK.EXE; do
    [ -e "$plugins/$f" ] || fail "missing $plugins/$f"
done
[ -e "$libdir/libdozidadad-blocks.so.1" ] || fail "no libdozidadad-blocks.so.1"
[ -e "$libdir/libdozidadad-host.so.1" ] || fail "no libdozidadad-host.so.1"
[ -e "$libdir/pkgconfig/dozidadad-host.pc" ] || fail "no dozidadad-host.pc"
[ -e "$libdir/cmake/DozidadadMaps/DozidadadMapsConfig.cmake" ] || fail "no CMake package"
# Outputs are taken whole, then searched: no reader in a pipeline stops before its writer ends.
installed_tests=$(find "$prefix" -name '*test*' -o -name '*bench*' -o -name 'block_writer')
[ -z "$installed_tests" ] || fail "a test or benchmark was installed: $installed_tests"
# Nothing that only the Debian packages hold.
debian_only=$(find "$prefix" -name 'changelog.Debian*' -o -name 'dozidadad-maps-dev' \
    -o -name 'libdozidadad-blocks1' -o -name 'dozidadad-maps-editors' -o -path '*/lintian*')
[ -z "$debian_only" ] || fail "Debian package files installed: $debian_only"
[ "$(find "$prefix" -name copyright | wc -l)" -eq 1 ] || fail "more than one copyright file"
# The installed README points only to what is installed: every relative link resolves, and it
# names no folder of the source tree.
doc=$prefix/share/doc/dozidadad-maps
links=$(grep -o '](\([^)#]*\))' "$doc/README.md" | sed 's/^](\(.*\))$/\1/' | grep -v '://' || true)
[ -n "$links" ] || fail "the installed README has no links to check"
for link in $links; do
    [ -e "$doc/$link" ] || fail "the installed README links to $link, which is not installed"
done
if grep -En '(^|[^a-z/.-])(scripts|tests|bench|maps|platform|editors|host|packaging)/[A-Za-z_]' \
    "$doc/README.md"; then
    fail "the installed README names files of the source tree"
fi

cd "$work"
"$prefix/bin/maphost" render SWIRLMAP -o "$work/x.png" --size 32 >/dev/null || fail "render"
[ -s "$work/x.png" ] || fail "render wrote nothing"
"$prefix/bin/maphost" list >"$work/list.out" || fail "list"
grep -q "CHEQUER.*DUOPICK.EXE (present)" "$work/list.out" || fail "list"
"$prefix/bin/maphost" --version >"$work/version.out" || fail "--version"
grep -q "maphost (Dozidadad maps)" "$work/version.out" || fail "--version"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
plugindir=$(pkg-config --variable=plugindir dozidadad-maps)
[ -e "$plugindir/CHEQUER.so" ] || fail "plugindir $plugindir has no CHEQUER.so"
# shellcheck disable=SC2046
cc -o sdk_host "$source/tests/posix/sdk/sdk_host.c" $(pkg-config --cflags --libs dozidadad-maps) -ldl \
    -Wl,-rpath,"$(pkg-config --variable=libdir dozidadad-maps)" || fail "pkg-config build"
./sdk_host "$plugindir/CHEQUER.so" || fail "the pkg-config host"

cmake -S "$source/tests/posix/sdk/cmake_host" -B cmake_host -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_RPATH="$libdir" >/dev/null || fail "find_package"
cmake --build cmake_host >/dev/null || fail "CMake build"
./cmake_host/sdk_host "$(cat cmake_host/plugin_dir.txt)/CHEQUER.so" || fail "the CMake host"
# The example host on the host library, which finds the plug-ins beside the installed library
# wherever the prefix is: with pkg-config, and with CMake.
check_example() {
    "$@" >example.out 2>&1 || fail "$1 failed: $(cat example.out)"
    for line in "found SWIRLMAP (colour map, 36 bytes)" "editor TRIPICK.EXE: present" ok; do
        grep -qxF "$line" example.out || fail "$1 did not say '$line': $(cat example.out)"
    done
}
# shellcheck disable=SC2046
cc -o example_host "$source/examples/c_host/host.c" $(pkg-config --cflags --libs dozidadad-host) \
    -lm -Wl,-rpath,"$(pkg-config --variable=libdir dozidadad-host)" || fail "example pkg-config build"
check_example ./example_host
cmake -S "$source/examples/c_host" -B example_cmake -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_RPATH="$libdir" >/dev/null || fail "example find_package"
cmake --build example_cmake >/dev/null || fail "example CMake build"
check_example ./example_cmake/host
# The Python package, from the moved prefix, finds the prefix's host library beside it, which
# finds the prefix's plug-ins, and gives maphost's values; the Blender add-on lies in the
# prefix's add-on folder.
python_dir=$prefix/lib/python3/dist-packages
[ -f "$prefix/share/blender/scripts/addons/dozidadad_blender/__init__.py" ] || fail "no Blender add-on"
found=$(env -u DOZIDADAD_HOST_LIBRARY -u DOZIDADAD_MAP_PATH PYTHONPATH="$python_dir" \
    PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import os, dozidadad
print(os.path.realpath(dozidadad.library_path()))
print(*dozidadad.load("CHEQUER").colours([(1, 0, 1)])[0].tolist())') || fail "the Python package"
expected="$(realpath "$libdir/libdozidadad-host.so.1")
$("$prefix/bin/maphost" sample CHEQUER 1 0 1 |
    /usr/bin/python3 -c 'import sys; print(*map(float, sys.stdin.read().split()))')"
[ "$found" = "$expected" ] || fail "the Python package said: $found (not $expected)"
echo "installed, moved and used: $prefix"

#!/usr/bin/env bash
# The Debian packages as a user meets them: build them from a build with the default prefix
# (/usr/local; the packages are /usr ones whatever the build's prefix), check them with lintian
# and their symbols file against the library, install them, use them from a temporary folder,
# then purge them, leaving the machine as it was. First a render host: the block library and
# dozidadad-maps alone, whose dependencies hold no Qt, where maphost renders and `maphost edit`
# names the editors' package; then the editors (an editor found next to its plug-in, ended by
# SIGTERM) and the SDK (a C host built with pkg-config alone, and with find_package, on the
# plug-in interface and on the host library; a map of one's own built with the map kit). Needs
# root (or sudo) and an X server for the editor.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# Waits for another package manager run rather than failing on its lock.
apt_get() { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 "$@"; }
fail() { echo "package test: $*"; exit 1; }
# Runs a command, showing what it said only if it fails.
quietly() {
    local log
    log=$(mktemp)
    "$@" >"$log" 2>&1 || { cat "$log"; rm -f "$log"; return 1; }
    rm -f "$log"
}

packages=(libdozidadad-blocks1 libdozidadad-host1 dozidadad-maps dozidadad-maps-editors
    dozidadad-maps-dev python3-dozidadad blender-addon-dozidadad)
# (Each command's output is taken whole before it is searched: a reader that stops at the first
# match would end the writer by SIGPIPE, which pipefail counts as a failure.)
installed() {
    local status
    status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) || return 1
    [[ $status == *"install ok installed"* ]]
}
for p in "${packages[@]}"; do
    if installed "$p"; then
        echo "package test skipped: $p is installed on this machine already"
        exit 0
    fi
done

# The packages, made as the README says from a build configured with nothing but its type.
build="build-deb"
cmake --fresh -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDZ_BUILD_TESTS=OFF \
    -DDZ_BUILD_BENCH=OFF >/dev/null
rm -f "$build"/*.deb
cmake --build "$build" --target package >"$build/package.log" 2>&1 ||
    { cat "$build/package.log"; fail "the packages were not built"; }
# CPack's own warnings (a plug-in without a soname and the like) are faults of the packaging.
if grep -Eq "CMake Warning|CPack Warning" "$build/package.log"; then
    cat "$build/package.log"
    fail "CPack warned"
fi
deb() { echo "$source_dir/$build/$1_"*.deb; }
for p in "${packages[@]}"; do [ -f "$(deb "$p")" ] || fail "no package $p"; done

# Everything under /usr, and the libraries in the multiarch folder.
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for p in "${packages[@]}"; do
    contents=$(dpkg-deb -c "$(deb "$p")") || fail "dpkg-deb cannot list $p"
    outside=$(awk '$6 != "" && $6 !~ /^\.\/usr\// {print $6}' <<<"$contents")
    [ -z "$outside" ] || fail "$p has files outside /usr: $outside"
    if grep -q '\./usr/local' <<<"$contents"; then fail "$p has files in /usr/local"; fi
done
for lib in blocks host; do
    contents=$(dpkg-deb -c "$(deb libdozidadad-${lib}1)")
    grep -q "usr/lib/$triplet/libdozidadad-$lib.so.1 " <<<"$contents" ||
        fail "libdozidadad-${lib}1 has no usr/lib/$triplet/libdozidadad-$lib.so.1"
done
host_depends=$(dpkg-deb -f "$(deb libdozidadad-host1)" Depends)
grep -q "libdozidadad-blocks1 (>= 1.0)" <<<"$host_depends" ||
    fail "libdozidadad-host1 depends on $host_depends"

# lintian, pedantic and experimental tags included: any tag fails the test unless the package
# overrides it (packaging/posix/lintian/), and every tag overridden is listed in the README.
lintian_status=0
lintian --pedantic --display-info --display-experimental --show-overrides "$build"/*.deb \
    >"$build/lintian.log" 2>&1 || lintian_status=$?
grep -v "running with root privileges" "$build/lintian.log" || true
[ "$lintian_status" -ne 1 ] || fail "lintian did not run"
if grep -q '^[EWIPX]: ' "$build/lintian.log"; then fail "lintian found tags that are not kept"; fi
for tag in $(sed -n 's/^[^#][^:]*: *\([a-z0-9-]*\).*/\1/p' packaging/posix/lintian/* | sort -u); do
    grep -q "\`$tag\`" README.md || fail "the lintian tag $tag is kept but not listed in the README"
done

# The symbols file lists exactly what the packaged library exports (dpkg-gensymbols -c4 fails
# on any symbol added or gone).
work=$(mktemp -d)
editor_pid=
# apt refuses to purge a package it has never heard of: only the ones installed are named.
purge() {
    local p present=()
    for p in "${packages[@]}"; do installed "$p" && present+=("$p"); done
    [ ${#present[@]} -eq 0 ] || quietly apt_get purge -y -qq "${present[@]}"
}
cleanup() {
    [ -n "$editor_pid" ] && kill "$editor_pid" 2>/dev/null || true
    purge || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/symbols/debian" "$work/root"
touch "$work/symbols/debian/control"
for lib in blocks host; do
    dpkg-deb -x "$(deb libdozidadad-${lib}1)" "$work/root"
    (cd "$work/symbols" && dpkg-gensymbols -plibdozidadad-${lib}1 -v1.0 -c4 -O/dev/null \
        -I"$source_dir/packaging/posix/libdozidadad-${lib}1.symbols" \
        -e"$work/root/usr/lib/$triplet/libdozidadad-$lib.so.1") ||
        fail "packaging/posix/libdozidadad-${lib}1.symbols does not match the library"
done

# A render host has no Qt: the whole dependency closure of the block library and dozidadad-maps,
# as apt resolves it for a machine with nothing installed, holds no Qt package, while the
# editors' closure does (so that the check can see Qt at all).
apt-cache show libc6 >/dev/null 2>&1 || apt_get update -qq
closure() {
    apt-get -s -o Dir::State::status=/dev/null install --no-install-recommends "$@" 2>&1 |
        awk '$1 == "Inst" {print $2}'
}
closure "$(deb libdozidadad-blocks1)" "$(deb libdozidadad-host1)" "$(deb dozidadad-maps)" \
    >"$work/headless.closure"
grep -qx dozidadad-maps "$work/headless.closure" || fail "apt cannot install dozidadad-maps"
if grep -i qt "$work/headless.closure"; then fail "dozidadad-maps depends on Qt"; fi
echo "a render host installs: $(tr '\n' ' ' <"$work/headless.closure")"
closure "$(deb libdozidadad-blocks1)" "$(deb libdozidadad-host1)" "$(deb dozidadad-maps)" \
    "$(deb dozidadad-maps-editors)" >"$work/editors.closure"
grep -q '^libqt6widgets6' "$work/editors.closure" || fail "the editors' closure shows no Qt"
if dpkg-deb -f "$(deb dozidadad-maps)" Depends | grep -i qt; then fail "dozidadad-maps depends on Qt"; fi

qt_before=$(dpkg-query -W -f='${Package}\n' | grep -i qt6 || true)
quietly apt_get install -y -qq --no-install-recommends "$(deb libdozidadad-blocks1)" \
    "$(deb libdozidadad-host1)" "$(deb dozidadad-maps)"
installed dozidadad-maps-editors && fail "the editors came with dozidadad-maps"
[ "$(dpkg-query -W -f='${Package}\n' | grep -i qt6 || true)" = "$qt_before" ] ||
    fail "installing dozidadad-maps installed Qt"
cd "$work"
# The blocks, and whatever the editor's toolkit keeps for the session, in a runtime folder of the
# test's own; no session bus is started for the editor. Nothing is left behind.
export XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS="disabled:"
mkdir -m 700 "$XDG_RUNTIME_DIR"

maphost render SWIRLMAP -o x.png >/dev/null
[ -s x.png ] || fail "maphost render wrote no picture"
# Without the editors, maphost edit says in one line which package has them.
edit_status=0
maphost edit CHEQUER >edit.out 2>edit.err || edit_status=$?
if [ "$edit_status" -ne 1 ] || [ "$(wc -l <edit.err)" -ne 1 ] ||
    ! grep -q "install the package dozidadad-maps-editors" edit.err; then
    fail "maphost edit without the editors said: $(cat edit.err) (exit $edit_status)"
fi

quietly apt_get install -y -qq --no-install-recommends "$(deb dozidadad-maps-editors)" \
    "$(deb dozidadad-maps-dev)"

# The editor, found next to CHEQUER in the installed plug-in folder, ends on SIGTERM without
# writing: maphost then prints the default colours.
maphost edit CHEQUER >edit.out &
editor_pid=$!
timeout 20 xdotool search --sync --onlyvisible --name "Dozidadad Parameter" >/dev/null
pkill -TERM -P "$editor_pid" -x DUOPICK.EXE  # only the editor maphost started
wait "$editor_pid"
editor_pid=
grep -qx "1 1 1 0 0 0" edit.out || fail "maphost edit said $(cat edit.out)"
grep -qx "colours=#ffffff,#000000" edit.out || fail "maphost edit said $(cat edit.out)"

# The SDK names the packaged prefix, and a host builds with pkg-config alone and with CMake.
[ "$(pkg-config --variable=prefix dozidadad-maps)" = /usr ] ||
    fail "dozidadad-maps.pc has the prefix $(pkg-config --variable=prefix dozidadad-maps)"
plugindir=$(pkg-config --variable=plugindir dozidadad-maps)
[ "$plugindir" = "/usr/lib/$triplet/dozidadad" ] || fail "the .pc file's plugindir is $plugindir"
# shellcheck disable=SC2046
cc -o sdk_host "$source_dir/tests/posix/sdk/sdk_host.c" $(pkg-config --cflags --libs dozidadad-maps) -ldl
./sdk_host "$plugindir/CHEQUER.so"
cmake -S "$source_dir/tests/posix/sdk/cmake_host" -B cmake_host -G Ninja >/dev/null
cmake --build cmake_host >/dev/null
[ "$(cat cmake_host/plugin_dir.txt)" = "$plugindir" ] ||
    fail "find_package gives the plug-in folder $(cat cmake_host/plugin_dir.txt)"
./cmake_host/sdk_host "$plugindir/CHEQUER.so"
# A map of one's own, examples/rings, built with the packaged map kit and checked by maphost.
cmake -S "$source_dir/examples/rings" -B rings -G Ninja >/dev/null
cmake --build rings >/dev/null
maphost check rings/RINGS.so >check.out || { cat check.out; fail "maphost check of examples/rings"; }

# A C host on the host library, built with pkg-config alone and with CMake: it finds the
# plug-ins in the packaged plug-in folder, beside the library.
[ "$(pkg-config --variable=prefix dozidadad-host)" = /usr ] ||
    fail "dozidadad-host.pc has the prefix $(pkg-config --variable=prefix dozidadad-host)"
check_example() {
    "$@" >example.out 2>&1 || fail "$1 failed: $(cat example.out)"
    for line in "found SWIRLMAP (colour map, 36 bytes)" "editor TRIPICK.EXE: present" ok; do
        grep -qxF "$line" example.out || fail "$1 did not say '$line': $(cat example.out)"
    done
}
# shellcheck disable=SC2046
cc -o example_host "$source_dir/examples/c_host/host.c" $(pkg-config --cflags --libs dozidadad-host) -lm
check_example ./example_host
quietly cmake -S "$source_dir/examples/c_host" -B example_cmake -G Ninja
quietly cmake --build example_cmake
check_example ./example_cmake/host

# The Python package, as /usr/bin/python3 finds it, loads the host library by its soname and
# the installed plug-ins; the Blender add-on is one of Debian's Blender's system add-ons.
quietly apt_get install -y -qq --no-install-recommends "$(deb python3-dozidadad)" \
    "$(deb blender-addon-dozidadad)"
python_out=$(env -u PYTHONPATH -u DOZIDADAD_HOST_LIBRARY -u DOZIDADAD_MAP_PATH /usr/bin/python3 -c '
import os, dozidadad
print(dozidadad.__file__, dozidadad.library_path())
print(*sorted(os.path.realpath(p.path) for p in dozidadad.find() if p.kind != "unusable"))
print(*dozidadad.load("SWIRLMAP").colours([(1, 0, 1)])[0].tolist())') ||
    fail "the Python package did not run"
[ "$python_out" = "/usr/lib/python3/dist-packages/dozidadad/__init__.py libdozidadad-host.so.1
$plugindir/CHEQUER.so $plugindir/RIDGEMAP.so $plugindir/SWIRLMAP.so
$(maphost sample SWIRLMAP 1 0 1 | /usr/bin/python3 -c 'import sys; print(*map(float, sys.stdin.read().split()))')" ] ||
    fail "the Python package said: $python_out"
blender_out=$(env -u PYTHONPATH -u DOZIDADAD_HOST_LIBRARY -u DOZIDADAD_MAP_PATH -u BLENDER_USER_SCRIPTS \
    blender -b --factory-startup --python-exit-code 1 --python-expr '
import addon_utils, bpy
addon = addon_utils.enable("dozidadad_blender")
print("add-on:", addon.__file__)
bpy.ops.mesh.primitive_cube_add()
assert bpy.ops.dozidadad.paint_vertex_colours(map_name="CHEQUER") == {"FINISHED"}
print("painted:", bpy.context.active_object.data.attributes["CHEQUER"].data_type)' 2>&1) ||
    { echo "$blender_out"; fail "Blender did not paint with the installed add-on"; }
grep -qx "add-on: /usr/share/blender/scripts/addons/dozidadad_blender/__init__.py" <<<"$blender_out" &&
    grep -qx "painted: FLOAT_COLOR" <<<"$blender_out" ||
    { echo "$blender_out"; fail "Blender did not find or use the installed add-on"; }

purge
for p in "${packages[@]}"; do installed "$p" && fail "$p is still installed"; done
[ ! -e "$plugindir" ] || fail "$plugindir is left after the purge"
for folder in /usr/lib/python3/dist-packages/dozidadad /usr/share/blender/scripts/addons/dozidadad_blender; do
    [ ! -e "$folder" ] || fail "$folder is left after the purge"
done
echo "package test passed"

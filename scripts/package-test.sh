#!/usr/bin/env bash
# The Debian packages as a user meets them: build them, check them with lintian, install them,
# use them from a temporary folder (render, edit with the editor found next to its plug-in, a
# C host built with pkg-config alone), then purge them, leaving the machine as it was. Needs
# root (or sudo) and an X server for the editor.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# Waits for another package manager run rather than failing on its lock.
apt_get() { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 "$@"; }

for p in dozidadad-maps dozidadad-maps-dev; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        echo "package test skipped: $p is installed on this machine already"
        exit 0
    fi
done

cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DDZ_PACKAGE_BUILD=ON -DDZ_BUILD_TESTS=OFF -DDZ_BUILD_BENCH=OFF >/dev/null
cmake --build build-deb -j "$(nproc)" >/dev/null
(cd build-deb && rm -f ./*.deb && cpack -G DEB >/dev/null 2>&1)
# Errors fail the test; the warnings kept are listed in the README.
lintian_status=0
lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs build-deb/*.deb \
    >build-deb/lintian.log 2>&1 || lintian_status=$?
grep -v "running with root privileges" build-deb/lintian.log || true
[ "$lintian_status" -eq 0 ] || { echo "package test: lintian found errors"; exit 1; }

work=$(mktemp -d)
editor_pid=
cleanup() {
    [ -n "$editor_pid" ] && kill "$editor_pid" 2>/dev/null || true
    apt_get purge -y -qq dozidadad-maps dozidadad-maps-dev >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
apt_get install -y -qq --no-install-recommends ./build-deb/dozidadad-maps_*.deb \
    ./build-deb/dozidadad-maps-dev_*.deb >/dev/null
cd "$work"

maphost render SWIRLMAP -o x.png >/dev/null
[ -s x.png ] || { echo "package test: maphost render wrote no picture"; exit 1; }

# The editor, found next to CHEQUER in the installed plug-in folder, ends on SIGTERM without
# writing: maphost then prints the default colours.
maphost edit CHEQUER >edit.out &
editor_pid=$!
timeout 20 xdotool search --sync --onlyvisible --name "Dozidadad Parameter" >/dev/null
pkill -TERM -P "$editor_pid" -x DUOPICK.EXE  # only the editor maphost started
wait "$editor_pid"
editor_pid=
grep -qx "1 1 1 0 0 0" edit.out || { echo "package test: maphost edit said $(cat edit.out)"; exit 1; }

# shellcheck disable=SC2046
cc -o sdk_host "$source_dir/tests/sdk/sdk_host.c" $(pkg-config --cflags --libs dozidadad-maps) -ldl
./sdk_host "$(pkg-config --variable=plugindir dozidadad-maps)/CHEQUER.so"
echo "package test passed"

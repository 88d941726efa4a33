#!/usr/bin/env bash
# The Windows leg of the tests: cross-builds the pack for 64-bit and 32-bit Windows with
# mingw-w64, makes its ZIP and its installer, and runs its Windows tests under Wine, in a Wine
# prefix of the build's own.
# Wine's services are started and warmed first with their output sent to /dev/null (started
# inside a test, they would keep CTest's pipes open and CTest would wait forever), and the
# server is stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export WINEPREFIX=$PWD/build-wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT
# The editors' tests need an X server: an Xvfb of the script's own, so that Wine's desktop,
# which covers the screen, is never in the way of another test's windows.
for n in $(seq 130 160); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    # -noreset: an X server resets when its last client leaves, and a client that connects
    # during the reset is refused (Wine's programs then end with exit code 1).
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset </dev/null >/dev/null 2>&1 &
    xvfb=$!
    trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
    export DISPLAY=":$n"
    for _ in $(seq 300); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    [ -e "/tmp/.X11-unix/X$n" ] || { echo "Xvfb :$n did not start" >&2; exit 1; }
    break
done
wineserver -p 2>/dev/null || true  # already running for this prefix: it is reused
wine wineboot --init </dev/null >/dev/null 2>&1
# Every window on one virtual desktop, as `wine explorer /desktop=dztest,1024x768` makes it:
# without a window manager on the X server, that is what gives windows a caption and frame.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d dztest /f </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v dztest /d 1024x768 /f \
    </dev/null >/dev/null 2>&1
for arch in x86_64 i686; do
    build=build-win-$arch
    cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-$arch.cmake \
        -DCMAKE_BUILD_TYPE=Release -DDZ_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" -j "$jobs"
    cmake --build "$build" --target windows_installer
    (cd "$build" && cpack -G ZIP >/dev/null)
    (cd "$build" && ctest --output-on-failure -j "$jobs" </dev/null)
done

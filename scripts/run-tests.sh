#!/usr/bin/env bash
# Every test: install what is missing, then build and run the suite four times: with GCC
# optimised, with GCC under AddressSanitizer and UndefinedBehaviorSanitizer, with clang
# optimised, and with clang optimised under both sanitizers, with the fuzz targets and a short
# run of each; then both Windows builds are tested under Wine, and the Debian packages are
# built, installed, used and purged. The window tests that need a real X server get one (Xvfb)
# when no display is set.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    for n in $(seq 90 120); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        # -noreset: an X server resets when its last client leaves, and a client that connects
        # during the reset is refused (Wine's programs then end with exit code 1).
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        xvfb_pid=$!
        export DISPLAY=":$n"
        for _ in $(seq 300); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
        [ -e "/tmp/.X11-unix/X$n" ] || { echo "Xvfb :$n did not start" >&2; exit 1; }
        break
    done
fi

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDZ_SANITIZE=ON \
    -DDZ_BUILD_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ctest --output-on-failure -j "$jobs")

CC=clang CXX=clang++ cmake -S . -B build-clang-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DDZ_BUILD_BENCH=OFF >/dev/null
cmake --build build-clang-release -j "$jobs"
(cd build-clang-release && ctest --output-on-failure -j "$jobs")

CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDZ_SANITIZE=ON -DDZ_FUZZ=ON -DDZ_BUILD_BENCH=OFF >/dev/null
cmake --build build-clang -j "$jobs"
(cd build-clang && ctest --output-on-failure -j "$jobs")

# The Windows leg: both Windows targets cross-built and tested under Wine.
scripts/run-windows-tests.sh

# The Debian packages: built, checked, installed, used and purged again.
scripts/package-test.sh

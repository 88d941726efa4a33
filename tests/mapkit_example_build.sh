#!/bin/sh
# examples/rings (a colour map) and examples/waves (a direction map) as a map author builds
# them: the SDK installed with cmake --install into a folder of its own, then each example
# configured against it from outside the tree, built, and installed into a prefix of its own.
# Usage: mapkit_example_build.sh BUILD_DIR SOURCE_DIR WORK_DIR [TOOLCHAIN_FILE]
#   WORK_DIR/sdk the SDK, WORK_DIR/rings and WORK_DIR/waves the examples' builds,
#   WORK_DIR/installed their install.
set -eu
build=$1
source=$2
work=$3
toolchain=${4:-}
fail() { echo "mapkit_example_build: $*" >&2; exit 1; }
# Runs a command, showing what it said only if it fails.
quietly() {
    "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log"; return 1; }
}

rm -rf "$work"
mkdir -p "$work"
quietly cmake --install "$build" --prefix "$work/sdk" || fail "cannot install the SDK"
if [ -z "$toolchain" ]; then
    where=-DCMAKE_PREFIX_PATH="$work/sdk"
else
    # A cross toolchain looks for packages inside its own root only: the package is named.
    config=$(find "$work/sdk" -name DozidadadMapsConfig.cmake)
    [ -n "$config" ] || fail "the SDK has no DozidadadMapsConfig.cmake"
    where=-DDozidadadMaps_DIR="$(dirname "$config")"
fi
for example in rings waves; do
    set -- -S "$source/examples/$example" -B "$work/$example" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        "$where"
    [ -z "$toolchain" ] || set -- "$@" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    quietly cmake "$@" || fail "examples/$example does not configure against the SDK"
    quietly cmake --build "$work/$example" || fail "examples/$example does not build"
    quietly cmake --install "$work/$example" --prefix "$work/installed" ||
        fail "examples/$example does not install"
    echo "built examples/$example against the SDK in $work/sdk"
done

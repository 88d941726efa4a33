#!/usr/bin/env bash
# The example host (examples/c_host/host.c) built against the Windows ZIP as its users build it,
# and run under Wine from the ZIP's bin folder: with mingw-w64 and the ZIP's import library,
# with an import library made from the ZIP's .def by llvm-dlltool (as an MSVC user makes one
# with lib /def:), and with CMake, find_package finding the ZIP through CMAKE_PREFIX_PATH under
# the cross toolchain. dozidadad-host.dll needs only Windows' own DLLs and
# dozidadad-blocks.dll; a host without dozidadad-blocks.dll beside it does not start.
# Usage: example_host_test.sh BUILD_DIR SOURCE_DIR TRIPLET ARCH TOP HAS_EDITORS
set -euo pipefail
build=$1 source=$2 triplet=$3 arch=$4 top=$5 has_editors=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "example_host_test: $*" >&2; exit 1; }

cpack -G ZIP -B "$work/package" --config "$build/CPackConfig.cmake" >/dev/null
(cd "$work" && cmake -E tar xf package/"$top".zip)
zip=$work/$top
[ -f "$zip/lib/dozidadad-host.def" ] || fail "no lib/dozidadad-host.def in the ZIP"

# What the DLL needs: Windows' own DLLs and the block library, nothing of the C++ runtime.
imports=$("$triplet-objdump" -p "$zip/bin/dozidadad-host.dll" | sed -n 's/^\tDLL Name: //p' |
    tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
[ "$imports" = "advapi32.dll dozidadad-blocks.dll kernel32.dll msvcrt.dll user32.dll " ] ||
    fail "dozidadad-host.dll imports $imports"

# Runs a host from the ZIP's bin folder and checks what it says.
run() {
    local exe=$1 out
    out=$(cd "$work" && wine "$zip/bin/$exe" </dev/null 2>&1) || fail "$exe failed: $out"
    for line in "found SWIRLMAP (colour map, 36 bytes)" "found RIDGEMAP (direction map, 0 bytes)" ok; do
        grep -qxF "$line" <<<"${out//$'\r'/}" || fail "$exe did not say '$line': $out"
    done
    if [ "$has_editors" = 1 ]; then
        grep -qxF "editor TRIPICK.EXE: present" <<<"${out//$'\r'/}" || fail "$exe: $out"
    fi
}

"$triplet-gcc" -o "$zip/bin/host_mingw.exe" "$source/examples/c_host/host.c" -I"$zip/include" \
    -L"$zip/lib" -ldozidadad-host
run host_mingw.exe

case $arch in x86_64) machine=i386:x86-64 ;; *) machine=i386 ;; esac
llvm-dlltool -m "$machine" -d "$zip/lib/dozidadad-host.def" -l "$work/dozidadad-host.lib"
"$triplet-gcc" -o "$zip/bin/host_def.exe" "$source/examples/c_host/host.c" -I"$zip/include" \
    "$work/dozidadad-host.lib"
run host_def.exe

cmake -S "$source/examples/c_host" -B "$work/cmake" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-$arch.cmake" -DCMAKE_PREFIX_PATH="$zip" \
    -DCMAKE_BUILD_TYPE=Release >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "find_package"; }
cmake --build "$work/cmake" >/dev/null || fail "the CMake build"
cp "$work/cmake/host.exe" "$zip/bin/host_cmake.exe"
run host_cmake.exe

# Beside dozidadad-host.dll alone, without the block library, it cannot start.
mkdir "$work/alone"
cp "$zip/bin/host_mingw.exe" "$zip/bin/dozidadad-host.dll" "$work/alone/"
if (cd "$work" && wine "$work/alone/host_mingw.exe" </dev/null >/dev/null 2>&1); then
    fail "a host started without dozidadad-blocks.dll beside it"
fi
echo "example_host_test: built three ways against $top.zip and run"

#!/usr/bin/env bash
# Installs, from Debian 12's packages, whatever the build, the tests and the editors' window
# tests need and the machine lacks. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev pkg-config binutils util-linux
    libgtest-dev libbenchmark-dev libpng-dev
    qt6-base-dev libfontconfig-dev fontconfig fonts-dejavu-core qt6-wayland
    qt6-gtk-platformtheme gnome-themes-extra weston
    xvfb xauth xdotool x11-apps imagemagick libx11-dev libxdamage-dev libsm-dev libice-dev
    dbus-daemon dbus-x11 at-spi2-core libglib2.0-bin
    python3 dpkg-dev file lintian
    # The Python package's tests (/usr/bin/python3 with Debian's NumPy and pytest) and the
    # Blender add-on's.
    python3-numpy python3-pytest blender
    # The Windows leg: the cross compilers (posix threads), zlib for them (maphost.exe's PNG
    # writer), and Wine for 64-bit and 32-bit programs; wine32 is of the i386 architecture.
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
    wine wine64 wine32:i386 fonts-wine
    nsis
    # llvm-dlltool: an import library from a .def file, as an MSVC user makes one (the
    # Windows example host's test).
    llvm
)

missing=()
for p in "${packages[@]}"; do
    # The status taken whole, then tested: no reader that stops early in a pipeline (pipefail).
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) || status=
    [[ $status == *"install ok installed"* ]] || missing+=("$p")
done
# Fontconfig's system caches are brought up to date as well: a fresh machine's can be stale, and
# the editors that maphost check starts in its sandbox see them read-only, where fontconfig then
# says "No writable cache directories" on their standard error until some program run as root
# happens to have written them again.
if [ ${#missing[@]} -eq 0 ]; then
    [ "$(id -u)" -ne 0 ] || fc-cache --system-only
    exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "installing: ${missing[*]}"
if ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
    "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -qq
# Without recommends: qt6-base-dev would otherwise pull in GTK and Mesa, which nothing here uses.
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
"${sudo[@]}" fc-cache --system-only

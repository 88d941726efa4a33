#!/bin/sh
# The Windows installer under Wine: a silent install for the current user into a folder of the
# test's own puts every file of the pack there and registers the uninstaller; the installed
# maphost.exe renders a map (when the build has one) and the editors lie beside the plug-ins
# that name them (when it has them); the silent uninstall leaves neither a file, nor the folder,
# nor the registration.
# Usage: installer_test.sh INSTALLER STAGING HAS_MAPHOST HAS_EDITORS
set -eu
installer=$1 staging=$2 has_maphost=$3 has_editors=$4
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\DozidadadMaps'
unix_dir=$(mktemp -d)
rmdir "$unix_dir"
target=$(winepath -w "$unix_dir")
fail() { echo "installer_test: $*" >&2; exit 1; }

wine "$installer" /S /CurrentUser "/D=$target" </dev/null >/dev/null 2>&1 || fail "the install failed"
# Every staged file is installed, byte for byte.
(cd "$staging" && find . -type f) | while read -r f; do
    cmp -s "$staging/$f" "$unix_dir/$f" || fail "$f is not installed as built"
done
[ -f "$unix_dir/uninstall.exe" ] || fail "no uninstaller"
# Outputs are taken whole, then searched: no reader in a pipeline stops before its writer ends.
registered=$(wine reg query "$key" /v UninstallString </dev/null 2>/dev/null) ||
    fail "the uninstaller is not registered"
case $registered in *uninstall.exe*) ;; *) fail "the uninstaller is not registered" ;; esac

if [ "$has_editors" = 1 ]; then
    for pair in SWIRLMAP.DLL:TRIPICK.EXE CHEQUER.DLL:DUOPICK.EXE; do
        [ -f "$unix_dir/bin/${pair%:*}" ] && [ -f "$unix_dir/bin/${pair#*:}" ] ||
            fail "${pair#*:} is not installed beside ${pair%:*}"
    done
fi

if [ "$has_maphost" = 1 ]; then
    png=$(mktemp --suffix=.png)
    wine "$unix_dir/bin/maphost.exe" render SWIRLMAP -o "$(winepath -w "$png")" --size 16 \
        </dev/null >/dev/null 2>&1 || fail "the installed maphost.exe did not render"
    [ "$(od -An -tx1 -N8 "$png")" = " 89 50 4e 47 0d 0a 1a 0a" ] || fail "no PNG"
    rm -f "$png"
fi

# The uninstaller copies itself away and returns at once; its work shows when the folder goes.
wine "$unix_dir/uninstall.exe" /S /CurrentUser </dev/null >/dev/null 2>&1 || fail "the uninstall failed"
for _ in $(seq 100); do [ -e "$unix_dir" ] || break; sleep 0.2; done
[ ! -e "$unix_dir" ] || { find "$unix_dir" >&2; fail "the uninstall left files behind"; }
if wine reg query "$key" </dev/null >/dev/null 2>&1; then fail "the registration is left"; fi
echo "installer_test: installed, used and uninstalled without a trace"

#!/bin/sh
# The Windows installer under Wine: a silent install for the current user into a folder of the
# test's own puts every file of the pack there and registers the uninstaller; the installed
# maphost.exe renders a map (when the build has one) and the editors lie beside the plug-ins
# that name them (when it has them); installing into the same folder again works. While it is
# installed, an install into a second folder is refused and leaves the one registration as it
# was. The silent uninstall leaves neither a file of the pack, nor the registration, and keeps
# the files the user put into the folder; with none, the folder goes too. A folder that holds
# the user's own README.md and LICENSE.txt is refused, and they stay as they were.
# Usage: installer_test.sh INSTALLER STAGING HAS_MAPHOST HAS_EDITORS
set -eu
installer=$1 staging=$2 has_maphost=$3 has_editors=$4
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\DozidadadMaps'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "installer_test: $*" >&2; exit 1; }

install_into() { wine "$installer" /S /CurrentUser "/D=$(winepath -w "$1")" </dev/null >/dev/null 2>&1; }
# The uninstaller copies itself away and returns at once; its work is done when uninstall.exe,
# which it removes last but for the folder, is gone.
uninstall_from() {
    wine "$1/uninstall.exe" /S /CurrentUser </dev/null >/dev/null 2>&1 || fail "the uninstall failed"
    for _ in $(seq 100); do [ -e "$1/uninstall.exe" ] || break; sleep 0.2; done
    [ ! -e "$1/uninstall.exe" ] || fail "the uninstaller did not finish"
}
registered_folder() {
    wine reg query "$key" /v InstallLocation </dev/null 2>/dev/null |
        sed -n 's/^ *InstallLocation *REG_SZ *\(.*[^[:space:]]\)[[:space:]]*$/\1/p'
}
# Every staged file is installed, byte for byte.
check_installed() {
    (cd "$staging" && find . -type f) | while read -r f; do
        cmp -s "$staging/$f" "$1/$f" || fail "$f is not installed as built"
    done
    [ -f "$1/uninstall.exe" ] || fail "no uninstaller"
}
# What the user keeps in a folder: README.md and LICENSE.txt of their own (names the pack
# installs too), and a plug-in of their own in bin/.
user_files="README.md LICENSE.txt bin/MYMAP.DLL"
put_user_files() {
    mkdir -p "$1/bin"
    for f in $user_files; do echo "the user's own $f" >"$1/$f"; done
}
check_user_files() {
    for f in $user_files; do
        [ "$(cat "$1/$f" 2>/dev/null)" = "the user's own $f" ] || fail "$2: the user's $f is lost"
    done
}

first=$work/first
install_into "$first" || fail "the install failed"
check_installed "$first"
# Outputs are taken whole, then searched: no reader in a pipeline stops before its writer ends.
registered=$(wine reg query "$key" /v UninstallString </dev/null 2>/dev/null) ||
    fail "the uninstaller is not registered"
case $registered in *uninstall.exe*) ;; *) fail "the uninstaller is not registered" ;; esac
[ "$(registered_folder)" = "$(winepath -w "$first")" ] || fail "the registration names $(registered_folder)"

if [ "$has_editors" = 1 ]; then
    for pair in SWIRLMAP.DLL:TRIPICK.EXE CHEQUER.DLL:DUOPICK.EXE; do
        [ -f "$first/bin/${pair%:*}" ] && [ -f "$first/bin/${pair#*:}" ] ||
            fail "${pair#*:} is not installed beside ${pair%:*}"
    done
fi

if [ "$has_maphost" = 1 ]; then
    png=$work/x.png
    wine "$first/bin/maphost.exe" render SWIRLMAP -o "$(winepath -w "$png")" --size 16 \
        </dev/null >/dev/null 2>&1 || fail "the installed maphost.exe did not render"
    [ "$(od -An -tx1 -N8 "$png")" = " 89 50 4e 47 0d 0a 1a 0a" ] || fail "no PNG"
fi

# Installing again over the pack's own installation.
install_into "$first" || fail "installing again into the same folder failed"
check_installed "$first"

# A second folder while the first holds the pack: refused, nothing written there, the
# registration still the first's.
second=$work/second
if install_into "$second"; then fail "a second install into another folder was not refused"; fi
[ ! -e "$second" ] || { find "$second" >&2; fail "the refused install wrote into its folder"; }
[ "$(registered_folder)" = "$(winepath -w "$first")" ] ||
    fail "the refused install changed the registration to $(registered_folder)"

# Files the user added to the installation stay after the uninstall.
echo "the user's own notes" >"$first/notes.txt"
echo "the user's own MYMAP.DLL" >"$first/bin/MYMAP.DLL"
uninstall_from "$first"
[ "$(cat "$first/notes.txt")" = "the user's own notes" ] || fail "the uninstall took the user's notes"
[ "$(cat "$first/bin/MYMAP.DLL")" = "the user's own MYMAP.DLL" ] ||
    fail "the uninstall took the user's bin/MYMAP.DLL"
left=$(cd "$first" && find . -type f | sort | tr '\n' ' ')
[ "$left" = "./bin/MYMAP.DLL ./notes.txt " ] || fail "the uninstall left $left"
if wine reg query "$key" </dev/null >/dev/null 2>&1; then fail "the registration is left"; fi

# Without the user's files the folder goes too.
third=$work/third
install_into "$third" || fail "the install after the uninstall failed"
check_installed "$third"
uninstall_from "$third"
for _ in $(seq 100); do [ -e "$third" ] || break; sleep 0.2; done
[ ! -e "$third" ] || { find "$third" >&2; fail "the uninstall left files behind"; }
if wine reg query "$key" </dev/null >/dev/null 2>&1; then fail "the registration is left"; fi

# A folder of the user's, holding their own README.md and LICENSE.txt: refused, and after it
# there is nothing to uninstall; their files are as they were and nothing is added.
users=$work/users
put_user_files "$users"
if install_into "$users"; then fail "the install into a folder with the user's files was not refused"; fi
check_user_files "$users" "after the install"
[ "$(cd "$users" && find . -type f | wc -l)" -eq 3 ] || fail "the refused install wrote files"
if wine reg query "$key" </dev/null >/dev/null 2>&1; then fail "the refused install registered"; fi
echo "installer_test: installed, used, refused over the user's files and beside an installation, uninstalled without a trace"

#!/usr/bin/env bash
# The installer in the tests' wine prefix: a silent install puts the program, its shortcut and
# its entry in the installed apps in place; a silent uninstall removes them and keeps the records
# in Documents\タマリノデータ. While the app runs, neither goes ahead.
# Usage: installer_test.sh <tamarino-setup.exe> <single_instance_probe.exe>
set -euo pipefail
setup="$1"
probe="$2"
here="$(cd "$(dirname "$0")" && pwd)"
run="$here/../../../scripts/wine-run"
export WINEPREFIX="${WINEPREFIX:-$(cd "$here/../../.." && pwd)/build/windows/wine-prefix}"
export WINEDEBUG=-all

fail() { echo "FAIL: $*" >&2; exit 1; }

"$run" cmd /c exit 0  # makes the prefix when it is not there yet
user_dir="$(ls -d "$WINEPREFIX"/drive_c/users/*/ | grep -v '/Public/$' | head -1)"
program="$user_dir/AppData/Local/Programs/タマリノ"
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/タマリノ.lnk"
records="$user_dir/Documents/タマリノデータ/records.json"
# The entry as wine keeps it on disk once its server has ended; タマリノ is \x30bf\x30de\x30ea\x30ce.
entry() { grep -A14 -F 'Uninstall\\jp.tamarino.Tamarino]' "$WINEPREFIX/user.reg" || true; }

# A running copy holds its program file: the installer refuses and says why.
"$run" "$probe" hold &
for _ in $(seq 60); do
  if ! "$run" "$probe"; then break; fi  # 1 once the holder runs
  sleep 0.5
done
status=0
"$run" "$setup" /S || status=$?
wineserver -k  # ends the holder; the prefix is the tests' own
wait || true
[ "$status" -eq 2 ] || fail "the installer went ahead while the app ran (status $status)"
[ ! -e "$program/tamarino.exe" ] || fail "installed while the app ran"

"$run" "$setup" /S
wineserver -w
[ -f "$program/tamarino.exe" ] || fail "no program in $program"
[ -f "$program/uninstall.exe" ] || fail "no uninstaller"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
entry | grep -qF '"DisplayName"="\x30bf\x30de\x30ea\x30ce"' || fail "no installed-apps entry"
entry | grep -qF 'uninstall.exe' || fail "no uninstall command in the entry"

mkdir -p "$(dirname "$records")"
echo '{"kept":true}' >"$records"
"$run" "$program/uninstall.exe" /S
wineserver -w  # the uninstaller runs on from a copy of itself
[ ! -e "$program/tamarino.exe" ] || fail "the program is still there"
[ ! -e "$shortcut" ] || fail "the shortcut is still there"
[ -z "$(entry)" ] || fail "the installed-apps entry is still there"
[ "$(cat "$records")" = '{"kept":true}' ] || fail "the records were not kept"
rm -f "$records"
echo "installer: installed, removed, records kept"

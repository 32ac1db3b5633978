#!/usr/bin/env bash
# The installer under Wine, on the virtual display scripts/windows/test.sh starts (xvfb-run):
# a silent install (msiexec /i … /qn), its files, the Start-menu shortcut and the entry of Apps &
# features; the installed varnel.exe started and logged in once against the local service on the
# address built in (its saved login goes to %APPDATA%\Varnel); the same build packed as 1.0.1
# in a second folder, installed over it (with the desktop shortcut); the older one refused over
# it; a silent removal, which leaves the user's data. Screenshots go to <build folder>/smoke/.
# A fresh Wine prefix (wine-env.sh). The installed program is the shipped one, which does not
# tell where its controls are: it is driven by keys only, in its tab order.
#   msi-check.sh <build folder> <msi>
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
MSI="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
VARNEL_ROOT="$(cd "$HERE/../.." && pwd)"
SHOTS="$BUILD/smoke"
WORK="$(mktemp -d)"
mkdir -p "$SHOTS"
rm -f "$SHOTS"/msi-*
unset QT_QPA_PLATFORM WINEQT_QPA_PLATFORM
VARNEL_WHO=msi
source "$HERE/lib.sh"
source "$HERE/wine-env.sh"
trap 'varnel_wine_stop; rm -rf "$WORK"' EXIT
varnel_wine_fresh msi
unix_path() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
wine_var() { unix_path "$(wine cmd /c "echo %$1%" </dev/null 2>/dev/null | tr -d '\r')"; }
product_code() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }'; }
UNINSTALL='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# reg_value <key> <name>: the value's data, empty when there is none.
reg_value() {
    wine reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 \{1,\}REG_[A-Z_]* \{1,\}//p"
}
key_exists() { wine reg query "$1" </dev/null >/dev/null 2>&1; }
# msiexec <log name> <arguments>...: silent, its exit code; the log goes to the screenshots.
msiexec() {
    local log="$1"
    shift
    wine msiexec "$@" /qn /l*v "$(winepath -w "$SHOTS/msi-$log.log")" </dev/null >/dev/null 2>&1
}

PROGRAMS="$(wine_var ProgramFiles)/Varnel"
# The machine's Start menu and desktop, where Windows puts a per-machine install's shortcuts;
# Wine's msiexec takes the user's ones instead. A shortcut counts in either.
MENUS=("$(wine_var ProgramData)/Microsoft/Windows/Start Menu/Programs"
       "$(wine_var APPDATA)/Microsoft/Windows/Start Menu/Programs")
DESKTOPS=("$(wine_var PUBLIC)/Desktop" "$(wine_var USERPROFILE)/Desktop")
# shortcut <folder>...: the Varnel.lnk found in them, if any.
shortcut() {
    local folder
    for folder in "$@"; do
        [ -f "$folder/Varnel.lnk" ] && { echo "$folder/Varnel.lnk"; return 0; }
    done
    return 1
}
APPDATA="$(wine_var APPDATA)/Varnel"
[ -n "$PROGRAMS" ] && [ -n "$APPDATA" ] || fail "no Program Files or AppData folder in the prefix"
STAGE="$BUILD/msi/Varnel"
code="$(product_code "$MSI")"

step "msiexec /i $(basename "$MSI") /qn"
msiexec install /i "$(winepath -w "$MSI")" || fail "install: exit code $? (see $SHOTS/msi-install.log)"
# Every staged file, and only those, in %ProgramFiles%\Varnel.
(cd "$STAGE" && find . -type f | LC_ALL=C sort) >"$WORK/staged"
[ -d "$PROGRAMS" ] || fail "no $PROGRAMS"
(cd "$PROGRAMS" && find . -type f | LC_ALL=C sort) >"$WORK/installed"
diff "$WORK/staged" "$WORK/installed" >"$WORK/diff" || fail "installed files differ: $(cat "$WORK/diff")"
cmp -s "$STAGE/varnel.exe" "$PROGRAMS/varnel.exe" || fail "the installed varnel.exe is not the staged one"
menu="$(shortcut "${MENUS[@]}")" || fail "no Varnel.lnk in the Start menu's Programs: ${MENUS[*]}"
! shortcut "${DESKTOPS[@]}" >/dev/null || fail "a desktop shortcut without DESKTOP_SHORTCUT=1"
grep -qa 'varnel\.exe' "$menu" || fail "the shortcut does not point at varnel.exe"
step "Start-menu shortcut ${menu#"$WINEPREFIX/"}"
# Apps & features.
key="$UNINSTALL\\$code"
key_exists "$key" || fail "no uninstall key $key"
version="$(build_value "$BUILD" VARNEL_VERSION)"
for expected in "DisplayName=Varnel" "DisplayVersion=$version" "Publisher=Varnel" "NoModify=0x1" \
                "NoRepair=0x1"; do
    [ "$(reg_value "$key" "${expected%%=*}")" = "${expected#*=}" ] ||
        fail "uninstall key: ${expected%%=*} is '$(reg_value "$key" "${expected%%=*}")', not '${expected#*=}'"
done
# Apps & features shows the icon the installer keeps for the product (ARPPRODUCTICON) and the
# size it works out itself (Wine's msiexec writes 0 there).
cmp -s "$(wine_var WINDIR)/Installer/$code/varnel.ico" "$VARNEL_ROOT/resources/varnel.ico" ||
    fail "the product's icon is not in the installer's cache"
[ -n "$(reg_value "$key" EstimatedSize)" ] || fail "uninstall key: no EstimatedSize"
# Where it is installed, as Apps & features and deployment tools read it.
location="$(reg_value "$key" InstallLocation)"
[ "${location%\\}" = "$(winepath -w "$PROGRAMS" | tr -d '\r')" ] ||
    fail "uninstall key: InstallLocation is '$location', not $(winepath -w "$PROGRAMS")"
# The installed files' size that the installer names (Windows shows it as EstimatedSize).
size="$(msiinfo export "$MSI" Property | tr -d '\r' | awk -F'\t' '$1 == "ARPSIZE" { print $2 }')"
[ "$size" = "$(find "$STAGE" -type f -printf '%s\n' | awk '{kb += int(($1 + 1023) / 1024)} END {print kb}')" ] ||
    fail "ARPSIZE is '$size', not the staged files' kB"
# The verbose log (/l*v) ends with the installer's own finished state: Windows' "Installation
# success or error status: 0", Wine's "INSTALL. Return value 1." (its zero bytes dropped first:
# Windows may write it in UTF-16).
tr -d '\000' <"$SHOTS/msi-install.log" |
    grep -aqE 'Installation success or error status: 0|Action ended .*: INSTALL\. Return value 1\.' ||
    fail "the verbose log $SHOTS/msi-install.log does not end with a finished install"
step "installed, $(du -sk "$PROGRAMS" | cut -f1) kB"

# The installed program: its login window, one login, the main window.
service="$(build_value "$BUILD/packaged" SERVICE_BASE_URL)"
[ "$(build_value "$BUILD/packaged" VARNEL_PACKAGED)" = ON ] || fail "$BUILD/packaged is not a packaged build"
! grep -qa VARNEL_TESTING_CONTROLS "$PROGRAMS/varnel.exe" || fail "the installed varnel.exe tells where its controls are"
if [[ "$service" =~ ^http://127\.0\.0\.1:[0-9]+$ ]]; then
    start_local_service "$BUILD" "${service##*:}" "$SHOTS/msi-localservice.log"
    step "the installed varnel.exe, one login against $service"
    (cd "$HOME" && exec wine "$(winepath -w "$PROGRAMS/varnel.exe")" >"$SHOTS/msi-varnel.log" 2>&1) &
    disown
    login="$(wait_window '^Varnel - ' 30)" || fail "the installed varnel.exe shows no login window"
    wait_drawn "$login" "$SHOTS/msi-1-login.png"
    type_demo_login "$login"
    # 记住手机号/密码, the last in the tab order: two back from the password box, checked with
    # the space bar; then the mobile box, where Enter logs in. The password is saved too.
    xdotool key shift+Tab shift+Tab space Tab
    wait_drawn "$login" "$SHOTS/msi-2-login-typed.png"
    xdotool key Return
    main="$(wait_window '^Varnel V' 30)" || fail "no main window after the login"
    wait_drawn "$main" "$SHOTS/msi-3-main.png"
    for _ in $(seq 1 20); do
        [ -s "$APPDATA/login.kvr" ] || [ -s "$PROGRAMS/login.kvr" ] && break
        sleep 0.2
    done
    grep -q "^$DEMO_MOBILE|" "$APPDATA/login.kvr" 2>/dev/null || fail "no saved login in $APPDATA"
    [ ! -e "$PROGRAMS/login.kvr" ] || fail "a saved login beside the installed program"
    varnel_wine_stop   # the program and the service
    wineserver -w
    varnel_wine_server
else
    step "NOTE: the installed program's service is $service, not a local one: no login"
    mkdir -p "$APPDATA"
    echo no >"$APPDATA/login.kvr"
fi
# A result file a user has put into the program's folder.
printf 'x\r\n' >"$PROGRAMS/结果.txt"

step "the same build as 1.0.1, installed over it with DESKTOP_SHORTCUT=1"
mkdir -p "$WORK/upgrade"
cp -r "$STAGE" "$WORK/upgrade/Varnel"
newer="$BUILD/msi-upgrade/varnel-1.0.1-windows-x64.msi"
mkdir -p "$(dirname "$newer")"
"$HERE/msi.sh" "$WORK/upgrade/Varnel" 1.0.1 "$newer"
newCode="$(product_code "$newer")"
[ "$newCode" != "$code" ] || fail "1.0.1 has the product code of $version"
msiexec upgrade /i "$(winepath -w "$newer")" DESKTOP_SHORTCUT=1 ||
    fail "upgrade: exit code $? (see $SHOTS/msi-upgrade.log)"
! key_exists "$key" || fail "the $version entry is still there after the upgrade"
[ "$(reg_value "$UNINSTALL\\$newCode" DisplayVersion)" = 1.0.1 ] || fail "no 1.0.1 entry"
(cd "$PROGRAMS" && find . -type f -not -name 结果.txt | LC_ALL=C sort) >"$WORK/installed"
diff "$WORK/staged" "$WORK/installed" >"$WORK/diff" || fail "files after the upgrade: $(cat "$WORK/diff")"
shortcut "${DESKTOPS[@]}" >/dev/null || fail "no desktop shortcut with DESKTOP_SHORTCUT=1"
shortcut "${MENUS[@]}" >/dev/null || fail "no Start-menu shortcut after the upgrade"
[ -s "$APPDATA/login.kvr" ] || fail "the upgrade lost the saved login"

step "$version over 1.0.1 is refused"
rc=0
msiexec downgrade /i "$(winepath -w "$MSI")" || rc=$?
# 1603, a fatal error; Linux keeps the low byte of a Wine program's exit code.
[ $rc = $((1603 % 256)) ] || fail "the older $version over 1.0.1: exit code $rc, not 1603's 67"
# The refusal's text is the launch condition's (Wine's msiexec /qn does not log it).
msiinfo export "$MSI" LaunchCondition | grep -q $'^NOT WIX_DOWNGRADE_DETECTED\t已安装更新版本的 Varnel。' ||
    fail "no Chinese refusal among the launch conditions"
[ "$(reg_value "$UNINSTALL\\$newCode" DisplayVersion)" = 1.0.1 ] || fail "1.0.1 gone after the refusal"

step "msiexec /x /qn"
msiexec remove /x "$(winepath -w "$newer")" || fail "removal: exit code $? (see $SHOTS/msi-remove.log)"
! key_exists "$UNINSTALL\\$newCode" || fail "the uninstall key is still there"
! shortcut "${MENUS[@]}" >/dev/null || fail "the Start-menu shortcut is still there"
! shortcut "${DESKTOPS[@]}" >/dev/null || fail "the desktop shortcut is still there"
left="$(cd "$PROGRAMS" 2>/dev/null && find . -type f | LC_ALL=C sort | tr '\n' ' ')"
[ "$left" = "./结果.txt " ] || fail "after the removal $PROGRAMS holds: $left"
[ -s "$APPDATA/login.kvr" ] || fail "the removal took the saved login"
rm -rf "$APPDATA" "$PROGRAMS"
step "passed"

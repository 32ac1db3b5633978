#!/usr/bin/env bash
# The smoke run of the Windows programs under Wine, on the virtual display scripts/windows/test.sh
# starts (xvfb-run): the local service (its Windows build) on a free port, the window program's
# login window with the demo account typed in, the main window after the login, a 3-value card
# batch there through Windows' file dialogs into a code page 936 file and exported to Excel from
# the results box's menu, the same batch by varnel-batch (with --xlsx), then the zip unpacked
# into a fresh folder. The programs that log in are the test builds (varnel-testing.exe,
# varnel-batch-testing.exe), pointed at the service with --service-url (the shipped ones have
# their address built in); the window program's controls are clicked by their objectName, at the
# places varnel-testing.exe tells (lib.sh's click_control). Each part runs in a fresh Wine prefix
# (wine-env.sh).
#   smoke.sh <build folder> <zip>
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ZIP="$2"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
SHOTS="$BUILD/smoke"
WORK="$(mktemp -d)"
mkdir -p "$SHOTS"
rm -f "$SHOTS"/*.png
# The real windows on this display: no offscreen platform from the caller (scripts/test.sh sets
# one for the Linux tests, and the Wine server would hand it over).
unset QT_QPA_PLATFORM WINEQT_QPA_PLATFORM
VARNEL_WHO=smoke
source "$HERE/lib.sh"
source "$HERE/wine-env.sh"
trap 'varnel_wine_stop; rm -rf "$WORK"' EXIT
# Started here, so that Wine's desktop process has this display.
varnel_wine_fresh smoke

step "local service (Windows build) on a free port"
start_local_service "$BUILD" 0 "$SHOTS/localservice.log"
step "local service at $SERVICE"

step "varnel-testing.exe, the login window"
rm -f "$BUILD/app/login.kvr"
controls_file "$WORK"
(cd "$BUILD/app" && exec wine varnel-testing.exe --service-url "$SERVICE" >"$SHOTS/varnel.log" 2>&1) &
disown
login="$(wait_window '^Varnel - ' 30)" || fail "no login window within 30 s"
wait_drawn "$login" "$SHOTS/1-login.png"
# Inside the two boxes' frames: the frame changes colour with the focus, the text alone changes
# what is inside.
shot_control mobile "$WORK/mobile-empty.png"
shot_control txtpass "$WORK/password-empty.png"
type_demo_login "$login"
sleep 1
shot "$login" "$SHOTS/2-login-typed.png"
shot_control mobile "$WORK/mobile-typed.png"
shot_control txtpass "$WORK/password-typed.png"
# 11 digits and 8 "*" draw far more pixels than a caret.
[ "$(differing "$WORK/mobile-empty.png" "$WORK/mobile-typed.png")" -gt 60 ] ||
    fail "the typed mobile number is not drawn (see $SHOTS/2-login-typed.png)"
[ "$(differing "$WORK/password-empty.png" "$WORK/password-typed.png")" -gt 40 ] ||
    fail "the password's * are not drawn (see $SHOTS/2-login-typed.png)"

step "log in, the main window"
xdotool key Return
main="$(wait_window '^Varnel V' 30)" || fail "no main window within 30 s after the login"
wait_drawn "$main" "$SHOTS/3-main.png"
window_gone '^Varnel - ' || fail "the login window is still there"

# check_result <file>: the 3 card lines, CR LF, in code page 936.
check_result() {
    local lines decoded
    lines="$(grep -c $'\r$' "$1" || true)"
    [ "$lines" = 3 ] || fail "$1 has $lines CR LF lines, not 3"
    decoded="$(iconv -f CP936 -t UTF-8 "$1")" || fail "$1 is not code page 936"
    grep -q '^6222020200112233445-中国工商银行' <<<"$decoded" || fail "unexpected lines in $1: $decoded"
    echo "$decoded" | tr -d '\r' | sed 's/^/smoke:   /'
}
# check_workbook <xlsx> <copy of its card sheet>: the summary, then the card sheet with its frozen
# heading, the card numbers as text cells.
check_workbook() {
    local names
    names="$(unzip -p "$1" xl/workbook.xml | grep -o '<sheet name="[^"]*"' | cut -d'"' -f2 | tr '\n' ' ')" ||
        fail "$1 is not a workbook"
    [ "$names" = "汇总 银行卡 " ] || fail "$1 has the sheets $names, not 汇总 and 银行卡"
    unzip -p "$1" xl/worksheets/sheet2.xml >"$2" || fail "$1 is not a workbook"
    grep -q 'state="frozen"' "$2" || fail "$1: the heading row is not frozen"
    grep -q '<c r="A2" [^>]*t="inlineStr"><is><t>6222020200112233445</t>' "$2" ||
        fail "$1: the first card number is not a text cell"
}
# answer <window name pattern> <shot file> <keys to type, or "">: waits for the window, takes
# its picture, types into it and presses Enter, then waits until it is gone.
answer() {
    local id
    id="$(wait_window "$1" 20)" || fail "no window \"$1\" within 20 s"
    wait_drawn "$id" "$2"
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    [ -n "$3" ] && xdotool type --delay 20 "$3"
    xdotool key Return
    wait_gone "$1" || fail "window \"$1\" still there after Enter"
}

# choose <dialog title pattern> <shot file> <path>: the system's own file dialog (Wine's comdlg32):
# waits for it, takes its picture, replaces the proposed name in its name field (which has the
# focus) by the path as typed and presses Enter, then waits until it is gone.
choose() {
    local id
    id="$(wait_window "$1" 20)" || fail "no file dialog \"$1\" within 20 s"
    wait_drawn "$id" "$2"
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    xdotool key End shift+Home
    xdotool type --delay 20 "$3"
    xdotool key Return
    wait_gone "$1" && return 0
    shot "$id" "$2.after-enter.png" 2>/dev/null || true
    fail "file dialog \"$1\" still there after Enter (see $2.after-enter.png)"
}

printf '6222020200112233445\r\n6228480012345678901\r\n6217000012345678901\r\n' >"$WORK/cards.txt"

step "a 3-value card batch in the window, through Windows' file dialogs"
windowResult="$WORK/window-result.txt"
click_control Command3   # 导入文件
choose '^请选择文件$' "$SHOTS/4-open-dialog.png" "$(winepath -w "$WORK/cards.txt")"
choose '^保存文件到$' "$SHOTS/5-save-dialog.png" "$(winepath -w "$windowResult")"
answer '^Varnel$' "$SHOTS/6-kind-message.png" ""     # the guessed kind
click_control Command5   # 开始查询
answer '^Varnel$' "$SHOTS/7-batch-end.png" ""       # 本次批量查询结束
wait_drawn "$main" "$SHOTS/8-main-after-batch.png"
cp "$windowResult" "$SHOTS/window-result.txt"
check_result "$windowResult"

step "the results exported to Excel from the results box's menu"
windowBook="$WORK/window-result.xlsx"
click_control Text1 3   # the results box's menu
sleep 1
import -window root "$SHOTS/8a-results-menu.png"
xdotool key e
answer '^将结果文件导出为 Excel 表格$' "$SHOTS/8b-export-dialog.png" "$(winepath -w "$windowBook")"
answer '^Varnel$' "$SHOTS/8c-exported.png" ""       # 已导出 Excel 表格：…
check_workbook "$windowBook" "$SHOTS/window-cards.xml"

step "the same batch with varnel-batch-testing.exe"
result="$WORK/查询结果_cards.txt"
(cd "$BUILD/app/batch" && printf '%s\n' "$DEMO_PASSWORD" |
    wine varnel-batch-testing.exe --service-url "$SERVICE" --kind card --delay 10 \
        --mobile "$DEMO_MOBILE" --password-stdin \
        --xlsx "$(winepath -w "$WORK/batch.xlsx")" \
        "$(winepath -w "$WORK/cards.txt")" "$(winepath -w "$result")" \
        >"$SHOTS/batch.out" 2>"$SHOTS/batch.err") ||
    fail "varnel-batch-testing.exe exit code $? ($(tr -d '\r' <"$SHOTS/batch.err" | tail -3))"
cp "$result" "$SHOTS/batch-result.txt"
check_result "$result"
check_workbook "$WORK/batch.xlsx" "$SHOTS/batch-cards.xml"
varnel_wine_stop

step "the zip's names, read from its headers"
names="$("$HERE/portable_zip.py" check "$ZIP")" || fail "the zip's names: $names"
echo "smoke:   $names"

step "the zip, unpacked into a fresh folder, in a fresh prefix"
varnel_wine_fresh smoke-zip
unzip -q "$ZIP" -d "$WORK/unpacked"
unpacked="$(echo "$WORK"/unpacked/*/)"
[ -f "$unpacked/使用说明.txt" ] || fail "no 使用说明.txt unpacked: $(ls "$unpacked")"
! grep -qa VARNEL_TESTING_CONTROLS "$unpacked/varnel.exe" || fail "the zip's varnel.exe tells where its controls are"
(cd "$unpacked" && wine varnel-batch.exe --help >"$WORK/help.txt" 2>&1) ||
    fail "varnel-batch.exe --help from the zip failed"
grep -q 'varnel-batch' "$WORK/help.txt" || fail "varnel-batch.exe --help printed no usage"
(cd "$unpacked" && exec wine varnel.exe >"$SHOTS/zip-varnel.log" 2>&1) &
disown
zipLogin="$(wait_window '^Varnel - ' 30)" || fail "varnel.exe from the zip shows no login window"
wait_drawn "$zipLogin" "$SHOTS/9-zip-login.png"
step "passed"

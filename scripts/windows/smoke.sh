#!/usr/bin/env bash
# The smoke run of the Windows programs under Wine, on the virtual display scripts/windows/test.sh
# starts (xvfb-run): the local service (its Windows build) on a free port, the window program's
# login window with the demo account typed in, the main window after the login, a 3-value card
# batch there through Windows' file dialogs into a code page 936 file and exported to Excel from
# the results box's menu, the same batch by varnel-batch (with --xlsx), then the zip unpacked
# into a fresh folder. The programs that log in are the test
# builds (varnel-testing.exe, varnel-batch-testing.exe), pointed at the service with
# --service-url; the shipped ones have their address built in.
#   smoke.sh <build folder> <zip>
set -euo pipefail
BUILD="$1"
ZIP="$2"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
SHOTS="$BUILD/smoke"
WORK="$(mktemp -d)"
mkdir -p "$SHOTS"
rm -f "$SHOTS"/*.png
# The real windows on this display: no offscreen platform from the caller (scripts/test.sh sets
# one for the Linux tests, and wine-env.sh would hand it over).
unset QT_QPA_PLATFORM WINEQT_QPA_PLATFORM
# Sourced here so that Wine's desktop process has this display.
source "$HERE/wine-env.sh"
trap 'varnel_wine_stop; rm -rf "$WORK"' EXIT

fail() {
    echo "smoke: FAILED: $*"
    exit 1
}

source "$HERE/screen.sh"
# Pixels that differ between two pictures of one size.
differing() {
    compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1 || true
}
# wait_drawn <window id> <file>: Wine draws a new window up to seconds after it is mapped,
# showing what was there before until then. Waits until the picture has changed from the
# first one and then holds still (a caret's blinking aside), or has held still for 3 s.
wait_drawn() {
    local first="$WORK/first.png" previous="$WORK/previous.png" now="$WORK/now.png"
    shot "$1" "$first"
    cp "$first" "$previous"
    local changed=0 still=0 i
    for i in $(seq 1 60); do
        sleep 0.25
        shot "$1" "$now"
        [ "$(differing "$first" "$now")" -gt 50 ] && changed=1
        if [ "$(differing "$previous" "$now")" -le 50 ]; then
            still=$((still + 1))
        else
            still=0
        fi
        cp "$now" "$previous"
        if { [ $changed = 1 ] && [ $still -ge 4 ]; } || [ $still -ge 12 ]; then
            break
        fi
    done
    cp "$now" "$2"
}

echo "smoke: local service (Windows build) on a free port"
# Port 0: the service takes a free one and prints its address.
(cd "$BUILD/localservice" && exec wine varnel-localservice.exe --port 0 \
    >"$SHOTS/localservice.log" 2>&1) &
disown   # ended with the Wine server; no "Killed" notice then
SERVICE=""
for _ in $(seq 1 100); do
    SERVICE="$(sed -n 's/^Local query service at \(http:[^[:space:]]*\).*/\1/p' "$SHOTS/localservice.log")"
    [ -n "$SERVICE" ] && break
    sleep 0.1
done
[ -n "$SERVICE" ] || fail "the local service did not listen ($(cat "$SHOTS/localservice.log"))"
echo "smoke: local service at $SERVICE"

echo "smoke: varnel-testing.exe, the login window"
rm -f "$BUILD/app/login.kvr"
(cd "$BUILD/app" && exec wine varnel-testing.exe --service-url "$SERVICE" >"$SHOTS/varnel.log" 2>&1) &
disown
login="$(wait_window '^Varnel - ' 30)" || fail "no login window within 30 s"
wait_drawn "$login" "$SHOTS/1-login.png"
# Inside the two boxes' frames (laid out in twips in frmlogin.cpp, 15 twips a pixel): the frame
# changes colour with the focus, the text alone changes what is inside.
MOBILE_BOX=150x17+104+27
PASSWORD_BOX=150x17+104+70
shot "$login" "$WORK/mobile-empty.png" $MOBILE_BOX
shot "$login" "$WORK/password-empty.png" $PASSWORD_BOX
xdotool windowfocus --sync "$login" 2>/dev/null || true
xdotool type --delay 40 13800138000
xdotool key Tab
xdotool type --delay 40 demo1234
sleep 1
shot "$login" "$SHOTS/2-login-typed.png"
shot "$login" "$WORK/mobile-typed.png" $MOBILE_BOX
shot "$login" "$WORK/password-typed.png" $PASSWORD_BOX
# 11 digits and 8 "*" draw far more pixels than a caret.
[ "$(differing "$WORK/mobile-empty.png" "$WORK/mobile-typed.png")" -gt 60 ] ||
    fail "the typed mobile number is not drawn (see $SHOTS/2-login-typed.png)"
[ "$(differing "$WORK/password-empty.png" "$WORK/password-typed.png")" -gt 40 ] ||
    fail "the password's * are not drawn (see $SHOTS/2-login-typed.png)"

echo "smoke: log in, the main window"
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
    for _ in $(seq 1 50); do
        window_gone "$1" && return 0
        sleep 0.2
    done
    fail "window \"$1\" still there after Enter"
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
    for _ in $(seq 1 50); do
        window_gone "$1" && return 0
        sleep 0.2
    done
    shot "$id" "$2.after-enter.png" 2>/dev/null || true
    fail "file dialog \"$1\" still there after Enter (see $2.after-enter.png)"
}

printf '6222020200112233445\r\n6228480012345678901\r\n6217000012345678901\r\n' >"$WORK/cards.txt"

echo "smoke: a 3-value card batch in the window, through Windows' file dialogs"
windowResult="$WORK/window-result.txt"
# The buttons' places in the main window (frmquery.cpp's layout in twips).
xdotool mousemove --window "$main" 424 112 click 1   # 导入文件
choose '^请选择文件$' "$SHOTS/4-open-dialog.png" "$(winepath -w "$WORK/cards.txt")"
choose '^保存文件到$' "$SHOTS/5-save-dialog.png" "$(winepath -w "$windowResult")"
answer '^Varnel$' "$SHOTS/6-kind-message.png" ""     # the guessed kind
xdotool mousemove --window "$main" 416 232 click 1   # 开始查询
answer '^Varnel$' "$SHOTS/7-batch-end.png" ""       # 本次批量查询结束
wait_drawn "$main" "$SHOTS/8-main-after-batch.png"
cp "$windowResult" "$SHOTS/window-result.txt"
check_result "$windowResult"

echo "smoke: the results exported to Excel from the results box's menu"
windowBook="$WORK/window-result.xlsx"
# Text1's middle (frmquery.cpp: Frame2 at 120,4080, Text1 at 3000,330 in it, 6375 x 5460).
xdotool mousemove --window "$main" 420 476 click 3
sleep 1
import -window root "$SHOTS/8a-results-menu.png"
xdotool key e
answer '^将结果文件导出为 Excel 表格$' "$SHOTS/8b-export-dialog.png" "$(winepath -w "$windowBook")"
answer '^Varnel$' "$SHOTS/8c-exported.png" ""       # 已导出 Excel 表格：…
check_workbook "$windowBook" "$SHOTS/window-cards.xml"

echo "smoke: the same batch with varnel-batch-testing.exe"
result="$WORK/查询结果_cards.txt"
(cd "$BUILD/app/batch" && printf 'demo1234\n' |
    wine varnel-batch-testing.exe --service-url "$SERVICE" --kind card --delay 10 \
        --mobile 13800138000 --password-stdin \
        --xlsx "$(winepath -w "$WORK/batch.xlsx")" \
        "$(winepath -w "$WORK/cards.txt")" "$(winepath -w "$result")" \
        >"$SHOTS/batch.out" 2>"$SHOTS/batch.err") ||
    fail "varnel-batch-testing.exe exit code $? ($(tr -d '\r' <"$SHOTS/batch.err" | tail -3))"
cp "$result" "$SHOTS/batch-result.txt"
check_result "$result"
check_workbook "$WORK/batch.xlsx" "$SHOTS/batch-cards.xml"
varnel_wine_stop

echo "smoke: the zip's names, read from its headers"
# Each name in the central directory and in its local header: UTF-8, the same bytes in both,
# and the UTF-8 mark (bit 11 of the flags) on every name that is not plain ASCII.
python3 - "$ZIP" <<'EOF' || fail "the zip's names (see above)"
import struct, sys
data = open(sys.argv[1], "rb").read()
end = data.rfind(b"PK\x05\x06")
count, _, offset = struct.unpack("<HII", data[end + 10:end + 20])
names, problems = [], []
for _ in range(count):
    (signature, flags, name_length, extra_length, comment_length,
     local) = struct.unpack("<4s4xH18xHHH8xI", data[offset:offset + 46])
    raw = data[offset + 46:offset + 46 + name_length]
    offset += 46 + name_length + extra_length + comment_length
    local_flags, = struct.unpack("<H", data[local + 6:local + 8])
    local_length, = struct.unpack("<H", data[local + 26:local + 28])
    if signature != b"PK\x01\x02" or data[local:local + 4] != b"PK\x03\x04":
        sys.exit("damaged zip headers")
    try:
        name = raw.decode("utf-8")
    except UnicodeDecodeError:
        problems.append("not UTF-8: %r" % raw)
        continue
    if data[local + 30:local + 30 + local_length] != raw:
        problems.append("local header's name differs: " + name)
    if not name.isascii() and not (flags & local_flags & 0x800):
        problems.append("no UTF-8 mark: " + name)
    names.append(name)
top = names[0].split("/")[0]
for wanted in ("使用说明.txt", "varnel.exe", "varnel-batch.exe", "platforms/qwindows.dll",
               "styles/qwindowsvistastyle.dll", "translations/qtbase_zh_CN.qm"):
    if top + "/" + wanted not in names:
        problems.append("missing: " + wanted)
for name in names:
    if "testing" in name or "qoffscreen" in name or name.endswith(".kvr"):
        problems.append("not for users: " + name)
print("\n".join("smoke:   " + p for p in problems) or "smoke:   %d names, UTF-8 marked" % len(names))
sys.exit(1 if problems else 0)
EOF

echo "smoke: the zip, unpacked into a fresh folder"
source "$HERE/wine-env.sh"
unzip -q "$ZIP" -d "$WORK/unpacked"
unpacked="$(echo "$WORK"/unpacked/*/)"
[ -f "$unpacked/使用说明.txt" ] || fail "no 使用说明.txt unpacked: $(ls "$unpacked")"
(cd "$unpacked" && wine varnel-batch.exe --help >"$WORK/help.txt" 2>&1) ||
    fail "varnel-batch.exe --help from the zip failed"
grep -q 'varnel-batch' "$WORK/help.txt" || fail "varnel-batch.exe --help printed no usage"
(cd "$unpacked" && exec wine varnel.exe >"$SHOTS/zip-varnel.log" 2>&1) &
disown
zipLogin="$(wait_window '^Varnel - ' 30)" || fail "varnel.exe from the zip shows no login window"
wait_drawn "$zipLogin" "$SHOTS/9-zip-login.png"
echo "smoke: passed"

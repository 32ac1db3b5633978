# Sourced by the Windows scripts: what more than one of them does. Sourcing it only defines
# functions and a few names; VARNEL_WHO (the script's name in its messages) is set by each script.

VARNEL_ROOT="${VARNEL_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
declare -F ensure_packages >/dev/null || source "$VARNEL_ROOT/scripts/common.sh"
MINGW=x86_64-w64-mingw32
# Where the mingw runtime DLLs live (libstdc++, libgcc, winpthread): the posix-threads gcc 12 of
# Debian 12 and mingw's own folder.
MINGW_RUNTIME_DIRS=(/usr/lib/gcc/$MINGW/12-posix /usr/$MINGW/lib)
VARNEL_CACHE_ROOT="${VARNEL_CACHE:-$HOME/.cache/varnel}"
VARNEL_WHO="${VARNEL_WHO:-windows}"
_varnel_t0=$SECONDS

# step <what>: a line of progress, with the seconds since the script started.
step() {
    echo "== $VARNEL_WHO [$((SECONDS - _varnel_t0))s] $*"
}

# fail <what>: says what failed (and, called from run_logged, the end of its log) and ends the
# script.
fail() {
    echo "$VARNEL_WHO: FAILED: $*${_varnel_log:+ (log: $_varnel_log)}"
    [ -n "${_varnel_log:-}" ] && [ -f "$_varnel_log" ] && tail -n 40 "$_varnel_log"
    exit 1
}

# --- Folders built once and kept in the cache (toolchain.sh, xlsxwriter.sh, minizip.sh,
# httplib.sh). Such a script prints the folder's path on file descriptor 3 (its stdout; the
# progress goes to stderr).

# cached_build_script <who>: the start of such a script: its name in the messages, stdout kept
# as file descriptor 3 for the folder's path alone, everything else to stderr.
cached_build_script() {
    VARNEL_WHO="$1"
    exec 3>&1 1>&2
}

# recipe_hash <words>...: the first 10 hex digits of the digest of the words (one a line), the
# project's cross toolchain file and the cross compiler's version: a folder's name carries it,
# so a change to what goes into the folder builds a new one and a change to the script's other
# text (comments, messages, the order of its steps) does not.
recipe_hash() {
    { printf '%s\n' "$@"; cat "$VARNEL_ROOT/cmake/mingw-w64-x86_64.cmake"; "$MINGW-g++-posix" --version | head -1; } |
        sha256sum | cut -c1-10
}

# cached_build_begin <name>: the folder $VARNEL_CACHE_ROOT/<name>. When it is complete, prints
# its path and ends the script. Otherwise holds the folder's lock (one build at a time; a
# second run waiting here finds the folder complete) and sets FINAL, STAGE (the folder being
# filled, which becomes FINAL by one rename), WORK (sources and build trees) and LOGS.
cached_build_begin() {
    FINAL="$VARNEL_CACHE_ROOT/$1"
    if [ -f "$FINAL/complete" ]; then
        echo "$FINAL" >&3
        exit 0
    fi
    mkdir -p "$VARNEL_CACHE_ROOT"
    exec 9>"$VARNEL_CACHE_ROOT/$1.lock"
    flock 9
    if [ -f "$FINAL/complete" ]; then
        echo "$FINAL" >&3
        exit 0
    fi
    WORK="$FINAL.build"
    STAGE="$FINAL.tmp"
    rm -rf "$FINAL" "$WORK" "$STAGE"   # leftovers of a run that was stopped
    LOGS="$WORK/logs"
    mkdir -p "$STAGE" "$LOGS"
}

# run_logged <log name> <command...>: the command's output to $LOGS/<log name>; when it fails,
# the end of that log and the script ends. A failed build leaves $WORK with every log for a
# look; the next run clears it.
run_logged() {
    local _varnel_log="$LOGS/$1"
    shift
    "$@" >"$_varnel_log" 2>&1 || fail "$*"
}

# cached_build_end: stamps the folder complete (with the time), puts it in place and prints
# its path.
cached_build_end() {
    date -u +%FT%TZ >"$STAGE/complete"
    mv -T "$STAGE" "$FINAL"
    rm -rf "$WORK"
    rm -f "$VARNEL_CACHE_ROOT/$(basename "$FINAL").lock"
    echo "$FINAL" >&3
}

# source_package_version <name>: the newest version of the Debian source package, or the
# script ends saying why there is none.
source_package_version() {
    local version
    version="$(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -V | tail -1)"
    [ -n "$version" ] ||
        fail "no source package of $1 (are deb-src entries there? scripts/windows/toolchain.sh adds them)"
    echo "$version"
}

# unpack_source_package <name> <version>: Debian's source package unpacked (its patches
# applied) in $WORK; SRC is its folder.
unpack_source_package() {
    (cd "$WORK" && run_logged source.log apt-get source -qq "$1=$2")
    SRC="$(find "$WORK" -maxdepth 1 -type d -name "$1-*" | head -1)"
    [ -n "$SRC" ] || fail "no source folder of $1"
}

# --- The values of a configured build, as CMake wrote them (cmake/BuildValues.cmake).

# build_value <build folder> <name>: VARNEL_VERSION, SERVICE_BASE_URL, VARNEL_PACKAGED (ON or
# OFF) or VARNEL_WIN_TOOLCHAIN; empty when the folder was never configured.
build_value() {
    [ -f "$1/varnel-build-values.txt" ] || return 0
    sed -n "s/^$2=//p" "$1/varnel-build-values.txt"
}

# --- Wine on the virtual display (the smoke run and the installer check).

# wait_window <name pattern> <seconds>: prints the id of the visible window once it is there.
wait_window() {
    local end=$((SECONDS + $2)) id
    while [ $SECONDS -lt $end ]; do
        id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}
window_gone() {
    ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1
}
# wait_gone <name pattern>: until the window is gone, 10 s at the most.
wait_gone() {
    local i
    for i in $(seq 1 50); do
        window_gone "$1" && return 0
        sleep 0.2
    done
    return 1
}
# shot <window id> <file> [WxH+X+Y inside the window]: a screenshot of the window or a part.
shot() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    if [ -n "${3:-}" ]; then
        local w="${3%%x*}" rest="${3#*x}"
        local h="${rest%%+*}" xy="${rest#*+}"
        import -window root -crop "${w}x${h}+$((X + ${xy%%+*}))+$((Y + ${xy#*+}))" +repage "$2"
    else
        import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
    fi
}
# differing <picture> <picture>: how many pixels differ between two pictures of one size.
differing() {
    compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1 || true
}
# wait_drawn <window id> <file>: Wine draws a new window up to seconds after it is mapped,
# showing what was there before until then. Waits until the picture has changed from the
# first one and then holds still (a caret's blinking aside), or has held still for 3 s; the
# last picture goes to the file.
wait_drawn() {
    local dir first previous now changed=0 still=0 i
    dir="$(mktemp -d)"
    first="$dir/first.png" previous="$dir/previous.png" now="$dir/now.png"
    shot "$1" "$first"
    cp "$first" "$previous"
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
    rm -rf "$dir"
}

# type_demo_login <login window id>: the local service's demo account typed into the login
# window, whose mobile box has the focus; the focus is left in the password box.
DEMO_MOBILE=13800138000
DEMO_PASSWORD=demo1234
type_demo_login() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool type --delay 40 "$DEMO_MOBILE"
    xdotool key Tab
    xdotool type --delay 40 "$DEMO_PASSWORD"
}

# start_local_service <build folder> <port, 0 for a free one> <log>: the Windows build of the
# local query service under Wine; sets SERVICE to its address once it listens, or the script
# ends. It ends with the Wine server.
start_local_service() {
    (cd "$1/localservice" && exec wine varnel-localservice.exe --port "$2" >"$3" 2>&1) &
    disown   # no "Killed" notice when the Wine server ends it
    SERVICE=""
    local i
    for i in $(seq 1 100); do
        SERVICE="$(sed -n 's/^Local query service at \(http:[^[:space:]]*\).*/\1/p' "$3" 2>/dev/null || true)"
        [ -n "$SERVICE" ] && return 0
        sleep 0.1
    done
    fail "the local service did not listen on port $2 ($(cat "$3" 2>/dev/null))"
}

# --- Controls by name: the test build of the window program (varnel-testing.exe) started with
# VARNEL_TESTING_CONTROLS=<Windows path of a file> writes, whenever <file>.ask appears, one line
# per visible control that has an objectName: "<objectName> <x> <y> <width> <height>" in screen
# pixels, into the file (written whole, then renamed), and removes <file>.ask.

# controls_file <folder>: picks the file in the folder and exports its Windows path for the
# program to be started; CONTROLS is its Unix path.
controls_file() {
    CONTROLS="$1/controls.txt"
    VARNEL_TESTING_CONTROLS="$(winepath -w "$CONTROLS" | tr -d '\r')"
    export VARNEL_TESTING_CONTROLS
}
# control_rect <objectName>: "x y width height" of the visible control of that name, asked of
# the running program; fails when it has none (or does not answer within 10 s).
control_rect() {
    local i
    rm -f "$CONTROLS"
    : >"$CONTROLS.ask"
    for i in $(seq 1 100); do
        [ -f "$CONTROLS" ] && break
        sleep 0.1
    done
    [ -f "$CONTROLS" ] || return 1
    awk -v name="$1" '$1 == name { print $2, $3, $4, $5; found = 1; exit } END { exit !found }' "$CONTROLS"
}
# click_control <objectName> [button]: clicks the middle of the control (button 1 by default).
click_control() {
    local x y w h
    read -r x y w h < <(control_rect "$1") || fail "no control $1 on the screen (see $CONTROLS)"
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click "${2:-1}"
}
# shot_control <objectName> <file> [margin]: a screenshot of the inside of the control (the
# margin, default 3 pixels, of its frame left out).
shot_control() {
    local x y w h m="${3:-3}"
    read -r x y w h < <(control_rect "$1") || fail "no control $1 on the screen (see $CONTROLS)"
    import -window root -crop "$((w - 2 * m))x$((h - 2 * m))+$((x + m))+$((y + m))" +repage "$2"
}

# Sourced by the smoke run and the installer check: finding and photographing windows on the
# virtual display (xdotool and ImageMagick's import).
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

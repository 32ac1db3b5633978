# Sourced by the scripts that build a folder for the Windows build once and keep it in the cache
# (xlsxwriter.sh, minizip.sh). They print the folder's path on file descriptor 3.

# cached_build_begin <name>: the folder ${VARNEL_CACHE:-~/.cache/varnel}/<name>. When it is
# complete, prints its path and ends the script. Otherwise holds the folder's lock (one build at a
# time; a second run waiting here finds the folder complete) and sets FINAL, STAGE (the folder
# being filled, which becomes FINAL by one rename), WORK (sources and build trees) and log.
cached_build_begin() {
    local cache_root="${VARNEL_CACHE:-$HOME/.cache/varnel}"
    FINAL="$cache_root/$1"
    if [ -f "$FINAL/complete" ]; then
        echo "$FINAL" >&3
        exit 0
    fi
    mkdir -p "$cache_root"
    exec 9>"$cache_root/$1.lock"
    flock 9
    if [ -f "$FINAL/complete" ]; then
        echo "$FINAL" >&3
        exit 0
    fi
    WORK="$FINAL.build"
    STAGE="$FINAL.tmp"
    rm -rf "$FINAL" "$WORK" "$STAGE"   # leftovers of a run that was stopped
    mkdir -p "$WORK"
    log="$WORK/build.log"
}

# fail <what>: the end of the build's log, and the script ends.
fail() {
    echo "FAILED: $1 (log: $log)"
    tail -n 40 "$log"
    exit 1
}

# cached_build_end: stamps the folder complete, puts it in place and prints its path.
cached_build_end() {
    touch "$STAGE/complete"
    mv -T "$STAGE" "$FINAL"
    rm -rf "$WORK"
    echo "$FINAL" >&3
}

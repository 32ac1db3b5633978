# Sourced before running the Windows build's programs under Wine (ctest, the smoke run, the
# installer check):
#   source scripts/windows/wine-env.sh
#   varnel_wine_fresh smoke
#   ... wine build-windows/app/varnel.exe ...
#   varnel_wine_stop
# Each run gets a Wine prefix of its own, never the user's ~/.wine: varnel_wine_fresh <name>
# copies one clean prefix, made once and kept, to ${VARNEL_WINEPREFIX}/<name> (the folder of
# the earlier run of that name replaced), so that nothing one run leaves (an installed program,
# a saved login, a shortcut removed with the Desktop folder it was in) reaches another.
# VARNEL_WINEPREFIX, the folder of this checkout's prefixes, defaults to
# ${VARNEL_CACHE:-~/.cache/varnel}/wineprefix; the clean prefix is clean/ in it, made anew when
# Wine's version changes. One Wine server is kept running for the prefix: each Wine process
# then starts in ~0.15 s instead of ~2.6 s.
# Start the server in the environment the programs will see: it starts Wine's desktop process,
# which keeps the DISPLAY of that moment (none: no window is ever shown, even under a later
# xvfb-run). Wine drops QT_* variables; WINEQT_X=v arrives as QT_X=v, so the QT_* variables set
# when the server starts are handed over that way (tests set theirs, e.g.
# WINEQT_QPA_PLATFORM=offscreen, themselves).
# Needs wine (scripts/windows/toolchain.sh installs it).

if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
    echo "wine-env.sh: wine is not installed; run scripts/windows/toolchain.sh first." >&2
    return 1 2>/dev/null || exit 1
fi
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

VARNEL_WINE_BASE="${VARNEL_WINEPREFIX:-$VARNEL_CACHE_ROOT/wineprefix}"
export WINEDEBUG=-all
# Wine makes the programs' Unicode file names into Unix ones in the Unix locale's character set:
# in the C locale (a new machine, a CI shell) no Chinese name can be made at all. C.UTF-8 is built
# into Debian's C library.
if [ "$(locale charmap 2>/dev/null)" != "UTF-8" ]; then
    export LC_ALL=C.UTF-8
fi

# The clean prefix: made with no display (so the boot session's desktop dies with it), without
# Mono or Gecko (nothing here uses .NET or the HTML engine, and their installers would ask in a
# dialog), without Wine's menu builder (no Linux menu entries for the installer's shortcuts).
_varnel_wine_clean() {
    local clean="$VARNEL_WINE_BASE/clean" version
    version="$(wine --version 2>/dev/null | head -1)"
    [ "$(cat "$clean/varnel-clean" 2>/dev/null)" = "$version" ] && return 0
    mkdir -p "$VARNEL_WINE_BASE"
    (
        flock 8
        [ "$(cat "$clean/varnel-clean" 2>/dev/null)" = "$version" ] && exit 0
        echo "wine-env.sh: making the clean Wine prefix $clean ($version)" >&2
        export WINEPREFIX="$clean.tmp"
        rm -rf "$clean" "$WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        env -u DISPLAY WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" wineboot -i \
            </dev/null >/dev/null 2>&1 || true
        wineserver -w
        local reg=(env -u DISPLAY wine reg add)
        "${reg[@]}" 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f </dev/null >/dev/null 2>&1
        # Wine names "MS Shell Dlg" (Tahoma) as the dialog font, Qt's default on Windows. Where
        # Wine finds no Tahoma of its own (Debian's wine does not load fonts-wine's files), it
        # takes the first font of the machine instead, here DejaVu Math TeX Gyre, which draws no
        # Latin text through GDI: digits typed into a box stay invisible. A replacement Wine reads
        # only for a missing font (fonts-dejavu-core comes with fontconfig).
        "${reg[@]}" 'HKCU\Software\Wine\Fonts\Replacements' /v Tahoma /d 'DejaVu Sans' /f </dev/null >/dev/null 2>&1
        # Wine's own dialogs (the file dialogs) draw Chinese with the fonts linked to their font,
        # SimSun among them; where that is missing the Chinese font the labels use stands in.
        "${reg[@]}" 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun /d 'WenQuanYi Micro Hei' /f \
            </dev/null >/dev/null 2>&1
        wineserver -w
        # Wine links the user's Desktop, Documents and the other shell folders to the Linux home:
        # folders of the prefix's own instead, so that no shortcut, pasted list or result lands
        # in the home. The Desktop must be there: it is the root of the file dialogs' tree.
        local folder
        for folder in "$WINEPREFIX/drive_c/users/$(id -un)"/*; do
            [ -L "$folder" ] && rm "$folder" && mkdir "$folder"
        done
        mkdir -p "$WINEPREFIX/drive_c/users/$(id -un)/Desktop"
        [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-env.sh: wineboot made no prefix" >&2; exit 1; }
        echo "$version" >"$WINEPREFIX/varnel-clean"
        mv -T "$WINEPREFIX" "$clean"
    ) 8>"$VARNEL_WINE_BASE/clean.lock"
}

# varnel_wine_fresh <name>: a fresh copy of the clean prefix as WINEPREFIX, and its server.
varnel_wine_fresh() {
    _varnel_wine_clean || return 1
    export WINEPREFIX="$VARNEL_WINE_BASE/$1"
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
        rm -rf "$WINEPREFIX"
    fi
    cp -a "$VARNEL_WINE_BASE/clean" "$WINEPREFIX"
    varnel_wine_server
}

# varnel_wine_server: (re)starts the Wine server of WINEPREFIX in this environment.
varnel_wine_server() {
    local name
    while IFS='=' read -r name _; do
        export "WINE$name=${!name}"
    done < <(env | grep -E '^QT_[A-Za-z0-9_]*=' || true)
    wineserver -k 2>/dev/null || true
    wineserver -w
    wineserver -p
    # Detached stdio: the services this first process starts (services.exe, explorer.exe, ...)
    # would otherwise inherit the caller's output pipe, and ctest would wait on it until a
    # timeout.
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# varnel_wine_dll_path <toolchain folder>: lets programs that run from the build tree (tests)
# load Qt, curl and the mingw runtime from the toolchain folder, and Qt its plugins, without
# copies beside each exe. Not for the deployed program: that folder must carry its own DLLs.
varnel_wine_dll_path() {
    local dirs=("$1/qt/bin" "$1/curl/bin" "${MINGW_RUNTIME_DIRS[@]}")
    local dir path=""
    for dir in "${dirs[@]}"; do
        path+="${path:+;}Z:${dir//\//\\}"
    done
    export WINEPATH="$path"
    local plugins="$1/qt/plugins"
    export WINEQT_PLUGIN_PATH="Z:${plugins//\//\\}"
}

# Ends the Wine server and every Wine process of the prefix.
varnel_wine_stop() {
    wineserver -k 2>/dev/null || true
}

# Sourced before running the Windows build's programs under Wine (ctest, the smoke run):
#   source scripts/windows/wine-env.sh
#   ... wine build-win/app/varnel.exe ...
#   varnel_wine_stop
# Sets up a Wine prefix of the project's own, ${VARNEL_WINEPREFIX:-$VARNEL_CACHE/wineprefix}
# (VARNEL_CACHE defaults to ~/.cache/varnel), never the user's ~/.wine, and keeps one Wine
# server running for it: each Wine process then starts in ~0.15 s instead of ~2.6 s.
# Source it in the environment the programs will see: the warm-up starts Wine's desktop
# process, which keeps the DISPLAY of that moment (none: no window is ever shown, even under a
# later xvfb-run), so sourcing ends a server that already runs for the prefix and starts anew.
# Wine drops QT_* variables; WINEQT_X=v arrives as QT_X=v, so the QT_* variables set now are
# handed over that way (tests set theirs, e.g. WINEQT_QPA_PLATFORM=offscreen, themselves).
# Needs wine (scripts/windows/toolchain.sh installs it).

if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
    echo "wine-env.sh: wine is not installed; run scripts/windows/toolchain.sh first." >&2
    return 1 2>/dev/null || exit 1
fi

export WINEPREFIX="${VARNEL_WINEPREFIX:-${VARNEL_CACHE:-$HOME/.cache/varnel}/wineprefix}"
export WINEDEBUG=-all
# Wine makes the programs' Unicode file names into Unix ones in the Unix locale's character set:
# in the C locale (a new machine, a CI shell) no Chinese name can be made at all. C.UTF-8 is built
# into Debian's C library.
if [ "$(locale charmap 2>/dev/null)" != "UTF-8" ]; then
    export LC_ALL=C.UTF-8
fi
while IFS='=' read -r _varnel_name _; do
    export "WINE$_varnel_name=${!_varnel_name}"
done < <(env | grep -E '^QT_[A-Za-z0-9_]*=' || true)
unset _varnel_name

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine-env.sh: creating the Wine prefix $WINEPREFIX" >&2
    mkdir -p "$WINEPREFIX"
    # No Mono or Gecko: nothing here uses .NET or the HTML engine, and their installers would
    # ask in a dialog. Without a display, so the boot session's desktop dies with it.
    env -u DISPLAY WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w
fi

wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p
# The user's Desktop is the root of the file dialogs' folder tree: without it Wine's dialogs show
# no folder and take no typed path. Wine's msiexec removes it with the last shortcut in it (the
# installer check's removal does), so a prefix that lost it gets an empty one again.
_varnel_desktop="$WINEPREFIX/drive_c/users/$(id -un)/Desktop"
[ -e "$_varnel_desktop" ] || [ -L "$_varnel_desktop" ] || mkdir -p "$_varnel_desktop"
unset _varnel_desktop
# Wine names "MS Shell Dlg" (Tahoma) as the dialog font, Qt's default on Windows. Where Wine
# finds no Tahoma of its own (Debian's wine does not load fonts-wine's files), it takes the
# first font of the machine instead, here DejaVu Math TeX Gyre, which draws no Latin text
# through GDI: digits typed into a box stay invisible. A replacement Wine reads only for a
# missing font (fonts-dejavu-core comes with fontconfig).
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Tahoma /d 'DejaVu Sans' /f \
    </dev/null >/dev/null 2>&1 || true
# Wine's own dialogs (the file dialogs) draw Chinese with the fonts linked to their font,
# SimSun among them; where that is missing the Chinese font the labels use stands in.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun /d 'WenQuanYi Micro Hei' /f \
    </dev/null >/dev/null 2>&1 || true
# Detached stdio: the services this first process starts (services.exe, explorer.exe, ...)
# would otherwise inherit the caller's output pipe, and ctest would wait on it until a timeout.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

# varnel_wine_dll_path <toolchain folder>: lets programs that run from the build tree (tests)
# load Qt, curl and the mingw runtime from the toolchain folder, and Qt its plugins, without
# copies beside each exe. Not for the deployed program: that folder must carry its own DLLs.
varnel_wine_dll_path() {
    local dirs=("$1/qt/bin" "$1/curl/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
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

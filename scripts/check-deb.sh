#!/usr/bin/env bash
# Checks a Debian package of Varnel: lintian (no error or warning), its files, desktop entry and
# declared dependencies; then installs it, checks where the installed programs keep the saved
# login, starts the installed program on a virtual display until its login window is up, and
# removes it again with whatever the installation pulled in.
#   scripts/check-deb.sh build-deb/varnel_1.0.0-1_amd64.deb
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "usage: $0 <varnel_*.deb>" >&2
    exit 2
fi
deb="$(realpath "$1")"
ensure_packages "${DEB_PACKAGES[@]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

echo "-- lintian"
# Run as root it says so on stderr; that is not about the package.
lintian_said="$(lintian --fail-on error,warning "$deb" 2>/dev/null)" ||
    fail "lintian reports errors or warnings"
[ -z "$lintian_said" ] || echo "$lintian_said" | sed 's/^/  /'

echo "-- Contents of $(basename "$deb") ($(stat -c %s "$deb") bytes)"
listing="$(dpkg-deb -c "$deb")"
echo "$listing" | awk '$1 !~ /^d/ {print "  " $1, $6}'
for path in ./usr/bin/varnel ./usr/share/applications/varnel.desktop \
            ./usr/share/icons/hicolor/scalable/apps/varnel.svg \
            ./usr/share/icons/hicolor/256x256/apps/varnel.png \
            ./usr/share/icons/hicolor/32x32/apps/varnel.xpm \
            ./usr/share/icons/hicolor/16x16/apps/varnel.xpm \
            ./usr/bin/varnel-batch ./usr/share/man/man1/varnel.1.gz \
            ./usr/share/man/man1/varnel-batch.1.gz ./usr/share/man/zh_CN/man1/varnel.1.gz \
            ./usr/share/man/zh_CN/man1/varnel-batch.1.gz ./usr/share/doc/varnel/copyright \
            ./usr/share/doc/varnel/changelog.Debian.gz; do
    echo "$listing" | awk -v p="$path" '$6 == p {found = 1} END {exit !found}' || fail "no $path"
done
echo "$listing" | awk '$6 == "./usr/bin/varnel" && $1 != "-rwxr-xr-x" {exit 1}' ||
    fail "/usr/bin/varnel is not mode 755"
# An install rule with an absolute or build-machine path would land outside /usr.
outside="$(echo "$listing" | awk '$6 != "./" && $6 !~ /^\.\/usr\// {print $6}')"
[ -z "$outside" ] || fail "files outside /usr: $outside"

work="$(mktemp -d)"
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/varnel.desktop" ||
    fail "desktop-file-validate: varnel.desktop"
rm -rf "$work"

maintainer="$(dpkg-deb -f "$deb" Maintainer)"
echo "-- Maintainer: $maintainer"
[ "$maintainer" = "$(head -n 1 "$VARNEL_ROOT/packaging/maintainer")" ] ||
    fail "Maintainer is not the one of packaging/maintainer"
recommends="$(dpkg-deb -f "$deb" Recommends)"
echo "-- Recommends: $recommends"
# Without Qt's translations its dialogs and buttons are English.
[[ ", $recommends" == *", qt6-translations-l10n"* ]] || fail "Recommends lacks qt6-translations-l10n"
[[ "$recommends" == *fonts-noto-cjk* ]] || fail "Recommends names no Chinese font"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "-- Depends: $depends"
for library in libqt6core6 libqt6dbus6 libqt6gui6 libqt6widgets6 libcurl libsodium libsecret-1 libxlsxwriter libminizip; do
    [[ ", $depends" == *", $library"* ]] || fail "Depends does not name $library"
done

# What the installation adds goes again at the end, unless varnel was there before.
installed() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" {print $2}' | sort; }
before="$(installed)"
was_installed=0
if grep -qx varnel <<<"$before"; then
    was_installed=1
fi
echo "-- Installing"
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get install -y -qq --no-install-recommends --reinstall "$deb" >/dev/null; then
    fail "apt-get install $deb"
else
    # Started as a user of a fresh machine would: its own home, the X platform, no test settings.
    home="$(mktemp -d)"
    mkdir -m 700 "$home/run"
    version="$(dpkg-deb -f "$deb" Version)"
    said="$(env -i PATH=/usr/bin:/bin HOME="$home" /usr/bin/varnel-batch --version)"
    [ "$said" = "varnel-batch ${version%-*}" ] || fail "varnel-batch --version says: $said"
    # The window program asked from a terminal: one Chinese line with its version, no display.
    said="$(env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 /usr/bin/varnel --version)" ||
        fail "varnel --version ended with status $?"
    [[ "$said" == "Varnel ${version%-*}："*"没有命令行选项"* ]] || fail "varnel --version says: $said"
    LC_ALL=C.UTF-8 man -L zh_CN varnel 2>/dev/null | grep -q '显示缩放和键盘' ||
        fail "man -L zh_CN varnel shows no Chinese page"
    # Another user's saved login beside the installed program is never read: the packaged
    # programs keep it in the user's own folder alone.
    if [ ! -e /usr/bin/login.kvr ]; then
        printf '13900001111|x\r\n' | "${sudo[@]}" tee /usr/bin/login.kvr >/dev/null
        printf '8.8.8.8\r\n' >"$home/ips.txt"
        said="$(env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 \
            /usr/bin/varnel-batch "$home/ips.txt" "$home/result.txt" </dev/null 2>&1)" || true
        [[ "$said" == *"没有保存的登录信息"* ]] ||
            fail "varnel-batch read /usr/bin/login.kvr: $said"
        "${sudo[@]}" rm -f /usr/bin/login.kvr
    fi
    if env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/run" LANG=C.UTF-8 \
        xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
            /usr/bin/varnel >"$HOME/varnel.log" 2>&1 &
            program=$!
            window=1
            # Up to 10 s, unless the program ends first.
            for _ in $(seq 50); do
                kill -0 "$program" 2>/dev/null || break
                if xdotool search --onlyvisible --name "^Varnel - 登录$" >/dev/null; then
                    window=0
                    break
                fi
                sleep 0.2
            done
            kill "$program" 2>/dev/null
            wait "$program" 2>/dev/null
            exit $window'; then
        echo "-- /usr/bin/varnel came up with its login window"
    else
        fail "the installed /usr/bin/varnel ended or showed no login window within 10 s"
    fi
    if [ -s "$home/varnel.log" ]; then
        echo "-- Its output:"
        sed 's/^/  /' "$home/varnel.log"
    fi
    rm -rf "$home"
fi
if [ $was_installed -eq 1 ]; then
    echo "-- varnel was installed before this check: the checked package stays installed"
else
    mapfile -t added < <(comm -13 <(echo "$before") <(installed))
    if [ ${#added[@]} -gt 0 ]; then
        echo "-- Removing ${added[*]}"
        "${sudo[@]}" dpkg --remove "${added[@]}" >/dev/null || fail "dpkg --remove ${added[*]}"
    fi
fi
[ $status -eq 0 ] && echo "-- Package checked: $(basename "$deb")"
exit $status

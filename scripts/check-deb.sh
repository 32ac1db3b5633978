#!/usr/bin/env bash
# Checks a Debian package of Varnel: its files and declared dependencies; then installs it,
# starts the installed program on a virtual display until its login window is up, and removes
# it again with whatever the installation pulled in.
#   scripts/check-deb.sh build-deb/varnel_1.0.0_amd64.deb
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "usage: $0 <varnel_*.deb>" >&2
    exit 2
fi
deb="$(realpath "$1")"
ensure_packages xvfb xauth xdotool
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

echo "-- Contents of $(basename "$deb") ($(stat -c %s "$deb") bytes)"
listing="$(dpkg-deb -c "$deb")"
echo "$listing" | awk '$1 !~ /^d/ {print "  " $1, $6}'
for path in ./usr/bin/varnel ./usr/share/applications/varnel.desktop \
            ./usr/share/icons/hicolor/scalable/apps/varnel.svg \
            ./usr/share/icons/hicolor/256x256/apps/varnel.png \
            ./usr/share/icons/hicolor/32x32/apps/varnel.xpm \
            ./usr/share/icons/hicolor/16x16/apps/varnel.xpm; do
    echo "$listing" | awk -v p="$path" '$6 == p {found = 1} END {exit !found}' || fail "no $path"
done
echo "$listing" | awk '$6 == "./usr/bin/varnel" && $1 != "-rwxr-xr-x" {exit 1}' ||
    fail "/usr/bin/varnel is not mode 755"
# An install rule with an absolute or build-machine path would land outside /usr.
outside="$(echo "$listing" | awk '$6 != "./" && $6 !~ /^\.\/usr\// {print $6}')"
[ -z "$outside" ] || fail "files outside /usr: $outside"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "-- Depends: $depends"
for library in libqt6core6 libqt6gui6 libqt6widgets6 libcurl libsodium; do
    [[ ", $depends" == *", $library"* ]] || fail "Depends does not name $library"
done

# What the installation would add; all of it goes again at the end unless it was there.
was_installed=0
if dpkg-query -W -f='${Status}' varnel 2>/dev/null | grep -q "install ok installed"; then
    was_installed=1
fi
added=()
while read -r package; do
    added+=("$package")
done < <(apt-get install -s --no-install-recommends "$deb" 2>/dev/null | awk '/^Inst /{print $2}')
echo "-- Installing (adds: ${added[*]:-nothing new})"
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get install -y -qq --no-install-recommends --reinstall "$deb" >/dev/null; then
    fail "apt-get install $deb"
else
    # Started as a user of a fresh machine would: its own home, the X platform, no test settings.
    home="$(mktemp -d)"
    if env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 \
        xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
            /usr/bin/varnel >"$HOME/varnel.log" 2>&1 &
            program=$!
            window=1
            timeout 10 xdotool search --sync --onlyvisible --name "^Varnel - 登录$" >/dev/null && window=0
            kill -0 "$program" 2>/dev/null || window=1
            kill "$program" 2>/dev/null
            wait "$program" 2>/dev/null
            exit $window'; then
        echo "-- /usr/bin/varnel came up with its login window"
    else
        fail "the installed /usr/bin/varnel showed no login window within 10 s"
    fi
    if [ -s "$home/varnel.log" ]; then
        echo "-- Its output:"
        sed 's/^/  /' "$home/varnel.log"
    fi
    rm -rf "$home"
    if [ $was_installed -eq 1 ]; then
        echo "-- varnel was installed before this check: the checked package stays installed"
    else
        "${sudo[@]}" apt-get remove -y -qq varnel "${added[@]}" >/dev/null || fail "apt-get remove varnel ${added[*]}"
    fi
fi
[ $status -eq 0 ] && echo "-- Package checked: $(basename "$deb")"
exit $status

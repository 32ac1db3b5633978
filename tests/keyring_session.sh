#!/bin/bash
# keyring_session.sh MODE PROGRAM [ARGUMENTS...]: runs a test program in a session bus of its own
# and a home of its own, never the user's, with the desktop's keyring in one state:
#   unlocked  GNOME Keyring, its login keyring made and unlocked with a throwaway password
#   locked    the same keyring locked again (unlocking asks a prompt that no one can show)
#   absent    no Secret Service on the bus
#   silent    a process owns the Secret Service's name and never answers
# The bus starts nothing by activation: only what this script starts is there.
set -euo pipefail

mode="$1"
shift
for tool in dbus-run-session dbus-send gnome-keyring-daemon secret-tool /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "keyring test: $tool is missing" >&2; exit 1; }
done

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/run"
chmod 700 "$root/run"
cat >"$root/bus.conf" <<EOF
<busconfig>
  <type>session</type>
  <listen>unix:dir=$root/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF

export HOME="$root/home" XDG_RUNTIME_DIR="$root/run" XDG_DATA_HOME="$root/home/.local/share"
export XDG_CONFIG_HOME="$root/home/.config" XDG_CACHE_HOME="$root/home/.cache"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK DISPLAY WAYLAND_DISPLAY
export VARNEL_KEYRING_MODE="$mode"

# The fd-limit complaint of a bus that is not root's to raise says nothing about the test.
status=0
dbus-run-session --config-file="$root/bus.conf" -- bash -c '
set -euo pipefail
mode="$VARNEL_KEYRING_MODE"
export VARNEL_TEST_SESSION_BUS="$DBUS_SESSION_BUS_ADDRESS"
helper=
# Waits until the Secret Service name is owned on the bus.
owned() {
    for _ in $(seq 100); do
        dbus-send --session --dest=org.freedesktop.DBus --type=method_call --print-reply \
            /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets |
            grep -q "boolean true" && return 0
        sleep 0.1
    done
    echo "keyring test: no Secret Service came up" >&2
    return 1
}
case "$mode" in
unlocked | locked)
    printf %s "throwaway keyring password" |
        gnome-keyring-daemon --unlock --components=secrets >/dev/null
    owned
    if [ "$mode" = locked ]; then
        dbus-send --session --dest=org.freedesktop.secrets --type=method_call --print-reply \
            /org/freedesktop/secrets org.freedesktop.Secret.Service.Lock \
            array:objpath:/org/freedesktop/secrets/collection/login >/dev/null
    fi
    ;;
absent) ;;
silent)
    # Debian'"'"'s python3, which python3-dbus serves.
    /usr/bin/python3 -c "
import dbus, sys, time
dbus.SessionBus().request_name(\"org.freedesktop.secrets\")
print(\"ready\", flush=True)
time.sleep(600)
" >"$XDG_RUNTIME_DIR/silent.out" &
    helper=$!
    owned
    ;;
*)
    echo "keyring test: unknown mode $mode" >&2
    exit 1
    ;;
esac
status=0
"$@" || status=$?
[ -z "$helper" ] || kill "$helper"
exit "$status"
' keyring-session "$@" 2>"$root/session.err" || status=$?
grep -v "Failed to set fd limit" "$root/session.err" >&2 || true
exit "$status"

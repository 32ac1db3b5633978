#!/usr/bin/env bash
# Builds Varnel and starts it against the bundled local query service.
# Safe to run again; installs missing Debian packages first.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
configure_and_build "$VARNEL_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

SERVICE_PORT=18080
SERVICE_PID=""
if (exec 3<>"/dev/tcp/127.0.0.1/$SERVICE_PORT") 2>/dev/null; then
    echo "A service already listens on 127.0.0.1:$SERVICE_PORT; using it."
else
    "$VARNEL_ROOT/build/localservice/varnel-localservice" --port "$SERVICE_PORT" &
    SERVICE_PID=$!
    trap '[ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null || true' EXIT
    for _ in $(seq 50); do
        (exec 3<>"/dev/tcp/127.0.0.1/$SERVICE_PORT") 2>/dev/null && break
        sleep 0.1
    done
fi

if [ -z "$SERVICE_PID" ]; then
    echo "Demo account of the local query service: mobile 13800138000, password demo1234"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): Varnel is a desktop"
    echo "program and needs one. Run this command in a desktop session, or under a virtual"
    echo "display, e.g.:  sudo apt-get install xvfb && xvfb-run $0"
    exit 1
fi

"$VARNEL_ROOT/build/app/varnel"

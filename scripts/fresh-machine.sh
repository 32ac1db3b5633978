#!/usr/bin/env bash
# A developer's check that the README's two commands work on a new machine: makes a minimal
# Debian 12 root with debootstrap, clones this checkout's HEAD into it (with ../shared beside it,
# as CI lays it out) and runs in it, as root with CI=true and no standard input,
#   (a) ./scripts/run.sh under xvfb-run until the login window shows, then ends it;
#   (b) bash .ci/run (the test command).
# Prints each phase's exit code and time; the logs and the login window's screenshot go to
# ~/.cache/varnel/fresh-machine/logs/. Needs root (mounts and chroot); CI does not run it.
#   scripts/fresh-machine.sh [--cores N] [--keep-toolchain] [--keep-root]
#     --cores N          runs the phases under taskset on N cores (nproc inside says N)
#     --keep-toolchain   keeps the Windows toolchain cache of the root across runs (in
#                        ~/.cache/varnel/fresh-machine/toolchain); default: none, as on a new machine
#     --keep-root        leaves the root in place afterwards (for a look), unmounted
# The minimal root is made once from the apt source this machine uses and kept as a tarball in
# ~/.cache/varnel/fresh-machine/; every run unpacks a new copy. Every process started inside the
# root is ended and everything mounted is unmounted at the end, also when interrupted.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cores=""
keep_toolchain=0
keep_root=0
while [ $# -gt 0 ]; do
    case "$1" in
    --cores) cores="${2:?--cores needs a number}"; shift 2 ;;
    --keep-toolchain) keep_toolchain=1; shift ;;
    --keep-root) keep_root=1; shift ;;
    *) echo "usage: $0 [--cores N] [--keep-toolchain] [--keep-root]" >&2; exit 2 ;;
    esac
done
if [ -n "$cores" ] && ! [[ "$cores" =~ ^[1-9][0-9]*$ && "$cores" -le "$(nproc)" ]]; then
    echo "--cores takes a number from 1 to $(nproc)" >&2
    exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "The fresh root needs root (debootstrap, mount, chroot): sudo $0 $*" >&2
    exit 2
fi

SUITE=bookworm
CACHE="${VARNEL_CACHE:-$HOME/.cache/varnel}/fresh-machine"
LOGS="$CACHE/logs"
mkdir -p "$CACHE" "$LOGS"
stamp="$(date -u +%Y%m%dT%H%M%SZ)"

# The mirror of this machine's Debian source for the suite (deb822 first, then sources.list).
mirror() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk -v suite="$SUITE" '
            /^$/ { if (uri != "" && hit && deb) { print uri; exit } uri = ""; hit = 0; deb = 0 }
            /^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
            /^URIs:/ { uri = $2 }
            /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) hit = 1 }
            END { if (uri != "" && hit && deb) print uri }' "$file" | head -1
    done
    if [ -f /etc/apt/sources.list ]; then
        sed -n "s/^deb \(\[[^]]*\] \)\?\([^ ]*\) $SUITE .*/\2/p" /etc/apt/sources.list
    fi
}
MIRROR="$(mirror | head -1)"
if [ -z "$MIRROR" ]; then
    echo "No apt source for Debian $SUITE found on this machine." >&2
    exit 1
fi
ensure_packages debootstrap

ROOT_DIR="$(mktemp -d /var/tmp/varnel-fresh.XXXXXX)"
mounted=()
cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    end_processes
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
    done
    # Never remove a tree that still has something mounted in it (/dev bound from this machine).
    if grep -qF " $ROOT_DIR/" /proc/mounts; then
        echo "Still mounted under $ROOT_DIR; left in place:" >&2
        grep -F " $ROOT_DIR/" /proc/mounts >&2
    elif [ "$keep_root" = 1 ]; then
        echo "The root is kept in $ROOT_DIR"
    else
        rm -rf --one-file-system "$ROOT_DIR"
    fi
    exit "$status"
}
# Ends every process whose root is the fresh root (a phase's leftovers: Xvfb, wineserver...).
end_processes() {
    local round pid found
    for round in 1 2 3 4 5 6 7 8 9 10; do
        found=0
        for pid in /proc/[0-9]*; do
            if [ "$(readlink "$pid/root" 2>/dev/null)" = "$ROOT_DIR" ]; then
                found=1
                kill "$([ "$round" -gt 2 ] && echo -KILL || echo -TERM)" "${pid#/proc/}" 2>/dev/null || true
            fi
        done
        [ "$found" = 0 ] && return 0
        sleep 1
    done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

T0=$(date +%s)
times=()
phase_done() { # phase_done <name> <start> <exit code>
    local line
    line="$(printf '%-34s exit %3d  %6d s' "$1" "$3" "$(( $(date +%s) - $2 ))")"
    times+=("$line")
    echo "== $line"
}

# (0) The minimal root: unpacked from the cached tarball, made first when there is none.
t=$(date +%s)
base="$CACHE/debian-$SUITE-minbase-$(printf '%s' "$MIRROR" | sha256sum | cut -c1-8).tar.gz"
if [ ! -f "$base" ]; then
    echo "== Making the minimal Debian $SUITE root from $MIRROR (once; kept in $base)"
    scratch="$(mktemp -d /var/tmp/varnel-debootstrap.XXXXXX)"
    if ! debootstrap --variant=minbase "$SUITE" "$scratch" "$MIRROR" >"$LOGS/debootstrap.log" 2>&1; then
        tail -20 "$LOGS/debootstrap.log"
        rm -rf --one-file-system "$scratch"
        exit 1
    fi
    tar -C "$scratch" -czf "$base.tmp" .
    mv "$base.tmp" "$base"
    rm -rf --one-file-system "$scratch"
fi
tar -C "$ROOT_DIR" -xzf "$base"
# The apt sources of this machine (binary entries; the toolchain adds source entries itself),
# its name service and loopback names; nothing else of it.
rm -f "$ROOT_DIR/etc/apt/sources.list"
for file in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    case "$file" in
    */varnel-*) ;; # the source entries the toolchain adds: a new machine has none
    *) [ -f "$file" ] && cp "$file" "$ROOT_DIR/etc/apt/sources.list.d/" ;;
    esac
done
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$ROOT_DIR/etc/apt/sources.list"
cp -L /etc/resolv.conf "$ROOT_DIR/etc/resolv.conf"
cp /etc/hosts "$ROOT_DIR/etc/hosts"
# The root shares this machine's network, and with it X's abstract sockets: a display that
# already runs here (another checkout's test run) would make Xvfb in the root fail. xvfb-run -a
# takes the first number without a lock file in /tmp, so the root's numbers start at 600.
for ((n = 99; n < 600; n++)); do
    echo 1 >"$ROOT_DIR/tmp/.X$n-lock"
done

mount_in() { # mount_in <target under the root> <mount arguments...>
    mkdir -p "$ROOT_DIR$1"
    mount "${@:2}" "$ROOT_DIR$1"
    mounted+=("$ROOT_DIR$1")
}
mount_in /proc -t proc proc
mount_in /sys -t sysfs sysfs
mount_in /dev --bind /dev
mount_in /dev/pts --bind /dev/pts
mount_in /dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm
if [ "$keep_toolchain" = 1 ]; then
    mkdir -p "$CACHE/toolchain"
    mount_in /root/.cache/varnel --bind "$CACHE/toolchain"
fi

# The checkout's HEAD, as CI clones it, with ../shared beside it.
head="$(git -C "$VARNEL_ROOT" rev-parse HEAD)"
git clone -q --no-hardlinks "$VARNEL_ROOT" "$ROOT_DIR/work/main"
git -C "$ROOT_DIR/work/main" checkout -q -B main "$head"
if [ -d "$VARNEL_ROOT/../shared" ]; then
    cp -a "$VARNEL_ROOT/../shared" "$ROOT_DIR/work/shared"
fi
phase_done "minimal root and clone" "$t" 0
echo "   root $ROOT_DIR, commit $(git -C "$VARNEL_ROOT" log -1 --format='%h %s' | cut -c1-80)"
echo "   cores: ${cores:-all ($(nproc))}, toolchain cache: $([ "$keep_toolchain" = 1 ] && echo kept || echo none)"

# in_root <command>: runs a bash command in the clone, as CI would: root, CI=true, no standard
# input, a clean environment, pinned to the cores asked for.
in_root() {
    local pin=()
    [ -n "$cores" ] && pin=(taskset -c "0-$((cores - 1))")
    "${pin[@]}" chroot "$ROOT_DIR" /usr/bin/env -i HOME=/root USER=root LOGNAME=root CI=true TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c "cd /work/main && $1" </dev/null
}

# (a) The run command under a virtual display, as the run command's own advice says: the user
# installs xvfb, then runs it under xvfb-run. Up to 60 minutes for the build.
t=$(date +%s)
echo "== (a) ./scripts/run.sh under xvfb-run until the login window shows (log: $LOGS/$stamp-run.log)"
rc=0
in_root 'export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends xvfb xauth xdotool x11-apps >/dev/null &&
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "
        setsid ./scripts/run.sh >/tmp/run.log 2>&1 &
        run=\$!
        shown=1
        for _ in \$(seq 1800); do
            if xdotool search --onlyvisible --name \"^Varnel - \" >/dev/null 2>&1; then shown=0; break; fi
            kill -0 \$run 2>/dev/null || break
            sleep 2
        done
        [ \$shown = 0 ] && sleep 2 && xwd -root -silent -out /tmp/login.xwd
        kill -TERM -- -\$run 2>/dev/null
        wait \$run 2>/dev/null
        exit \$shown"' >"$LOGS/$stamp-run.log" 2>&1 || rc=$?
cat "$ROOT_DIR/tmp/run.log" >>"$LOGS/$stamp-run.log" 2>/dev/null || true
end_processes
if [ "$rc" = 0 ]; then
    echo "   the login window showed"
    if [ -f "$ROOT_DIR/tmp/login.xwd" ]; then
        cp "$ROOT_DIR/tmp/login.xwd" "$LOGS/$stamp-login.xwd"
        if command -v convert >/dev/null; then
            convert "xwd:$LOGS/$stamp-login.xwd" "$LOGS/$stamp-login.png" && rm -f "$LOGS/$stamp-login.xwd"
        fi
        echo "   screenshot: $(ls "$LOGS/$stamp-login."*)"
    fi
else
    echo "   no login window; the end of the log:"
    tail -25 "$LOGS/$stamp-run.log" | sed 's/^/   /'
fi
phase_done "(a) run.sh: login window" "$t" "$rc"
run_rc=$rc

# (b) The test command, as CI runs it.
t=$(date +%s)
echo "== (b) bash .ci/run (log: $LOGS/$stamp-ci.log)"
rc=0
in_root 'bash .ci/run' >"$LOGS/$stamp-ci.log" 2>&1 || rc=$?
end_processes
sed -n '/^== Times$/,$p' "$LOGS/$stamp-ci.log" | sed 's/^/   /'
grep -E '^== (Windows build|Windows tests|Windows smoke run|The installer|Windows part):' "$LOGS/$stamp-ci.log" |
    sed 's/^/   /' || true
grep -E 'toolchain \[[0-9]+s\] (done|qtbase build)' "$LOGS/$stamp-ci.log" | sed 's/^/   /' || true
if [ "$rc" != 0 ]; then
    echo "   failures:"
    grep -E '\*\*\*Failed|FAIL:|tests failed' "$LOGS/$stamp-ci.log" | sed -n '1,30s/^/   /p' || true
fi
phase_done "(b) .ci/run" "$t" "$rc"

echo "== Summary (cores: ${cores:-$(nproc)}, toolchain cache: $([ "$keep_toolchain" = 1 ] && echo kept || echo none))"
printf '   %s\n' "${times[@]}"
printf '   %-34s          %6d s\n' "in all" "$(( $(date +%s) - T0 ))"
[ "$run_rc" = 0 ] && [ "$rc" = 0 ]

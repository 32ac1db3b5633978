#!/usr/bin/env bash
# The Windows resources as windres compiles them: the Chinese description arrives as UTF-16
# (not as its UTF-8 bytes read in some code page), the version numbers are the project's and
# the icon group is the one Qt loads. Exits 77 (skipped) when no windres is installed.
#   windows_resources_test.sh <windres or empty> <configured varnel.rc> <project version>
set -euo pipefail
windres="$1" rc="$2" version="$3"
# Installed after the configuration (a fresh machine's CI installs it before its tests).
if [ -z "$windres" ] || [[ "$windres" == *NOTFOUND ]]; then
    windres="$(command -v x86_64-w64-mingw32-windres || true)"
fi
if [ -z "$windres" ]; then
    echo "skipped: no windres (binutils-mingw-w64-x86-64) to compile $rc"
    exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$windres" -i "$rc" -O res -o "$work/varnel.res"
"$windres" -i "$work/varnel.res" -O rc -o "$work/back.rc"

status=0
fail() { echo "FAIL: $*"; status=1; }
hex() { od -An -v -tx1 | tr -d ' \n'; }

description="$(sed -n 's/.*VALUE "FileDescription", "\(.*\)".*/\1/p' "$rc")"
[[ "$description" == *[![:ascii:]]* ]] || fail "the description has no Chinese: '$description'"
utf16="$(printf '%s' "$description" | iconv -f UTF-8 -t UTF-16LE | hex)"
[[ "$(hex <"$work/varnel.res")" == *"$utf16"* ]] ||
    fail "the description '$description' is not in the resources as UTF-16"

IFS=. read -r major minor patch tweak <<<"$version"
numbers="${major:-0}, ${minor:-0}, ${patch:-0}, ${tweak:-0}"
text="${major:-0}.${minor:-0}.${patch:-0}.${tweak:-0}"
for line in "FILEVERSION $numbers" "PRODUCTVERSION $numbers" "\"FileVersion\", \"$text\"" \
            "\"ProductVersion\", \"$text\"" "\"ProductName\", \"Varnel\""; do
    grep -qF "$line" "$work/back.rc" || fail "no '$line' in the compiled version"
done
grep -q '^"IDI_ICON1" 14 ' "$work/back.rc" || fail "no icon group IDI_ICON1"
[ $status -eq 0 ] && echo "ok: '$description', version $text, icon IDI_ICON1"
exit $status

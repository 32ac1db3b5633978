#!/usr/bin/env bash
# Packs a staged program folder into the installer with Debian's wixl (scripts/windows/varnel.wxs):
#   msi.sh <staged folder> <version a.b.c> <output .msi>
# wixl finds no Source given as an absolute path, so it runs in a work folder beside the staged
# one with paths relative to it. Needs wixl and msitools.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
STAGE="$(cd "$1" && pwd)"
VERSION="$2"
OUT="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
ROOT="$(cd "$HERE/../.." && pwd)"

cd "$(dirname "$STAGE")"
name="$(basename "$STAGE")"
work="$(mktemp -d "$PWD/msi.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp "$ROOT/resources/varnel.ico" "$work/varnel.ico"
cp "$HERE/varnel.wxs" "$work/varnel.wxs"
# Every file of the folder, one component each, as wixl-heat writes them but with the folder's
# own files straight in INSTALLDIR (heat puts them in a Directory named "."). Ids from the
# path's digest, GUIDs from wixl ("*": the same path gives the same GUID).
id() { printf '%s' "$1" | md5sum | cut -c1-24; }
fragment() {   # fragment <folder relative to the stage> <indent>
    local dir="$1" pad="$2" entry rel
    for entry in "$STAGE/$dir"*; do
        rel="${entry#"$STAGE/"}"
        if [ -d "$entry" ]; then
            echo "$pad<Directory Id=\"d$(id "$rel")\" Name=\"$(basename "$rel")\">"
            fragment "$rel/" "$pad  "
            echo "$pad</Directory>"
        else
            echo "$pad<Component Id=\"c$(id "$rel")\" Guid=\"*\" Win64=\"yes\">"
            echo "$pad  <File Id=\"f$(id "$rel")\" KeyPath=\"yes\" Source=\"\$(var.Stage)/$rel\"/>"
            echo "$pad</Component>"
        fi
    done
}
{
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"><Fragment>'
    echo '  <DirectoryRef Id="INSTALLDIR">'
    fragment "" "    "
    echo '  </DirectoryRef>'
    echo '  <ComponentGroup Id="ProgramFiles">'
    (cd "$STAGE" && find . -type f -printf '%P\n' | LC_ALL=C sort) | while IFS= read -r rel; do
        echo "    <ComponentRef Id=\"c$(id "$rel")\"/>"
    done
    echo '  </ComponentGroup>'
    echo '</Fragment></Wix>'
} >"$work/files.wxs"
rm -f "$OUT"
# wixl and msibuild store the tables' texts in the code page of the language named here (without
# it, in that of the locale: Chinese ones come out empty or crash wixl); the database is then
# marked as code page 936, so Windows reads them right whatever its own code page is.
export WINDOWS_LANGUAGE=zh_CN
# The installed files' size for Apps & features, in kB as Windows shows it (apparent sizes,
# each file rounded up to whole kB).
installed_kb="$(find "$STAGE" -type f -printf '%s\n' | awk '{kb += int(($1 + 1023) / 1024)} END {print kb + 0}')"
(cd "$work" && wixl -a x64 -D Version="$VERSION" -D Stage="../$name" -D Icon=varnel.ico \
    -D InstalledKB="$installed_kb" -o msi varnel.wxs files.wxs)
printf '\r\n\r\n936\t_ForceCodepage\r\n' >"$work/_ForceCodepage.idt"
# wixl writes the summary's template as English (1033) whatever the package says.
uuid="$(msiinfo suminfo "$work/msi" | sed -n 's/^Revision number (UUID): //p')"
# wixl takes no Condition in a Component: the desktop shortcut's is set in the table. True in
# a removal too, so that a removal that is not asked for it again still takes the shortcut.
(cd "$work" && msibuild msi -i _ForceCodepage.idt -s "Varnel $VERSION" Varnel "x64;2052" "$uuid" &&
    msibuild msi -q "UPDATE \`Component\` SET \`Condition\` = 'DESKTOP_SHORTCUT = \"1\" OR REMOVE' WHERE \`Component\` = 'DesktopShortcut'")
mv "$work/msi" "$OUT"

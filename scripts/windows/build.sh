#!/usr/bin/env bash
# Builds everything for 64-bit Windows into build-windows/ and packs the portable zip and the
# installer (scripts/windows/msi.sh):
#   scripts/windows/build.sh        prints the installer's path, then the zip's on the last line
# The cross toolchain comes from scripts/windows/toolchain.sh (built once, then cached);
# cpp-httplib's single header from Debian's source package, into a small cache folder of its
# own. Every folder with programs gets the DLLs and Qt plugins they load beside them, so the
# tests and the smoke run start them as a user would. The service address is fixed at build
# time: SERVICE_BASE_URL=https://query.example.com scripts/windows/build.sh
#   VARNEL_WINDOWS_BUILD_DIR=dir    another build folder (default build-windows)
set -euo pipefail
exec 3>&1 1>&2   # stdout carries only the packages' paths
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../common.sh"

BUILD="${VARNEL_WINDOWS_BUILD_DIR:-$VARNEL_ROOT/build-windows}"
SERVICE="${SERVICE_BASE_URL:-http://127.0.0.1:18080}"
CACHE_ROOT="${VARNEL_CACHE:-$HOME/.cache/varnel}"
MINGW_RUNTIME_DIRS=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

ensure_packages "${WINDOWS_PACKAGES[@]}"
TC="$("$HERE/toolchain.sh" | tail -1)"
# libxlsxwriter (static) in a cache folder of its own.
XLSX="$("$HERE/xlsxwriter.sh" | tail -1)"
# minizip (static), the workbook reader's zip, likewise.
MINIZIP="$("$HERE/minizip.sh" | tail -1)"

# cpp-httplib's single header, the version of the Linux build's libcpp-httplib-dev.
httplib_header() {
    local version dir
    version="$(apt-cache showsrc cpp-httplib | sed -n 's/^Version: //p' | sort -V | tail -1)"
    dir="$CACHE_ROOT/cpp-httplib-$version"
    if [ ! -f "$dir/httplib.h" ]; then
        local work
        work="$(mktemp -d)"
        (cd "$work" && apt-get source -qq "cpp-httplib=$version" >/dev/null 2>&1) || {
            echo "apt-get source cpp-httplib=$version failed (are deb-src entries there? " >&2
            echo "scripts/windows/toolchain.sh adds them)" >&2
            rm -rf "$work"
            return 1
        }
        mkdir -p "$dir"
        cp "$work"/cpp-httplib-*/httplib.h "$dir/httplib.h.tmp"
        mv "$dir/httplib.h.tmp" "$dir/httplib.h"
        rm -rf "$work"
    fi
    echo "$dir"
}
HTTPLIB_DIR="$(httplib_header)"

echo "== Windows build ($BUILD, service $SERVICE)"
cmake -S "$VARNEL_ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$VARNEL_ROOT/cmake/mingw-w64-x86_64.cmake" -DVARNEL_WIN_TOOLCHAIN="$TC" \
    -DVARNEL_HTTPLIB_INCLUDE_DIR="$HTTPLIB_DIR" -DVARNEL_XLSXWRITER_DIR="$XLSX" \
    -DVARNEL_MINIZIP_DIR="$MINIZIP" \
    -DSERVICE_BASE_URL="$SERVICE" >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
# The installer's programs are packaged ones: their saved login lives in %APPDATA%\Varnel only.
# The same sources, configured once more; only the two programs are built.
cmake -S "$VARNEL_ROOT" -B "$BUILD/packaged" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$VARNEL_ROOT/cmake/mingw-w64-x86_64.cmake" -DVARNEL_WIN_TOOLCHAIN="$TC" \
    -DVARNEL_HTTPLIB_INCLUDE_DIR="$HTTPLIB_DIR" -DVARNEL_XLSXWRITER_DIR="$XLSX" \
    -DVARNEL_MINIZIP_DIR="$MINIZIP" \
    -DSERVICE_BASE_URL="$SERVICE" \
    -DVARNEL_PACKAGED=ON -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD/packaged" -j "$(nproc)" --target varnel varnel-batch

# The DLLs a program or DLL imports (by name), from its import table.
imports() {
    x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'
}
# Where a DLL that is not part of Windows lives: the toolchain's Qt and curl, mingw's runtime.
find_dll() {
    local dir
    for dir in "$TC/qt/bin" "$TC/curl/bin" "${MINGW_RUNTIME_DIRS[@]}"; do
        [ -f "$dir/$1" ] && { echo "$dir/$1"; return 0; }
    done
    return 1
}
# deploy <folder> <program or plugin>...: copies every DLL they need, directly or through
# another, into the folder; and the Qt plugins and translations a Gui program loads.
deploy() {
    local folder="$1"
    shift
    local -a queue=("$@")
    local -A seen=()
    local gui=0 file dll path
    while [ ${#queue[@]} -gt 0 ]; do
        file="${queue[0]}"
        queue=("${queue[@]:1}")
        while IFS= read -r dll; do
            [ -n "${seen[$dll]:-}" ] && continue
            seen[$dll]=1
            path="$(find_dll "$dll")" || continue   # a system DLL of Windows
            [ "$dll" = Qt6Gui.dll ] && gui=1
            cp -u "$path" "$folder/"
            queue+=("$path")
        done < <(imports "$file")
    done
    if [ "$gui" = 1 ]; then
        mkdir -p "$folder/platforms" "$folder/styles" "$folder/translations" "$folder/imageformats"
        cp -u "$TC/qt/plugins/platforms/qwindows.dll" "$TC/qt/plugins/platforms/qoffscreen.dll" \
            "$folder/platforms/"
        # The tests read the .ico; the program's own icons are XPM and PNG, built into Qt.
        cp -u "$TC/qt/plugins/imageformats/qico.dll" "$folder/imageformats/"
        cp -u "$TC/qt/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
        cp -u /usr/share/qt6/translations/qtbase_zh_CN.qm "$folder/translations/"
    fi
}

echo "== DLLs beside the programs"
while IFS= read -r folder; do
    deploy "$folder" "$folder"/*.exe
done < <(find "$BUILD" -name '*.exe' -not -path '*/CMakeFiles/*' -not -path "$BUILD/zip/*" \
             -not -path "$BUILD/msi/*" -not -path "$BUILD/packaged/*" -printf '%h\n' | sort -u)

VERSION="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")"
NAME="varnel-$VERSION-windows-x64"

# stage <folder> <varnel.exe> <varnel-batch.exe>: the two programs and what they load, nothing
# for tests, stripped (mingw's libstdc++ is 23 MB with its symbols, 2 MB without).
stage() {
    rm -rf "$1"
    mkdir -p "$1"
    cp "$2" "$3" "$1/"
    deploy "$1" "$1/varnel.exe" "$1/varnel-batch.exe"
    rm -rf "$1/platforms/qoffscreen.dll" "$1/imageformats"   # for the tests only
    x86_64-w64-mingw32-strip --strip-unneeded "$1"/*.exe "$1"/*.dll
}
# notes <file> <how it starts> <where the login is> <how to run varnel-batch>: 使用说明.txt in
# code page 936 with CR LF, as Notepad of a Chinese Windows reads it.
notes() {
    sed 's/$/\r/' <<EOF | iconv -f UTF-8 -t CP936 >"$1"
Varnel $VERSION（Windows 64 位）

Varnel 是网络归属地查询服务的客户端：导入文本文件、Excel 表格、CSV 文件或粘贴的
数据（每个值一行或一个单元格），逐个查询银行卡号、手机号、6 位身份证行政区划代码
或 IPv4 地址的归属地，每个值写一行结果。

启动
$2

使用步骤
  1. 导入文件：点“导入文件”，选择要查询的文本文件（每行一个数据）、Excel 工作簿
     （.xlsx）或 CSV 文件；也可以在 Excel、WPS 中复制一列，在左侧的列表中按 Ctrl+V
     （或单击右键选“粘贴”）。详见下面的“导入 Excel 表格、CSV 文件和粘贴的数据”。
  2. 选择保存的文件：接着选择保存查询结果的文件；程序建议的文件名为
     “查询结果_”加导入文件名，直接回车即可。选择框打开时位于上次选择的文件夹。
  3. 确认查询类型：程序按第一个数据判断查询类型（银行卡归属地、手机归属地、
     身份证行政区划、IP归属地）并提示；判断有误时请手动选择。
  4. 开始查询：点“开始查询”，程序逐个查询，每个数据一行结果。
  查询间隔：“单个查询间隔时间”的单位是毫秒（1秒=1000），不能小于 10，默认 50。
  点数：每查询一个数据使用一个查询点数；点数用完时查询停止，并提示服务的消息。
  结果：每行结果追加到保存的文件末尾，同时显示在“查询结果”框中；文件中原有的
  内容不会被删除。无法写入保存的文件时，开始前就会提示，不会使用点数。
  网络中断：查询中无法连接查询服务（网络断开、服务器无法访问、代理无法连接）时，程序
  不会停止，而是在 5、15、30 秒后重试，之后每 60 秒重试一次，最多约 10 分钟；等待时
  显示“网络连接失败，N 秒后重试（第 k 次）”，窗口照常可用，也可以关闭。恢复连接后
  查询照常继续；10 分钟后仍无法连接则停止并提示。请求可能已经送达服务（等待回复超时、
  回复中断）时从不重试，以免同一数据重复使用点数：查询在该数据处停止。
  不休眠：查询进行期间，电脑不会因空闲而进入睡眠（屏幕仍可关闭），查询结束后恢复。
  任务栏：任务栏按钮显示查询进度；有提示等待确认时暂停，停止时显示红色；窗口不在前台
  时查询结束或停止会闪烁任务栏按钮。
  继续中断的查询：查询中途停止（点数用完、网络中断、关闭窗口）后，请重新导入同一
  文件、选择同一个保存的文件，再点“开始查询”：程序会询问是否从中断处继续，选“是”
  则只查询尚未查询的数据，已查询的数据不会再次使用点数。
  重复的数据：一批数据中有重复的数据时，开始前会询问是否每个数据只查询一次：选“是”
  则重复的数据直接使用前面同一数据的查询结果，不再查询，也不使用点数；选“否”则每个
  数据都查询。同一批数据已全部查询过、结果还在保存的文件中时，再次开始前会询问是否
  重新查询（会再次使用点数）。

查询服务地址
  本版本使用的查询服务：$SERVICE
  地址在编译时确定，不能通过命令行、环境变量或配置文件更改。

文件
$3
  密码用 Windows 数据保护（DPAPI）加密，只有当前 Windows 用户能解密。
  （Linux 版把密码保存在桌面的密钥环中，条目名为“Varnel 登录密码”；没有密钥环时
  用 ~/.config/Varnel/login.key 加密保存在 login.kvr 中。）
  批量查询记录：%APPDATA%\\Varnel\\batch_runs.json（最近 50 次，用于中断后继续）。
  结果文件为 GBK（代码页 936）编码、CR LF 换行。导入文件可以是 GBK 编码，也可以是
  UTF-8 编码（记事本“另存为”的 UTF-8，带或不带 BOM 均可）。结果总是追加到结果文件
  末尾。

导入 Excel 表格、CSV 文件和粘贴的数据
  Excel 工作簿（.xlsx，WPS 保存的也可以）：读取第一个有待查询数据的工作表（没有时
  读取第一个有数据的工作表）。有多列数据时会列出每一列（列号、第 1 行、第一个数据），
  选择要查询的一列后按回车；直接回车选第一列可以查询的数据，按 Esc 不导入。第 1 行是“手机号码”之类的标题时不导入，提示中会
  说明。公式取计算结果。
  号码请保存为“文本”格式：Excel 只保存数字的前 15 位，超过 15 位的数字单元格（例如
  输入成数字的银行卡号）末几位已经丢失，导入时会提示所在的行；请把该列设置为“文本”
  格式，重新输入号码后再导入。
  CSV 文件（.csv，逗号分隔；.tsv，制表符分隔）：与 Excel 工作簿相同地选择列、跳过标题；
  编码与文本文件相同（GBK 或 UTF-8）。
  粘贴：在 Excel、WPS 或记事本中复制要查询的数据，在左侧的列表中按 Ctrl+V 或单击右键
  选“粘贴”。复制了多列时同样选择一列。粘贴的数据保存为“我的文档\\Varnel\\粘贴_日期_
  时间.txt”（GBK 编码），然后像选择了这个文件一样导入，中断后继续查询同样有效。
  旧版 Excel 工作簿（.xls）请在 Excel 中另存为 .xlsx 或文本文件；加密或已损坏的工作簿、
  其他压缩文件、不是文本的文件以及超过 32767 个数据的文件不会导入，会提示原因。

导出为 Excel 表格
  在查询结果框中单击右键，选择“将结果文件导出为 Excel 表格”：每种查询一个工作表，
  每项一列，所有单元格均为文本（卡号等长数字不会变成科学计数法，Excel 也不会标出
  “以文本形式存储的数字”）。第一个工作表“汇总”列出每种查询的行数、成功数和失败数，
  以及成功结果按省份、运营商（手机）和发卡银行（银行卡）的统计，并有前十个省份的
  条形图。打印时每个工作表横向、缩放为一页宽，每页重复标题行。
  也可以把要导入的文件直接拖到主窗口上。

显示缩放和键盘
  在 125%～200% 的显示缩放下（例如 1920×1080 的笔记本电脑设为 150%，或 1366×768 设为
  125%），窗口放不下屏幕（任务栏以外的部分）时，窗口缩小到屏幕之内，窗口内容可以
  滚动，用 Tab 键移到的控件会自动滚动到可见处；放得下时窗口大小不变，没有滚动条。
  Tab 键在控件之间移动；在按钮上按 Enter 键即按下该按钮；登录窗口中在输入框里按
  Enter 键为“登 录”，按 Esc 键为“说 明”。在查询结果框中按 Shift+F10 或菜单键打开
  右键菜单。每个询问框都可以只用 Tab、Enter 和 Esc 键回答。屏幕阅读器（讲述人、
  NVDA）读出每个输入框旁边的标签文字。
  在命令提示符中运行 varnel.exe --help 或 --version 显示版本号（窗口程序没有命令行
  选项）。

代理
  使用 Windows“Internet 选项”（或“设置 > 网络 > 代理”）中手动设置的代理服务器和
  例外列表。不支持自动配置脚本和自动检测代理：只设置了这两项时直接连接。
  环境变量 http_proxy、https_proxy 和 no_proxy 优先。

命令行批量查询：varnel-batch.exe
  varnel-batch [--kind card|mob|uid|ip|auto] [--delay 毫秒] [--continue | --restart]
               [--once | --each] [--mobile 手机号] [--password-stdin] [--xlsx Excel文件]
               [--sheet 工作表] [--column 列] [--no-retry]
               导入文件 结果文件
  varnel-batch --export 结果文件 Excel文件
  在“命令提示符”中运行，适合定时任务和脚本。与窗口程序的批量查询相同：每个数据
  使用一个点数，结果行追加到结果文件，同时输出到屏幕（标准输出）。
  例：varnel-batch --kind mob --delay 100 手机号.txt 查询结果_手机号.txt
  登录使用窗口程序保存的登录信息，或用 --password-stdin 从标准输入读取密码，
  否则在命令提示符中输入（不显示）。
  Ctrl-C 在当前数据的结果写入后停止，并显示继续查询的命令；之后用 --continue
  从中断处继续，或用 --restart 从第 1 个数据重新开始。
  重复的数据：--once 每个数据只查询一次，--each 每个数据都查询；都不给时在命令提示符
  中询问，没有可以回答的终端（定时任务）则每个数据都查询。已全部查询过的同一批数据
  只有加上 --restart 才再次查询。
  --xlsx 在查询结束（包括中途停止）后把结果文件导出为 Excel 表格；--export 只导出，
  不登录、不查询。
  导入文件也可以是 Excel 工作簿或 CSV 文件：--sheet 指定工作表（默认第一个有待查询数据的），
  有多列数据时用 --column 指定一列（列号如 B，或第 1 行的标题）；导入文件为 - 时
  从标准输入读取（文本）。
  网络中断时与窗口程序一样等待后重试，等待显示在进度行中；加上 --no-retry 则无法连接
  查询服务时立即停止（退出码 3）。
  varnel-batch --help 显示全部选项和退出码，varnel-batch --version 显示版本号。
$4
EOF
}

# The portable zip.
STAGE="$BUILD/zip/$NAME"
rm -rf "$BUILD/zip" "$BUILD/$NAME.zip"
stage "$STAGE" "$BUILD/app/varnel.exe" "$BUILD/app/batch/varnel-batch.exe"
notes "$STAGE/使用说明.txt" \
'  便携版：解压到任意文件夹，双击 varnel.exe。无需安装；请保持文件夹中的 DLL、
  platforms、styles 和 translations 与程序在一起。用查询服务的手机号和密码登录；勾选
  “记住手机号/密码”则下次启动时自动填入。' \
'  保存的登录信息：程序所在文件夹中的 login.kvr；该文件夹不可写入时（例如在
  Program Files 中）为 %APPDATA%\Varnel\portable\login.kvr。便携版不读取安装版
  保存在 %APPDATA%\Varnel\login.kvr 中的登录信息。' \
'  在命令提示符中进入解压的文件夹运行 varnel-batch.exe，或用它的完整路径运行。'
# Names marked as UTF-8 (general purpose flag bit 11): without the mark, Explorer of a Chinese
# Windows reads 使用说明.txt in code page 936 and shows 浣跨敤璇存槑.txt.
python3 - "$BUILD/zip" "$NAME" "$BUILD/$NAME.zip" <<'EOF'
import os, sys, zipfile
root, name, out = sys.argv[1:]
with zipfile.ZipFile(out + ".tmp", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
    for folder, subfolders, files in os.walk(os.path.join(root, name)):
        subfolders.sort()
        inside = os.path.relpath(folder, root)
        archive.write(folder, inside)
        for file in sorted(files):
            archive.write(os.path.join(folder, file), os.path.join(inside, file))
os.replace(out + ".tmp", out)
EOF
echo "== $NAME.zip: $(du -k "$BUILD/$NAME.zip" | cut -f1) kB"

# The installer: the packaged programs into %ProgramFiles%\Varnel.
MSI_STAGE="$BUILD/msi/Varnel"
stage "$MSI_STAGE" "$BUILD/packaged/app/varnel.exe" "$BUILD/packaged/app/batch/varnel-batch.exe"
notes "$MSI_STAGE/使用说明.txt" \
'  从“开始”菜单中的 Varnel 启动（用 msiexec 安装时加 DESKTOP_SHORTCUT=1，桌面上也有
  快捷方式）。程序默认安装在 %ProgramFiles%\Varnel。用查询服务的手机号和密码登录；
  勾选“记住手机号/密码”则下次启动时自动填入。
  卸载：“设置 > 应用 > 应用和功能”中的 Varnel，或 msiexec /x <安装包> /qn。卸载不删除
  %APPDATA%\Varnel 中的登录信息和查询记录，也不删除任何结果文件。' \
'  保存的登录信息：%APPDATA%\Varnel\login.kvr（不在程序所在文件夹中）。' \
'  安装程序不修改 PATH：在命令提示符中用完整路径运行，例如
    "%ProgramFiles%\Varnel\varnel-batch.exe" --help'
"$HERE/msi.sh" "$MSI_STAGE" "$VERSION" "$BUILD/$NAME.msi"
echo "== $NAME.msi: $(du -k "$BUILD/$NAME.msi" | cut -f1) kB"
echo "$BUILD/$NAME.msi" >&3
echo "$BUILD/$NAME.zip" >&3

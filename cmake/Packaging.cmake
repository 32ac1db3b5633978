# Packages made by CPack from the project's install rules, so every installed program, desktop
# entry and icon goes in without a list here. scripts/package-deb.sh builds the Debian one.

# The maintainer comes from packaging/maintainer (CMakeLists.txt); the package's copyright,
# changelog and manual pages are installed by doc/.

set(CPACK_PACKAGE_VENDOR "Varnel")
set(CPACK_PACKAGE_CONTACT "${VARNEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "batch home-location lookup of bank cards, mobiles, ID regions and IPv4")
set(CPACK_STRIP_FILES ON)

# Debian: the body below the summary; CPack indents it and turns empty lines into " .".
set(CPACK_DEBIAN_PACKAGE_NAME "varnel")
# Not a native Debian package: the version gets a Debian revision, the changelog its Debian name.
set(CPACK_DEBIAN_PACKAGE_RELEASE "${VARNEL_DEB_RELEASE}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VARNEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Varnel is a desktop client of a web lookup service. It reads a text file
with one value per line and looks up, one value after another, the home
location of bank-card numbers, mobile numbers, 6-digit ID-card region
codes or IPv4 addresses, writing one result line per value. Its user
interface is in Simplified Chinese.

Varnel 是网络归属地查询服务的桌面客户端：导入每行一个值的文本文件，
逐个查询银行卡号、手机号、6 位身份证行政区划代码或 IPv4 地址的归属地，
每个值写一行结果。界面为简体中文。
]=])
string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "\nThis build uses the service at ${SERVICE_BASE_URL}.\n本版本使用的查询服务：${SERVICE_BASE_URL}")
# The libraries the programs link, as dpkg-shlibdeps finds them (Qt's platform plugins are in
# libqt6gui6). Qt's own Chinese texts (without them its dialogs and buttons are English), and a
# Chinese font: the windows name Chinese fonts first; any one of these draws the labels.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei | fonts-droid-fallback")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

if(UNIX AND NOT APPLE)
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)

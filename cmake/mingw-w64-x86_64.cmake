# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads: std::thread and
# std::async need them) against the Qt, curl and GoogleTest that scripts/windows/toolchain.sh
# builds once into its cache folder:
#   TC=$(scripts/windows/toolchain.sh | tail -1)
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DVARNEL_WIN_TOOLCHAIN="$TC"
# The copy of this file inside the cache folder finds its own folder without the variable.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_varnel_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${_varnel_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_varnel_mingw}-g++-posix)
set(CMAKE_RC_COMPILER  ${_varnel_mingw}-windres)
set(CMAKE_AR     /usr/bin/${_varnel_mingw}-ar     CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${_varnel_mingw}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP  /usr/bin/${_varnel_mingw}-strip  CACHE FILEPATH "")
# Never the build machine's .pc files: they describe Linux libraries.
set(PKG_CONFIG_EXECUTABLE /usr/bin/${_varnel_mingw}-pkg-config CACHE FILEPATH "")

# try_compile() reads this file again in a fresh project that has no -D values: hand the
# folder over through the environment too.
if(NOT VARNEL_WIN_TOOLCHAIN)
  if(DEFINED ENV{VARNEL_WIN_TOOLCHAIN})
    set(VARNEL_WIN_TOOLCHAIN "$ENV{VARNEL_WIN_TOOLCHAIN}")
  elseif(EXISTS "${CMAKE_CURRENT_LIST_DIR}/qt/lib/cmake/Qt6")
    set(VARNEL_WIN_TOOLCHAIN "${CMAKE_CURRENT_LIST_DIR}")
  else()
    message(FATAL_ERROR "Set VARNEL_WIN_TOOLCHAIN to the folder that scripts/windows/toolchain.sh "
                        "prints, e.g. -DVARNEL_WIN_TOOLCHAIN=\"$(scripts/windows/toolchain.sh | tail -1)\".")
  endif()
endif()
set(VARNEL_WIN_TOOLCHAIN "${VARNEL_WIN_TOOLCHAIN}" CACHE PATH "Windows toolchain cache folder")
set(ENV{VARNEL_WIN_TOOLCHAIN} "${VARNEL_WIN_TOOLCHAIN}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VARNEL_WIN_TOOLCHAIN)

set(_varnel_prefixes ${VARNEL_WIN_TOOLCHAIN}/qt ${VARNEL_WIN_TOOLCHAIN}/curl ${VARNEL_WIN_TOOLCHAIN}/gtest)
set(CMAKE_FIND_ROOT_PATH /usr/${_varnel_mingw} ${_varnel_prefixes})
# Prefixes already inside a root are searched as they are, so find_package(Qt6), (CURL CONFIG)
# and (GTest) find the cache without a CMAKE_PREFIX_PATH from the caller.
list(APPEND CMAKE_PREFIX_PATH ${_varnel_prefixes})
list(REMOVE_DUPLICATES CMAKE_PREFIX_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# moc, rcc and uic come from the build machine's Qt of the same version (qt6-base-dev-tools).
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

# Test programs (gtest discovery, ctest) run through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/wine)

# The values of this build that the scripts need (scripts/windows/lib.sh's build_value,
# scripts/package-deb.sh), one "name=value" a line in varnel-build-values.txt of the build
# folder, so that none of them reads CMake's cache.
set(_varnel_build_values "VARNEL_VERSION=${PROJECT_VERSION}\nSERVICE_BASE_URL=${SERVICE_BASE_URL}\n")
if(VARNEL_PACKAGED)
  string(APPEND _varnel_build_values "VARNEL_PACKAGED=ON\n")
else()
  string(APPEND _varnel_build_values "VARNEL_PACKAGED=OFF\n")
endif()
if(VARNEL_WIN_TOOLCHAIN)
  string(APPEND _varnel_build_values "VARNEL_WIN_TOOLCHAIN=${VARNEL_WIN_TOOLCHAIN}\n")
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/varnel-build-values.txt CONTENT "${_varnel_build_values}" @ONLY)

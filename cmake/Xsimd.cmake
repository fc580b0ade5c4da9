# xsimd (Debian's libxsimd-dev), header-only: the one folder of its headers is offered to
# every build, the cross-built ones included, without the rest of the host's /usr/include.
find_path(VELMORA_XSIMD_ROOT xsimd/xsimd.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT VELMORA_XSIMD_ROOT)
  message(FATAL_ERROR "xsimd not found: install libxsimd-dev (scripts/setup.sh)")
endif()
set(velmora_xsimd_dir "${CMAKE_BINARY_DIR}/xsimd-include")
file(MAKE_DIRECTORY "${velmora_xsimd_dir}")
file(CREATE_LINK "${VELMORA_XSIMD_ROOT}/xsimd" "${velmora_xsimd_dir}/xsimd" SYMBOLIC)
add_library(velmora_xsimd INTERFACE)
target_include_directories(velmora_xsimd SYSTEM INTERFACE "${velmora_xsimd_dir}")

# 32-bit Windows (the VST2 deliverable).
set(velmora_mingw_arch i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

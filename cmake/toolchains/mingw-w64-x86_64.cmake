# 64-bit Windows (the VST3 deliverable).
set(velmora_mingw_arch x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

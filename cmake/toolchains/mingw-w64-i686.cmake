# 32-bit Windows (the VST2 deliverable).
set(velmora_mingw_arch i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# The engine's two-float vectors are plain scalar code without SSE; GCC notes that their
# return convention then differs, which matters only across binaries, and they never leave one.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")

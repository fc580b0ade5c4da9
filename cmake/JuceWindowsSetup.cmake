# JUCE for the MinGW-w64 cross builds. Debian's JUCE package config refuses a 32-bit
# target (its version file insists on 64-bit), so JUCE's CMake modules are included
# directly, with the package's Linux juceaide as the build helper.

file(GLOB juce_cmake_dir LIST_DIRECTORIES true "/usr/lib/*-linux-gnu/cmake/JUCE-*")
file(GLOB juceaide "/usr/lib/*-linux-gnu/juce/juceaide")
if(NOT juce_cmake_dir OR NOT juceaide)
  message(FATAL_ERROR "Debian's juce-modules-source is not installed")
endif()
list(GET juce_cmake_dir 0 juce_cmake_dir)

add_executable(juce::juceaide IMPORTED)
set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "${juceaide}")

set(juce_modules_dir "/usr/share/juce/modules")
include("${juce_cmake_dir}/JUCEModuleSupport.cmake")
include("${juce_cmake_dir}/JUCEUtils.cmake")

# The modules come from one folder in the build tree: links to the system's modules,
# except juce_core, a copy with a fixed juce_win32_ComSmartPtr.h (JuceComSmartPtrFix).
# One folder, so that every module's #include <juce_core/...> finds the fixed copy.
set(juce_overlay "${CMAKE_BINARY_DIR}/juce-modules")
set(com_header "${juce_overlay}/juce_core/native/juce_win32_ComSmartPtr.h")
set(juce_modules juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
                 juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors
                 juce_audio_utils juce_audio_plugin_client)
if(NOT EXISTS "${com_header}")
  file(REMOVE_RECURSE "${juce_overlay}")
  file(COPY "${juce_modules_dir}/juce_core" DESTINATION "${juce_overlay}")
  include(JuceComSmartPtrFix)
  velmora_fix_com_smart_ptr("${com_header}")
endif()
foreach(module IN LISTS juce_modules)
  if(NOT module STREQUAL "juce_core")
    file(CREATE_LINK "${juce_modules_dir}/${module}" "${juce_overlay}/${module}" SYMBOLIC)
  endif()
  juce_add_module("${juce_overlay}/${module}" ALIAS_NAMESPACE juce)
endforeach()
set(JUCE_MODULES_DIR "${juce_overlay}" CACHE INTERNAL "The path to JUCE modules")

# Debian's JUCE has its bundled zlib, libpng and libjpeg removed: zlib comes from
# libz-mingw-w64-dev, libpng and libjpeg from build-windows.sh (static, per architecture).
set(VELMORA_WINDOWS_CODECS "" CACHE PATH "Prefix of the cross-built static libpng and libjpeg")
if(NOT EXISTS "${VELMORA_WINDOWS_CODECS}/lib/libpng16.a" OR NOT EXISTS "${VELMORA_WINDOWS_CODECS}/lib/libjpeg.a")
  message(FATAL_ERROR "VELMORA_WINDOWS_CODECS must name the cross-built libpng and libjpeg (scripts/build-windows.sh)")
endif()
add_library(velmora_windows_codecs INTERFACE)
target_include_directories(velmora_windows_codecs INTERFACE "${VELMORA_WINDOWS_CODECS}/include")
target_link_libraries(velmora_windows_codecs INTERFACE
  "${VELMORA_WINDOWS_CODECS}/lib/libpng16.a"
  "${VELMORA_WINDOWS_CODECS}/lib/libjpeg.a"
  "/usr/${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32/lib/libz.a")

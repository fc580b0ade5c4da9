# Makes the Windows installer with makensis.
# Usage: cmake -DVST3_MODULE=... -DVST2_MODULE=... -DOUTPUT_DIR=... -P MakeInstaller.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../../PluginIdentity.cmake")
find_program(MAKENSIS makensis REQUIRED)
foreach(module IN ITEMS "${VST3_MODULE}" "${VST2_MODULE}")
  if(NOT EXISTS "${module}")
    message(FATAL_ERROR "no ${module}: build the Windows deliverables first")
  endif()
endforeach()
get_filename_component(vst2_name "${VST2_MODULE}" NAME)
set(outfile "${OUTPUT_DIR}/${VELMORA_PLUGIN_NAME} Setup.exe")
execute_process(
  COMMAND "${MAKENSIS}" -V2 -NOCD
    "-DPRODUCT=${VELMORA_PLUGIN_NAME}"
    "-DPUBLISHER=${VELMORA_MANUFACTURER}"
    "-DVERSION=${VELMORA_VERSION_MAJOR}.${VELMORA_BUILD_NUMBER}"
    "-DWEBSITE=${VELMORA_HOMEPAGE}"
    "-DVST3_MODULE=${VST3_MODULE}"
    "-DVST2_MODULE=${VST2_MODULE}"
    "-DVST2_NAME=${vst2_name}"
    "-DLICENSE_FILE=/usr/share/common-licenses/GPL-3"
    "-DOUTFILE=${outfile}"
    "${CMAKE_CURRENT_LIST_DIR}/Installer.nsi"
  COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Windows installer: ${outfile}")

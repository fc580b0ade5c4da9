# The shape of a Windows plug-in module: its file name (also the module name in the
# export table), its exports and the version resource with the manifest.

# A module's exports come from its .def file alone: the __declspec(dllexport) markings
# of JUCE's wrappers and of the VST3 SDK would add more (juceGetPluginFactory), so
# they are turned into a harmless attribute in the sources that carry them.
# JUCE's VST3 wrapper is compiled from its build-tree copy (vst3/Vst3Factory.cmake).
set_property(SOURCE
    "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../vst3/PluginFactory.cpp"
    ${velmora_vst3_wrapper}
  APPEND PROPERTY COMPILE_DEFINITIONS dllexport=used)

set(velmora_manifest "${CMAKE_CURRENT_LIST_DIR}/Plugin.manifest")
configure_file("${CMAKE_CURRENT_LIST_DIR}/Resources.rc.in" "${CMAKE_CURRENT_BINARY_DIR}/windows/Resources.rc" @ONLY)

# velmora_windows_module(TARGET "File Name" EXPORT...)
function(velmora_windows_module target file_name)
  list(JOIN ARGN "\n" module_exports)
  set(module_file "${file_name}.dll")
  set(def_file "${CMAKE_CURRENT_BINARY_DIR}/windows/${target}.def")
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Exports.def.in" "${def_file}" @ONLY)

  target_sources(${target} PRIVATE "${def_file}" "${CMAKE_CURRENT_BINARY_DIR}/windows/Resources.rc")
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/windows/Resources.rc" PROPERTIES
    OBJECT_DEPENDS "${velmora_manifest}")
  target_link_options(${target} PRIVATE -s)   # no symbol tables in the shipped modules
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${file_name}"
    PREFIX ""
    SUFFIX ".dll"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/modules")
endfunction()

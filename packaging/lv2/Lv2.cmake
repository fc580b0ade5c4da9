# The LV2 bundle: JUCE writes its Turtle files after the link, then the author data
# is corrected in them (Lv2Metadata.cmake).

# Debian's JUCE falls back to the plug-in's name as its URI wherever the macro is
# missing, which is before JUCE's own generated header is read: the shared code and
# every wrapper get it here.
target_compile_definitions(VelmoraDelay PUBLIC "JucePlugin_LV2URI=\"${VELMORA_LV2_URI}\"")

# JUCE's wrapper is compiled from a build-tree copy made for more hosts than JUCE's own.
include(JuceLv2WrapperFixes)
velmora_lv2_wrapper_copy(velmora_lv2_wrapper)
target_sources(VelmoraDelay_LV2 PRIVATE "${velmora_lv2_wrapper}")

# The binary is named after the plug-in, as the VST2 module is.
set_target_properties(VelmoraDelay_LV2 PROPERTIES PREFIX "")

add_custom_command(TARGET VelmoraDelay_LV2 POST_BUILD
  COMMAND "${CMAKE_COMMAND}"
    "-DDSP_TTL=$<TARGET_FILE_DIR:VelmoraDelay_LV2>/dsp.ttl"
    "-DHOMEPAGE=${VELMORA_HOMEPAGE}"
    "-DEMAIL=${VELMORA_CONTACT_EMAIL}"
    "-DWEBSITE=${VELMORA_WEBSITE}"
    -P "${CMAKE_CURRENT_LIST_DIR}/Lv2Metadata.cmake"
  VERBATIM)

set_target_properties(VelmoraDelay_LV2 PROPERTIES
  JUCE_PLUGIN_ARTEFACT_FILE "$<TARGET_FILE_DIR:VelmoraDelay_LV2>")

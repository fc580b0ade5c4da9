# The standalone player: JUCE's wrapper with its audio settings dialog, on ALSA and
# JACK (JUCE loads the JACK library at run time, so it needs only the headers here).
target_link_libraries(VelmoraDelay PRIVATE juce::juce_audio_utils juce::juce_audio_devices)
target_compile_definitions(VelmoraDelay PUBLIC JUCE_ALSA=1 JUCE_JACK=1)

# Our own application around JUCE's standalone window: it adds the player's tempo.
target_sources(VelmoraDelay_Standalone PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlayerApp.cpp")
target_compile_definitions(VelmoraDelay_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)

# A command without spaces, as Linux users type it.
set_target_properties(VelmoraDelay_Standalone PROPERTIES OUTPUT_NAME "${VELMORA_STANDALONE_COMMAND}")

# Its desktop entry; the main command and the Debian package fill in where it lives.
configure_file("${CMAKE_CURRENT_LIST_DIR}/velmora-delay.desktop.in"
  "${CMAKE_CURRENT_BINARY_DIR}/standalone/${VELMORA_STANDALONE_COMMAND}.desktop.in" @ONLY)

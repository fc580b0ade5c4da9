# The VST3 module exports our factory layer (PluginFactory.cpp), which wraps JUCE's:
# JUCE's entry point is compiled under another name.
target_sources(VelmoraDelay_VST3 PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PluginFactory.cpp")
set_property(SOURCE "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp"
  APPEND PROPERTY COMPILE_DEFINITIONS GetPluginFactory=juceGetPluginFactory)

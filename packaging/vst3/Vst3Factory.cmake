# The VST3 module exports our factory layer (PluginFactory.cpp), which wraps JUCE's:
# JUCE's entry point is compiled under another name. JUCE's wrapper is compiled from a
# build-tree copy that brings the host's parameter values up to date after loads.
include(JuceVst3ParameterRefresh)
velmora_vst3_wrapper_with_parameter_refresh(velmora_vst3_wrapper)
target_sources(VelmoraDelay_VST3 PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PluginFactory.cpp" "${velmora_vst3_wrapper}")
set_property(SOURCE "${velmora_vst3_wrapper}" APPEND PROPERTY COMPILE_DEFINITIONS GetPluginFactory=juceGetPluginFactory)

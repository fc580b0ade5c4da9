# JUCE 7.0.5's VST3 edit controller keeps its own copy of every parameter value and only
# learns of changes that come with a change gesture. After a program or state load
# (values set without gestures, so that nothing is recorded as automation) a VST3 host
# would go on showing the old values. The build-tree copy of the wrapper made here
# takes the values over whenever the processor reports changed parameter information,
# and tells the host with "parameter values changed".

function(velmora_vst3_wrapper_with_parameter_refresh out_source)
  set(client "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
  set(wrapper "${client}/VST3/juce_VST3_Wrapper.cpp")
  file(READ "${wrapper}" text)

  set(anchor [=[        if (auto* pluginInstance = getPluginInstance())
        {
            if (details.programChanged)]=])
  set(refresh [=[        if (auto* pluginInstance = getPluginInstance())
        {
            if (details.parameterInfoChanged)
            {
                for (auto vstParamId : audioProcessor->getParamIDs())
                {
                    if (vstParamId == audioProcessor->getProgramParamID())
                        continue;

                    const auto value = (double) audioProcessor->getParamForVSTParamID (vstParamId)->getValue();

                    if (EditController::getParamNormalized (vstParamId) != value)
                    {
                        EditController::setParamNormalized (vstParamId, value);
                        flags |= Vst::kParamValuesChanged;
                    }
                }
            }

            if (details.programChanged)]=])

  string(FIND "${text}" "${anchor}" found)
  if(found LESS 0)
    message(FATAL_ERROR "${wrapper} is not the JUCE 7.0.5 wrapper this change was written for")
  endif()
  string(REPLACE "${anchor}" "${refresh}" text "${text}")

  set(copy_dir "${CMAKE_CURRENT_BINARY_DIR}/juce-vst3-wrapper")
  file(WRITE "${copy_dir}/juce_VST3_Wrapper.cpp.new" "${text}")
  file(COPY_FILE "${copy_dir}/juce_VST3_Wrapper.cpp.new" "${copy_dir}/juce_VST3_Wrapper.cpp" ONLY_IF_DIFFERENT)
  file(REMOVE "${copy_dir}/juce_VST3_Wrapper.cpp.new")

  # The copy's own relative includes ("../utility/...") resolve through the module's folder.
  set_source_files_properties("${copy_dir}/juce_VST3_Wrapper.cpp" PROPERTIES
    INCLUDE_DIRECTORIES "${client}/VST3")
  set_source_files_properties("${client}/juce_audio_plugin_client_VST3.cpp" PROPERTIES HEADER_FILE_ONLY TRUE)
  set(${out_source} "${copy_dir}/juce_VST3_Wrapper.cpp" PARENT_SCOPE)
endfunction()

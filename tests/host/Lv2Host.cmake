# The LV2 build in the same host: JUCE's LV2 hosting switched on beside its VST3 and
# VST2 hosting, and the render tool to compare with.
if(NOT TARGET VelmoraDelay_LV2 OR NOT VELMORA_TOOLS)
  return()
endif()
include("${CMAKE_SOURCE_DIR}/packaging/PluginIdentity.cmake")
target_sources(velmora_host_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/Lv2HostTest.cpp")
target_compile_definitions(velmora_host_tests PRIVATE
  JUCE_PLUGINHOST_LV2=1
  "VELMORA_LV2_PATH=\"$<TARGET_FILE_DIR:VelmoraDelay_LV2>\""
  "VELMORA_LV2_URI=\"${VELMORA_LV2_URI}\""
  "VELMORA_RENDER_PATH=\"$<TARGET_FILE:velmora-render>\"")
add_dependencies(velmora_host_tests VelmoraDelay_LV2 velmora-render)

# A real host beyond JUCE's: Audacity applies the LV2 build to a file through its script
# pipe, headless, and must sound like velmora-render. One at a time: the pipes are per user.
add_test(NAME audacity_lv2
  COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/audacity_test.sh" "$<TARGET_FILE_DIR:VelmoraDelay_LV2>"
    "$<TARGET_FILE:velmora-render>" "${CMAKE_CURRENT_BINARY_DIR}/audacity-scratch")
set_tests_properties(audacity_lv2 PROPERTIES LABELS host SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)

# The LV2 binary driven directly, as other LV2 hosts drive it.
add_executable(velmora_lv2_plain_host Lv2PlainHostTest.cpp)
target_include_directories(velmora_lv2_plain_host PRIVATE "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/LV2_SDK/lv2")
target_compile_definitions(velmora_lv2_plain_host PRIVATE
  "VELMORA_LV2_PATH=\"$<TARGET_FILE_DIR:VelmoraDelay_LV2>/\""
  "VELMORA_LV2_BINARY=\"$<TARGET_FILE:VelmoraDelay_LV2>\"")
target_link_libraries(velmora_lv2_plain_host PRIVATE GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
add_dependencies(velmora_lv2_plain_host VelmoraDelay_LV2)
gtest_discover_tests(velmora_lv2_plain_host PROPERTIES LABELS host)

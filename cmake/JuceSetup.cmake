# Finds Debian's JUCE and sets the options every JUCE compile of the project shares.
if(WIN32)
  include(JuceWindowsSetup)
else()
  find_package(JUCE CONFIG REQUIRED)
endif()

include(Vst2Shim)

# Compile-time options of JUCE shared by every target that includes JUCE headers.
set(VELMORA_JUCE_OPTIONS
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_USE_WINDOWS_MEDIA_FORMAT=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

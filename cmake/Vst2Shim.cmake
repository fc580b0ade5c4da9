# The VST2 interface for JUCE's wrapper: the free header set (fst-dev), with the
# customary numbers for the constants it leaves as placeholders (100000 + line) and
# JUCE's wrapper uses. A placeholder would make the plug-in ignore a real host's
# bypass, tail-size and key requests and send the host unknown requests itself.
# The patched copy goes to the build tree; packaging/vst2-shim maps JUCE's header names.

set(velmora_vst2_customary_values
  # host requests                    effect requests
  HOST_OPCODE:IOChanged:13           EFFECT_OPCODE:SetBypass:44
  HOST_OPCODE:VendorSpecific:35      EFFECT_OPCODE:GetTailSize:52
  HOST_OPCODE:UpdateDisplay:42       EFFECT_OPCODE:KeysRequired:57
  EFFECT_OPCODE:GetNumMidiInputChannels:78  EFFECT_OPCODE:GetNumMidiOutputChannels:79
  # speaker arrangements
  SPEAKER:ArrStereoSurround:2  SPEAKER:ArrStereoCenter:3  SPEAKER:ArrStereoSide:4  SPEAKER:ArrStereoCLfe:5
  SPEAKER:Arr30Cine:6   SPEAKER:Arr30Music:7   SPEAKER:Arr31Cine:8   SPEAKER:Arr31Music:9
  SPEAKER:Arr40Cine:10  SPEAKER:Arr40Music:11  SPEAKER:Arr41Cine:12  SPEAKER:Arr41Music:13
  SPEAKER:Arr50:14      SPEAKER:Arr51:15       SPEAKER:Arr60Cine:16  SPEAKER:Arr60Music:17
  SPEAKER:Arr61Cine:18  SPEAKER:Arr61Music:19  SPEAKER:Arr70Cine:20  SPEAKER:Arr70Music:21
  SPEAKER:Arr71Cine:22  SPEAKER:Arr71Music:23  SPEAKER:Arr80Cine:24  SPEAKER:Arr80Music:25
  SPEAKER:Arr81Cine:26  SPEAKER:Arr81Music:27
  # speakers
  SPEAKER:C:3  SPEAKER:Lfe:4  SPEAKER:Ls:5  SPEAKER:Rs:6  SPEAKER:Lc:7  SPEAKER:Rc:8  SPEAKER:S:9
  SPEAKER:Sl:10  SPEAKER:Sr:11  SPEAKER:Tm:12  SPEAKER:Tfl:13  SPEAKER:Tfc:14  SPEAKER:Tfr:15
  SPEAKER:Trl:16  SPEAKER:Trc:17  SPEAKER:Trr:18  SPEAKER:Lfe2:19
  # pin property flags (bit numbers)
  FLAG:PinIsActive:0  FLAG:PinIsStereo:1  FLAG:PinUseSpeaker:2
  # SMPTE frame rates of the host's time information
  CONSTANT:Smpte24fps:0  CONSTANT:Smpte25fps:1  CONSTANT:Smpte2997fps:2  CONSTANT:Smpte30fps:3
  CONSTANT:Smpte2997dfps:4  CONSTANT:Smpte30dfps:5  CONSTANT:SmpteFilm16mm:6  CONSTANT:SmpteFilm35mm:7
  CONSTANT:Smpte239fps:10  CONSTANT:Smpte249fps:11  CONSTANT:Smpte599fps:12  CONSTANT:Smpte60fps:13)

find_path(FST_INCLUDE_DIR pluginterfaces/fst/fst.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(VELMORA_VST2_HEADERS "${CMAKE_BINARY_DIR}/vst2-fst")
set(fst_copy "${VELMORA_VST2_HEADERS}/pluginterfaces/fst")

file(READ "${FST_INCLUDE_DIR}/pluginterfaces/fst/fst.h" fst_header)
foreach(entry IN LISTS velmora_vst2_customary_values)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 kind)
  list(GET entry 1 name)
  list(GET entry 2 value)
  set(placeholder "FST_${kind}_UNKNOWN(${name})")
  string(FIND "${fst_header}" "${placeholder}" found)
  if(found LESS 0)
    message(FATAL_ERROR "fst.h has no placeholder ${placeholder}: check the customary values against this fst-dev")
  endif()
  string(REPLACE "${placeholder}" "FST_${kind}(${name}, ${value})" fst_header "${fst_header}")
endforeach()
# Its reminders to its own authors (#warning, which no flag silences in a header) only clutter our builds.
string(REGEX REPLACE "#[ ]*warning document origin[^\n]*" "" fst_header "${fst_header}")
file(WRITE "${fst_copy}/fst.h.new" "${fst_header}")
file(COPY_FILE "${fst_copy}/fst.h.new" "${fst_copy}/fst.h" ONLY_IF_DIFFERENT)
file(REMOVE "${fst_copy}/fst.h.new")
foreach(header IN ITEMS aeffect.h aeffectx.h)
  file(COPY_FILE "${FST_INCLUDE_DIR}/pluginterfaces/fst/${header}" "${fst_copy}/${header}" ONLY_IF_DIFFERENT)
endforeach()

juce_set_vst2_sdk_path("${CMAKE_SOURCE_DIR}/packaging/vst2-shim")
set_property(TARGET juce_vst2_sdk APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${VELMORA_VST2_HEADERS}")

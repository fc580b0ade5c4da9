# Corrects the author data JUCE writes into dsp.ttl. JUCE takes the company's web
# address and e-mail as IRIs as they are: a bare host name and an empty e-mail become
# relative IRIs that hosts resolve to file paths inside the bundle. The VST3 factory
# must keep its empty e-mail, so the LV2 data is given its own here.
# Usage: cmake -DDSP_TTL=... -DHOMEPAGE=... -DEMAIL=... -DWEBSITE=... -P Lv2Metadata.cmake
file(READ "${DSP_TTL}" ttl)
string(FIND "${ttl}" "mailto:" corrected)
if(corrected GREATER_EQUAL 0)
  return()   # JUCE did not rewrite the file since the last correction
endif()

function(correct from to)
  string(FIND "${ttl}" "${from}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${DSP_TTL}: no \"${from}\" to correct; check JUCE's LV2 Turtle output")
  endif()
  string(REPLACE "${from}" "${to}" corrected_ttl "${ttl}")
  set(ttl "${corrected_ttl}" PARENT_SCOPE)
endfunction()

correct("foaf:homepage <${WEBSITE}>" "foaf:homepage <${HOMEPAGE}>")
correct("foaf:mbox <>" "foaf:mbox <mailto:${EMAIL}>")
correct("\tdoap:maintainer [" "\tdoap:license <http://spdx.org/licenses/GPL-3.0-or-later> ;\n\tdoap:maintainer [")

file(WRITE "${DSP_TTL}" "${ttl}")

# JUCE 7.0.5 sends 32-bit MinGW down its own path for COM interface IDs, which declares
# template specialisations inside a nested namespace and does not compile. MinGW-w64
# has __uuidof on both architectures (JUCE declares its interfaces' IDs for it), so the
# copy of juce_win32_ComSmartPtr.h in the build tree takes the 64-bit path on 32-bit too.
function(velmora_fix_com_smart_ptr header)
  file(READ "${header}" text)
  set(faulty "#if (JUCE_MINGW && JUCE_32BIT) || (! defined (_MSC_VER) && ! defined (__uuidof))")
  string(FIND "${text}" "${faulty}" found)
  if(found LESS 0)
    message(FATAL_ERROR "${header} is not the JUCE 7.0.5 header this fix was written for")
  endif()
  string(REPLACE "${faulty}" "#if ! defined (_MSC_VER) && ! defined (__uuidof)" text "${text}")
  file(WRITE "${header}" "${text}")
endfunction()

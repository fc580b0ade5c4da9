# Warnings and sanitizers shared by every target of the project.
# IEEE arithmetic is part of the DSP's behaviour: never add fast-math here.

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)

# GCC and Clang note where a function passes four doubles (one AVX register) without AVX
# enabled, since the ABI differs then. The engine's four-lane maths passes them only between
# functions compiled alike (and inlined into one another where it is optimised), so no call
# passes one across the two ABIs.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-psabi>)
endif()

# A 32-bit x86 build computes floats in SSE2 registers, as the 64-bit builds do: the x87 unit
# would keep them in extended precision, and the echoes would differ from one build to the other.
# Without MMX: with it, pairs of floats are passed in MMX registers, which leaves the x87 stack
# (where floats are returned) unusable until an EMMS that the compiler never emits. 32-bit
# Windows hosts keep their stack 4-byte aligned, so functions that need more realign it.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_SIZEOF_VOID_P EQUAL 4
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|X86)$")
  add_compile_options(-msse2 -mfpmath=sse -mno-mmx -mstackrealign)
endif()

# A multiply and an add stay two roundings everywhere: code compiled for processors with fused
# multiply-adds (the AVX-512 paths) must give what the others give, bit for bit.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-ffp-contract=off)
endif()

if(VELMORA_SANITIZE)
  string(REPLACE "," ";" _sanitizers "${VELMORA_SANITIZE}")
  foreach(_s IN LISTS _sanitizers)
    add_compile_options(-fsanitize=${_s})
    add_link_options(-fsanitize=${_s})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=undefined)
endif()

if(VELMORA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Our own code gets the strict warnings; JUCE's sources are left as JUCE ships them.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wno-unused-parameter)
endfunction()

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

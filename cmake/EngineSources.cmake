# The engine (delay/dsp), which needs no JUCE: its sources added to a target, with the frames
# compiled once for each instruction set of the processor the build is for, each translation
# unit with its own flags; dsp/InstructionSets.cpp chooses among them at run time, on 32-bit x86
# as on 64-bit (where everything else is compiled for SSE2). The plug-in's shared code and the
# engine-only tree (VELMORA_ENGINE_ONLY, the cross-built ARM tests) both take it from here.
set(velmora_dsp_dir "${CMAKE_CURRENT_LIST_DIR}/../delay/dsp")
cmake_path(NORMAL_PATH velmora_dsp_dir)

function(velmora_engine_sources target)
  set(dsp "${velmora_dsp_dir}")
  target_sources(${target} PRIVATE "${dsp}/Maths.cpp" "${dsp}/Engine.cpp" "${dsp}/InstructionSets.cpp")
  target_link_libraries(${target} PUBLIC velmora_xsimd)

  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86|x86|X86)$")
    set(kernels SSE2 AVX2 AVX512)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    set(kernels NEON)
  else()
    set(kernels SSE2)
  endif()
  if(MSVC)
    set(AVX2_flags /arch:AVX2)
    set(AVX512_flags /arch:AVX512)
  else()
    set(AVX2_flags -mavx2)
    set(AVX512_flags -mavx2 -mavx512f -mavx512cd -mavx512dq -mavx512bw)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC 12 takes the AVX-512 intrinsics' own undefined starting values for uninitialised ones.
      list(APPEND AVX512_flags -Wno-maybe-uninitialized)
    endif()
  endif()

  set(definitions)
  foreach(set IN ITEMS SSE2 AVX2 AVX512 NEON)
    if(set IN_LIST kernels)
      string(TOLOWER "${set}" name)
      string(SUBSTRING "${name}" 0 1 first)
      string(TOUPPER "${first}" first)
      string(SUBSTRING "${name}" 1 -1 rest)
      set(source "${dsp}/Kernel${first}${rest}.cpp")
      target_sources(${target} PRIVATE "${source}")
      if(${set}_flags)
        set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${${set}_flags}")
      endif()
      list(APPEND definitions DSP_KERNEL_${set}=1)
    else()
      list(APPEND definitions DSP_KERNEL_${set}=0)
    endif()
  endforeach()
  set_source_files_properties("${dsp}/Engine.cpp" "${dsp}/InstructionSets.cpp" TARGET_DIRECTORY ${target}
    PROPERTIES COMPILE_DEFINITIONS "${definitions}")
endfunction()

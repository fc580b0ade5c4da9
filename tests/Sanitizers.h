#pragma once

// Which sanitizer instruments this build: GCC says so with __SANITIZE_*__, clang through
// __has_feature.
#if defined (__has_feature)
 #if __has_feature (address_sanitizer)
  #define VELMORA_ADDRESS_SANITIZER 1
 #endif
 #if __has_feature (thread_sanitizer)
  #define VELMORA_THREAD_SANITIZER 1
 #endif
#endif
#if defined (__SANITIZE_ADDRESS__) && ! defined (VELMORA_ADDRESS_SANITIZER)
 #define VELMORA_ADDRESS_SANITIZER 1
#endif
#if defined (__SANITIZE_THREAD__) && ! defined (VELMORA_THREAD_SANITIZER)
 #define VELMORA_THREAD_SANITIZER 1
#endif
#ifndef VELMORA_ADDRESS_SANITIZER
 #define VELMORA_ADDRESS_SANITIZER 0
#endif
#ifndef VELMORA_THREAD_SANITIZER
 #define VELMORA_THREAD_SANITIZER 0
#endif

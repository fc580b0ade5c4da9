#pragma once
// Maps the VST2 header name that JUCE's wrapper includes to the free header set.
#ifndef FST_DONT_DEPRECATE_UNKNOWN
 #define FST_DONT_DEPRECATE_UNKNOWN 1
#endif
#include <pluginterfaces/fst/aeffect.h>

#pragma once
// Maps the VST2 header name that JUCE's wrapper includes to the free header set.
#include "aeffect.h"
#include <pluginterfaces/fst/aeffectx.h>

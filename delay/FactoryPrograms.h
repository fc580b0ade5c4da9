#pragma once

#include <array>

/** A factory program: its name and the attribute text of a saved state. */
struct FactoryProgram
{
    const char* name;
    const char* attributes;
};

extern const std::array<FactoryProgram, 15> factoryPrograms;

#include "numerics/core/version.h"

#include <iostream>

#ifndef KELO_COMPILER
// Used when the build defines no compiler text.
#define KELO_COMPILER "unknown compiler"
#endif

namespace ZEF_kelo {

const std::string ZEF_kelo_year = "2021";

std::string ZEF_kelo_version() { return "2.15"; }

std::string ZEF_kelo_compiler() { return KELO_COMPILER; }

void version(const char* program, const char* author) {
  std::cout << program << " (ZEF Kelo) " << ZEF_kelo_version() << " / " << ZEF_kelo_compiler()
            << "\n"
            << "Copyright (C) " << ZEF_kelo_year << " " << author << "\n"
            << "This program is free software; it comes with no warranty.\n";
}

}  // namespace ZEF_kelo

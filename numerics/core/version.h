#pragma once

#include <string>

namespace ZEF_kelo {

// The library's version, "2.15".
std::string ZEF_kelo_version();

// The compiler and its version, fixed when the library was built.
std::string ZEF_kelo_compiler();

// The copyright year shown in banners; set when the library is loaded.
extern const std::string ZEF_kelo_year;

// Writes the version banner of a host program to standard output.
void version(const char* program, const char* author);

}  // namespace ZEF_kelo

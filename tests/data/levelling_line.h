#pragma once

// A levelling line for tests of networks too large for a dense solver.

#include <string>

namespace kelo_test {

// `heights` heights after a fixed one ("0"), each tied to the one before by
// a height difference of 1 mm standard deviation: as many observations as
// unknowns.
inline std::string levelling_line(int heights) {
  std::string doc =
      "<?xml version=\"1.0\"?>\n<kelo-local><network><points-observations>\n"
      "<point id=\"0\" z=\"100\" fix=\"z\"/>\n";
  for (int i = 1; i <= heights; ++i)
    doc += "<point id=\"" + std::to_string(i) + "\" z=\"100\" adj=\"z\"/>\n";
  doc += "<height-differences>\n";
  for (int i = 1; i <= heights; ++i)
    doc += "<dh from=\"" + std::to_string(i - 1) + "\" to=\"" + std::to_string(i) +
           "\" val=\"0.001\" stdev=\"1\"/>\n";
  return doc + "</height-differences></points-observations></network></kelo-local>\n";
}

}  // namespace kelo_test

#pragma once

namespace ZEF_kelo {
namespace local {

// The orientation of the local axes. Each value is named by two letters: the
// direction of +x, then that of +y (EN: x to the east, y to the north).
class LocalCoordinateSystem {
 public:
  // The fixed underlying type keeps any number that a reader stores well
  // defined; numbers outside 0-7 name no system.
  enum CS : int { EN, NW, SE, WS, NE, SW, ES, WN };

  // The tags of the values, in their order, as the input document writes
  // them (attribute axes-xy).
  static constexpr const char* locos_tags[] = {"en", "nw", "se", "ws", "ne", "sw", "es", "wn"};

  LocalCoordinateSystem(CS cs = NE) : locos(cs) {}

  // True for the systems in which the turn from +x to +y is clockwise.
  bool left_handed_coordinates() const { return locos >= NE && locos <= WN; }

  CS locos;
};

}  // namespace local
}  // namespace ZEF_kelo

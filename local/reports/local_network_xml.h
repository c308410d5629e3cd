#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "local/local_network.h"
#include "local/point_id.h"

namespace ZEF_kelo {

class StreamText;

// Writes the results of one local adjustment as the results XML document,
// which LocalNetworkAdjustmentResults::read_xml reads back. The network runs
// whatever stage it still lacks through its own queries; an exception of a
// query leaves write with the document written so far in the stream.
//
// Units of the document: coordinates and linear observations in metres,
// every angle and orientation in gons (also for a network in degrees),
// standard deviations in millimetres and cc (arc seconds for directions,
// angles and zenith angles of a network in degrees). y values, orientations
// and the covariances that involve them are written in the network's own
// frame: the network holds them internally with the sign y_sign() undoes.
class LocalNetworkXML {
 public:
  // The network is borrowed and must outlive the writer.
  explicit LocalNetworkXML(local::LocalNetwork* network) : network_(network) {}

  // The whole document; the stream's format flags and precision are
  // restored on return.
  void write(std::ostream& out) const;

  void coordinates_summary(std::ostream& out) const;
  void observations_summary(std::ostream& out) const;
  void equations_summary(std::ostream& out) const;
  void std_dev_summary(std::ostream& out) const;
  void coordinates(std::ostream& out) const;
  void observations(std::ostream& out) const;
  // Writes the orientation shifts and appends the network numbers of the
  // orientation unknowns to indexes at count + 1, count + 2, ... (element 0
  // is unused), advancing count.
  void orientation_shifts(std::ostream& out, std::vector<int>& indexes, int& count) const;

  // "   <tag>value</tag>\n"; a text is escaped.
  void tagnl(std::ostream& out, const char* tag, const std::string& value) const;
  void tagnl(std::ostream& out, const char* tag, double value) const;
  void tagnl(std::ostream& out, const char* tag, int value) const;
  // "<tag>value</tag> "; identifiers and texts are escaped.
  void tagsp(std::ostream& out, const char* tag, const local::PointID& value) const;
  void tagsp(std::ostream& out, const char* tag, const char* value) const;
  void tagsp(std::ostream& out, const char* tag, double value) const;
  void tagsp(std::ostream& out, const char* tag, int value) const;

 private:
  // Appends the network numbers of the x, y and z unknowns of the adjusted
  // points in the order of the adjusted list.
  void coordinate_indexes(std::vector<int>& indexes, int& count) const;
  void covariance_band(StreamText& out, const std::vector<int>& indexes, int n) const;

  local::LocalNetwork* network_;
};

}  // namespace ZEF_kelo

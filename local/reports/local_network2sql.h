#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "local/local_network.h"
#include "local/observation.h"
#include "local/point_data.h"
#include "numerics/model/cluster.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
namespace local {

// Thrown (Exception::string) for a cluster of none of the four local kinds.
inline constexpr const char* sql_unknown_cluster_type = "qdf2sql --- unknown cluster type";

// Writes one named configuration of a local network as an SQL script: one
// transaction that deletes the rows of an earlier configuration of the same
// name, then inserts the parameters, description, points and clusters and,
// when the network is already adjusted, its results, into 18 tables named
// zef_kelo_local_*, which must exist in the database.
//
// The script is standard SQL: string literals double their single quotes and
// nothing else, so a backslash is an ordinary character. PostgreSQL (with its
// default standard_conforming_strings) and SQLite read it as it is; MySQL and
// MariaDB must run it in the NO_BACKSLASH_ESCAPES mode.
//
// Values are written in the frame of the input document: y, observed y and
// dy, and the covariances that involve them, carry the network's y sign.
// A number that is not finite is written NULL.
class LocalNetwork2sql {
 public:
  // The network is borrowed and must outlive the writer.
  explicit LocalNetwork2sql(LocalNetwork& network);

  // Reads a local network input document into the network, line by line;
  // errors of the document reach the caller as Exception::parser.
  void readQdf(std::istream& in);

  // The whole script for the configuration name. Sets scientific notation
  // with 17 decimals on the stream and leaves it set.
  void write(std::ostream& out, std::string name);

  void setDelete(bool on) { delete_ = on; }
  bool getDelete() const { return delete_; }

  // The select that finds the configuration's conf_id by its name.
  std::string cnfg() const;

  bool rejected(const Observation* observation) const { return !observation->active(); }
  void write_cluster(std::ostream& out, const Cluster<Observation>* cluster, int ccluster,
                     const std::string& tag);

 private:
  void write_header(std::ostream& out) const;
  void write_configuration(std::ostream& out) const;
  void write_description(std::ostream& out) const;
  void write_points(std::ostream& out) const;
  void write_observations(std::ostream& out, const Cluster<Observation>& cluster,
                          int ccluster) const;
  void write_coordinates(std::ostream& out, const Cluster<Observation>& cluster,
                         int ccluster) const;
  void write_vectors(std::ostream& out, const Cluster<Observation>& cluster, int ccluster) const;
  // The rows of the result tables (local_network2sql_results.cpp).
  void write_results(std::ostream& out) const;

  LocalNetwork& network_;
  PointData& points_;
  ObservationData<Observation>& observations_;
  std::string name_;
  bool delete_ = true;
};

}  // namespace local
}  // namespace ZEF_kelo

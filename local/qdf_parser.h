#pragma once

#include <string>
#include <utility>
#include <vector>

#include "local/clusters.h"
#include "local/observation.h"
#include "local/point_data.h"
#include "local/point_id.h"
#include "numerics/text/base_parser.h"
#include "numerics/core/exception.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
namespace local {

class LocalNetwork;

// The one error text of the reader that is not in the message catalogue; the
// offending value follows it in double quotes.
inline constexpr char QDF_bad_namespace[] = "bad namespace xmlns=";

// Reads the input document of a local network (root "kelo-local", or the
// older "kelo-xml") into a network, element by element as expat reports
// them. The first error ends the reading: xml_parse throws it as
// Exception::parser with the line of the tag that caused it. What was read
// before the error stays in the network; a host that catches the exception
// discards the network.
//
// Units of the document: metres for coordinates, distances, heights and
// vectors; angles as decimal gons or as a degrees-minutes-seconds text, read
// into radians; standard deviations in millimetres and cc, or arc seconds for
// an angle written in degrees-minutes-seconds.
class QDFparser : public BaseParser<Exception::parser> {
 public:
  // Writes the reader's defaults into the network (a priori m0 10, confidence
  // 0.95, tolerance of absolute terms 1000 mm, a posteriori m0 in use); the
  // "parameters" element overrides them. The network outlives the reader.
  explicit QDFparser(LocalNetwork& network);
  ~QDFparser() override;

  LocalNetwork& local_network() { return network_; }

  // The implicit standard deviations of the last "points-observations":
  // angles in cc, distances a + b (D/1000)^c in millimetres for D metres.
  double implicit_stdev_direction() const { return implicit_direction_; }
  double implicit_stdev_angle() const { return implicit_angle_; }
  double implicit_stdev_zangle() const { return implicit_zangle_; }
  double implicit_stdev_azimuth() const { return implicit_azimuth_; }
  double implicit_stdev_distance_a() const { return implicit_distance_a_; }
  double implicit_stdev_distance_b() const { return implicit_distance_b_; }
  double implicit_stdev_distance_c() const { return implicit_distance_c_; }
  double implicit_stdev_distance(double distance_m) const;

  int characterDataHandler(const char* text, int length) override;
  int startElement(const char* name, const char** attributes) override;
  int endElement(const char* name) override;

  // The element code of a name (exact, case included); 0 for a name that the
  // document does not know.
  static int tag(const char* name);

 private:
  // The element codes of the state machine.
  enum Tag {
    t_unknown = 0,
    t_kelo_xml = 1,
    t_network,
    t_description,
    t_parameters,
    t_points_observations,
    t_point,
    t_obs,
    t_cov_mat,
    t_direction,
    t_distance,
    t_angle,
    t_s_distance,
    t_z_angle,
    t_height_differences,
    t_dh,
    t_coordinates,
    t_vectors,
    t_vec,
    t_azimuth
  };

  // The states of the reader: which element is open (and, within a cluster,
  // whether its covariance matrix has been read). The numbers are kept as
  // they always were: 0 is the error state of the base reader.
  enum State : int {
    in_error = 0,
    before_document,
    in_kelo_xml,
    in_network,
    in_description,
    in_parameters,
    in_points_observations,
    in_point,
    in_obs,
    in_direction,
    in_distance,
    in_angle,
    in_s_distance,
    in_z_angle,
    in_azimuth,
    in_obs_cov_mat,
    after_obs_cov_mat,
    in_coordinates,
    in_coordinates_point,
    in_coordinates_cov_mat,
    after_coordinates_cov_mat,
    in_height_differences,
    in_dh,
    in_height_differences_cov_mat,
    after_height_differences_cov_mat,
    in_vectors,
    in_vec,
    in_vectors_cov_mat,
    after_vectors_cov_mat,
    after_document,
  };

  using ObsCluster = Cluster<Observation>;
  struct ObsElement;  // one of the six observation elements of "obs"
  // The element of an observation code; null for any other code.
  static const ObsElement* obs_element(int code);

  // The document, the network and the points.
  int process_kelo_xml(const char** atts);
  int process_network(const char** atts);
  int process_parameters(const char** atts);
  int process_point_obs(const char** atts);
  int process_point(const char** atts);

  // The clusters, their observations and covariance matrices.
  int process_obs(const char** atts);
  int process_obs_element(const ObsElement& element, const char** atts);
  int process_coords(const char** atts);
  int process_coords_point(const char** atts);
  int process_hdiffs(const char** atts);
  int process_dh(const char** atts);
  int process_vectors(const char** atts);
  int process_vec(const char** atts);
  int process_cov(const char** atts);
  int finish_obs();
  int finish_hdiffs();
  int finish_coords();
  int finish_vectors();
  int finish_cov(ObsCluster::Covariance& cov);
  int finish_weighted_cluster(ObsCluster& cluster, bool scale_dms);
  int finish_covariance_cluster(ObsCluster& cluster, const char* without_cov,
                                const char* dim_differs);
  int test_positive_definite(const ObsCluster& cluster);

  int start_element(int code, const char* name, const char** atts);
  int illegal_tag(const char* name, const char* after);
  // Appends an observation and its (deviation, d-m-s) pair to the cluster
  // being filled; an Exception::string of its construction becomes the
  // reader's error.
  template <class Make>
  int add_observation(ObsCluster& cluster, double sd, bool dms, Make&& make);
  // A new cluster appended to the network's observation data, which owns it.
  template <class Kind>
  Kind* append_cluster();

  // Angles: a degrees-minutes-seconds text first, then decimal gons.
  bool to_angle_rad(const std::string& text, double& value_rad, bool& dms) const;
  // A standard deviation: a number not below 0.
  bool to_deviation(const std::string& text, double& sd) const;

  LocalNetwork& network_;
  PointData* points_;                           // the network's, borrowed
  ObservationData<Observation>* observations_;  // the network's, borrowed
  std::string description_;
  // Per observation of the open "obs" or "height-differences": its standard
  // deviation and whether its value was given in degrees-minutes-seconds.
  std::vector<std::pair<double, bool>> sigma_;
  int cov_dim_ = 0;  // dim of a pending "cov-mat"; 0 when none is pending
  int cov_band_ = 0;
  bool xy_ = false;
  bool z_ = false;
  double x_ = 0;
  double y_ = 0;
  double z_value_ = 0;
  PointID point_id_;
  std::string cov_text_;
  std::string station_;
  double station_dh_m_ = 0;
  // The cluster being filled, owned by the network's observation data.
  StandPoint* stand_point_ = nullptr;
  Coordinates* coordinates_ = nullptr;
  HeightDifferences* height_differences_ = nullptr;
  Vectors* vectors_ = nullptr;
  bool check_cov_mat_ = true;
  double implicit_distance_a_ = 0;
  double implicit_distance_b_ = 0;
  double implicit_distance_c_ = 1;
  double implicit_direction_ = 0;
  double implicit_angle_ = 0;
  double implicit_zangle_ = 0;
  double implicit_azimuth_ = 0;
};

}  // namespace local
}  // namespace ZEF_kelo

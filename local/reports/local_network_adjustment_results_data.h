#pragma once

#include <string>
#include <vector>

#include "local/reports/xml_error.h"
#include "numerics/matrix/cov_mat.h"

namespace ZEF_kelo {

// One local adjustment result as it stands in a results document, as plain
// public data: texts exactly as read, numbers in the document's units
// (metres, gons; millimetres and cc for standard deviations). It knows
// nothing of the network that produced it.
class LocalNetworkAdjustmentResultsData {
 public:
  struct Point {
    void clear() {
      x = y = z = 0;
      hxy = hz = cxy = cz = false;
      indx = indy = indz = 0;
    }

    std::string id;
    double x = 0, y = 0, z = 0;    // metres; y already in the network's axes
    bool hxy = false, hz = false;  // x and y given; z given
    bool cxy = false, cz = false;  // written in capitals: constrained
    // Adjusted list only: rows of the point's unknowns in cov, from 1; 0 for
    // a missing part.
    int indx = 0, indy = 0, indz = 0;
  };

  struct Orientation {
    std::string id;              // the stand point
    double approx = 0, adj = 0;  // gons
    int index = 0;               // row in cov, after the coordinate unknowns
  };

  struct Observation {
    void clear();
    // Adjusted minus observed: millimetres for linear kinds, cc for the four
    // angular kinds, whose difference is first brought into (-200, 200] gons
    // so that a value crossing the zero direction stays small.
    double residual() const;

    std::string xml_tag;                // the element name: "distance", "direction", ...
    std::string from, to, left, right;  // from is the point of a coordinate
    double obs = 0, adj = 0;            // metres or gons
    double stdev = 0;                   // mm or cc (arc seconds for a network in degrees)
    double qrr = 0;                     // weight coefficient of the residual
    double f = 0;                       // control of the observation [%]
    double std_residual = 0;            // absolute; 0 when the document has none
    std::string err_obs, err_adj;
  };

  struct NetworkGeneralParameters {
    std::string version, algorithm, compiler, axes_xy, angles, epoch, latitude, ellipsoid;
  };
  struct CoordinateCounts {
    int xyz = 0, xy = 0, z = 0;
  };
  struct CoordinatesSummary {
    CoordinateCounts adjusted, constrained, fixed;
  };
  struct ObservationsSummary {
    int distances = 0, directions = 0, angles = 0, xyz_coords = 0, h_diffs = 0, z_angles = 0,
        s_dists = 0, vectors = 0, azimuths = 0;
  };
  struct ProjectEquations {
    int equations = 0, unknowns = 0, degrees_of_freedom = 0, defect = 0;
    double sum_of_squares = 0;
    bool connected_network = true;
  };
  struct StandardDeviation {
    double apriori = 0, aposteriori = 0;
    bool using_aposteriori = true;
    double probability = 0, ratio = 0, lower = 0, upper = 0;
    bool passed = false;
    double confidence_scale = 0;
  };

  LocalNetworkAdjustmentResultsData() { init(); }

  // Resets the error record, the texts, the summaries and the three point
  // lists; orientations, cov, original_index and obslist are left as they are.
  void init();

  local::XMLerror xmlerror;  // filled only by an error document
  std::string description;
  NetworkGeneralParameters network_general_parameters;
  CoordinatesSummary coordinates_summary;
  ObservationsSummary observations_summary;
  ProjectEquations project_equations;
  StandardDeviation standard_deviation;
  std::vector<Point> fixed;
  std::vector<Point> approximate;
  std::vector<Point> adjusted;
  std::vector<Orientation> orientations;
  CovMat<> cov;  // the band of the adjusted unknowns: coordinates, then orientations
  // Element 0 is -1; element i is the network's number of row i of cov.
  std::vector<int> original_index;
  std::vector<Observation> obslist;

 protected:
  void init_keeping_error();
};

}  // namespace ZEF_kelo

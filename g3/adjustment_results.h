#pragma once

#include <list>
#include <ostream>
#include <string>

namespace ZEF_kelo {
namespace g3 {

// The image of one g3-adjustment-results element as text: every value is the
// text the document held, trimmed; nothing is converted. An empty text means
// that the document did not give the value. The data-document reader fills
// one per element; write_xml writes it out again as a whole data document.
class AdjustmentResults {
 public:
  struct Point {
    void clear() { *this = Point(); }

    std::string id;
    std::string n_state, dn, n_ind;  // state: fixed, free, constr or unused
    std::string e_state, de, e_ind;
    std::string u_state, du, u_ind;
    std::string cnn, cne, cnu, cee, ceu, cuu;
    std::string x_given, x_correction, x_adjusted;
    std::string y_given, y_correction, y_adjusted;
    std::string z_given, z_correction, z_adjusted;
    std::string cxx, cxy, cxz, cyy, cyz, czz;
    std::string b_given, b_correction, b_adjusted;
    std::string l_given, l_correction, l_adjusted;
    std::string h_given, h_correction, h_adjusted;
    std::string height_given, height_correction, height_adjusted;
    std::string geoid;
    std::string db, dl;
  };

  // An adjusted observation (the one-component kinds fill only the first of
  // each group; angles, azimuths and zenith angles come without values), or
  // a rejected one: then `ind` holds the reason, id1..id3 from (or id), to
  // (or left), right, obs1..obs3 the observed values and res1..res3 the
  // values of the rows that rejected it.
  struct Observation {
    void clear() { *this = Observation(); }

    std::string name;  // the element name
    std::string ind;
    std::string id1, id2, id3;
    std::string obs1, obs2, obs3;
    std::string res1, res2, res3;
    std::string adj1, adj2, adj3;
    std::string stdev_obs1, stdev_obs2, stdev_obs3;
    std::string stdev_adj1, stdev_adj2, stdev_adj3;
    std::string c11, c12, c13, c22, c23, c33;
  };

  // The whole data document: head, one g3-adjustment-results element, end.
  // Every text is escaped.
  void write_xml(std::ostream& out) const;

  std::string algorithm;
  std::string ell_caption, ell_id, ell_a, ell_b;
  std::string parameters, equations, defect, redundancy;
  std::string sum_of_squares;
  std::string apriori_var, aposteriori_var;
  std::string variance_factor;
  std::string design_m_graph;

  Point point;  // the reader's working record
  std::list<Point> points;
  Observation observation;  // the reader's working record
  std::list<Observation> observations;
  std::list<Observation> rejected;
};

}  // namespace g3
}  // namespace ZEF_kelo

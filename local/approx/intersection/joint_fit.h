#pragma once

#include <vector>

#include "local/approx/intersection/region_adjustment.h"
#include "local/local_point.h"
#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// A least-squares fit of a few points set up once and run from many
// starts: the observations, weights and direction sets of a
// RegionAdjustment of the same points (its parts()), with every other
// point held fixed, in a small dense damped Gauss-Newton adjustment
// (Levenberg-Marquardt). A search over many starts runs it hundreds of
// times: each run only forms the rows and solves its few unknowns, and the
// damping carries a start along a curved valley in tens of iterations.
class JointFit {
 public:
  // How a fit ended: at a minimum of the sum of squares; by running a
  // point onto another, where no position is (a sight shrank to
  // `collapsed_share` of its length at the start); or neither within the
  // iterations it was given.
  enum class End { settled, collapsed, unsettled };
  static constexpr double collapsed_share = RegionAdjustment::collapsed_share;
  // Settled: no coordinate moves by more than `converged_share` of the
  // median sight, the sum falls by no more than `settled_share` of itself
  // (the rounding of its terms), or no step, however short, lowers it.
  static constexpr double converged_share = RegionAdjustment::converged_share;
  static constexpr double settled_share = 1e-12;
  static constexpr double least_damping = RegionAdjustment::least_damping;
  static constexpr double most_damping = RegionAdjustment::most_damping;
  // Where the normal equations, scaled to a unit diagonal, have an
  // eigenvalue below this, the observations leave the points free where
  // the fit ended.
  static constexpr double free_pivot = 1e-12;
  // The bend of the misclosures along a step is read over this share of
  // it, and corrects the step only where it is smaller than `most_bend`
  // of it.
  static constexpr double acceleration_step = 0.1;
  static constexpr double most_bend = 0.75;

  // `points` is the table, whose points outside `region` give the fixed
  // ends of the observations (read here only).
  JointFit(const PointData& points, const std::vector<RegionAdjustment::Part>& parts,
           const std::vector<PointID>& region);

  // Fits the region from `start` (a position for each of its points) in
  // at most `most_iterations` iterations.
  End fit(const PointData& start, int most_iterations);
  // Follows the last fit, where it has not settled, for at most
  // `more_iterations` iterations more, as if it had been given them at
  // once; otherwise gives how it ended.
  End resume(int more_iterations);
  // Where the last fit ended, its sum of the squared misfits (each in its
  // standard deviations), and whether the observations fix the points
  // there.
  PointData region() const;
  // Whether the observations hold the points loosely where `at` puts
  // them: along the direction they hold least (the normal equations' least
  // eigenvalue), one standard deviation moves a point by more than
  // `loose_tolerances` times `tolerance_m`. Where they do, `plus` and
  // `minus` are shifted that far each way, but no farther than
  // `most_shift_share` of the median sight. False also where the
  // observations leave the points free.
  bool loosely_held(const PointData& at, double tolerance_m, PointData& plus, PointData& minus);
  static constexpr int inverse_iterations = 30;
  static constexpr double loose_tolerances = 10;
  static constexpr double most_shift_share = 0.25;
  double sum_of_squares() const { return sum_; }
  bool determined() const { return determined_; }
  int iterations() const { return iterations_; }

 private:
  // Where an end's x lies in xy_, its y next to it: among the unknowns for
  // a region point, after them for a fixed one.
  using EndPoint = std::size_t;
  struct Plane {
    double x, y;
  };
  // A line's derivatives, in the order they are formed: x and y of its
  // stand point, of an angle's foresight, of its target (an angle's
  // backsight), then a direction's orientation.
  static constexpr std::size_t most_terms = 7;
  struct Line {
    RegionAdjustment::Part::Kind kind;
    double value, weight;  // the reciprocal of its standard deviation
    int set;
    bool outside;
    EndPoint from, to, fs;  // fs: an angle's foresight
    // Where each derivative goes in the line's row: the entry of its
    // column (none for a fixed end), which the first derivative of that
    // column enters and the others add to.
    std::size_t terms = 0;
    int entry[most_terms];
    bool enters[most_terms];
  };
  // A row of the design matrix: a line names three points and one
  // orientation at most, whose columns alone are kept, in ascending order
  // (the products along the row are summed in the order of the columns).
  // The columns are laid out once, when the fit is set up.
  struct Row {
    std::size_t count = 0;
    std::size_t column[most_terms];
    double value[most_terms];
  };
  Plane at(EndPoint end) const { return {xy_[end], xy_[end + 1]}; }
  bool unknown(EndPoint end) const { return end < 2 * ids_.size(); }
  void start_orientations();
  // Runs the fit on from where it stands until it ends or has run
  // `last_iteration` iterations in all.
  End iterate(int last_iteration);
  // Lays out a line's row and where its derivatives go.
  void lay_out(Line& line, Row& row) const;
  // The weighted misclosures at the current positions, and with `rows`
  // the rows of the design matrix (jacobian_, one for each line); false
  // when two points of an observation coincide.
  bool evaluate(std::vector<double>* misclosures, bool rows);
  // The length of a line's sight (an angle's shorter one).
  double sight_m(const Line& line) const;
  // Whether a sight has shrunk to `collapsed_share` of its length at the
  // start of the fit.
  bool collapsed() const;
  // Corrects a step (`velocity`, solved from the `factored` damped normal
  // equations of the current rows) for the bend of the misclosures along it.
  void accelerate(const std::vector<double>& factored, std::vector<double>& velocity);
  // The normal equations of the current rows.
  void normals(const std::vector<double>& misclosures, std::vector<double>& normal,
               std::vector<double>& rhs) const;

  std::vector<PointID> ids_;
  std::vector<Line> lines_;
  std::size_t columns_ = 0;
  std::size_t sets_ = 0;
  // x, y of each region point, then each set's orientation (the unknowns);
  // then x, y of each fixed point the lines reach.
  std::vector<double> xy_;
  double sum_ = 0;
  bool determined_ = false;
  int iterations_ = 0;
  // Where the last fit stands: how it ended, and the damping and the step
  // state it would go on with.
  End end_ = End::collapsed;
  double damping_ = least_damping, raise_ = 2, typical_sight_m_ = 0;
  bool formed_ = false;
  // Room for each fit's work, kept from one fit to the next.
  std::vector<double> misclosures_, normal_, rhs_, damped_, step_, before_;
  std::vector<double> current_, ahead_, acceleration_, accelerated_from_;
  std::vector<Row> jacobian_;
  std::vector<double> start_sights_;
};

}  // namespace local
}  // namespace ZEF_kelo

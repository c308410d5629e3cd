#pragma once

#include <ostream>
#include <string>

#include "local/local_network.h"
#include "local/point_data.h"
#include "local/point_id.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
class StreamText;

namespace local {

// Draws the plane picture of a local network as an SVG 1.1 document: the
// axes, a line for each pair of points joined by an observation, the point
// symbols (by whether xy are fixed, constrained or free), the identifiers
// and, for a network that is already adjusted, the standard error ellipses
// of the adjusted points. One metre of the network is one unit of the
// drawing; sizes of symbols, texts and margins follow from its extent, with
// u, the unit of the drawing, 5 % of the mean of the width and height of
// its points and ellipses. The drawing then grows where an identifier
// reaches beyond it, and the axes shorten where it is smaller than they are.
//
// The drawing never runs the adjustment. Numbers are written in the
// stream's current format.
class KeloLocalSVG {
 public:
  // A point of the drawing plane; written as "x,y " (a blank after it).
  struct Point {
    Point() = default;
    Point(double x_, double y_) : x(x_), y(y_) {}
    Point operator+(const Point& p) const { return {x + p.x, y + p.y}; }
    Point operator-(const Point& p) const { return {x - p.x, y - p.y}; }
    Point operator*(double f) const { return {x * f, y * f}; }
    double x = 0, y = 0;
  };

  // The network is borrowed and must outlive the drawing; each drawing
  // reads the frame that its point table holds then.
  explicit KeloLocalSVG(LocalNetwork* network);

  // The default switches, shapes, fills and automatic sizes.
  void restoreDefaults();

  std::ostream& draw(std::ostream& out) const;
  std::string string() const;

  void SvgCoordinates(double& a, double& b, double& c, double& d, double& e, double& f) const;
  void setMinimalSize(double size) const;
  void sett(double p, double q, double r, double s) const;

  // What the drawing shows; all on by default.
  void setAxes(bool on) { show_axes_ = on; }
  void setPointSymbols(bool on) { show_symbols_ = on; }
  void setPointIds(bool on) { show_ids_ = on; }
  void setErrorEllipses(bool on) { show_ellipses_ = on; }
  void setObservations(bool on) { show_observations_ = on; }

  // The symbol of fixed, constrained and free points: a shape ("triangle"
  // or "circle") and a fill colour (a name, "#rgb", "#rrggbb" or a CSS
  // colour function). Anything else is refused with false and the symbol
  // stays as it was, so that no drawing can hold a broken element.
  bool setFixedPoints(const std::string& shape, const std::string& fill);
  bool setConstrainedPoints(const std::string& shape, const std::string& fill);
  bool setFreePoints(const std::string& shape, const std::string& fill);

  // The steps of a drawing.
  void svg_init() const;
  Point svg_xy(const LocalPoint& point) const;
  // Semi-axes in drawing units and the angle of the major axis in radians
  // from the drawing's X towards its Y (downwards), in [0, 2 pi].
  void svg_ellipse(const PointID& id, double& a, double& b, double& alpha) const;
  void svg_axes_xy() const;
  void svg_observations() const;
  void svg_points() const;
  void svg_draw_point(const PointID& id, const LocalPoint& point) const;
  void svg_point_shape(const Point& at, const std::string& shape, const std::string& fill) const;

 private:
  struct Symbol {
    std::string shape, fill;
  };
  static bool set_symbol(Symbol& symbol, const std::string& shape, const std::string& fill);
  bool draws_ellipse(const LocalPoint& point) const;
  void set_transformation() const;
  // The steps of svg_init.
  void svg_median_semi_axis() const;
  void svg_extent() const;
  void svg_room_for_ids() const;

  LocalNetwork* network_;
  PointData* points_;
  ObservationData<Observation>* observations_;

  mutable StreamText* out_ = nullptr;  // the text of the drawing being written
  mutable double a_ = 0, b_ = 0, c_ = 0, d_ = 0, e_ = 0, f_ = 0;
  mutable bool automatic_sizes_ = true;
  mutable double min_x_ = 0, width_ = 0, min_y_ = 0, height_ = 0;
  mutable double u_ = 0;
  mutable double median_ = 1;
  mutable double minimal_size_ = 1e-4;
  mutable double ellipse_scale_ = 1;
  mutable double font_size_ = 0, symbol_size_ = 0, stroke_width_ = 0;
  bool show_axes_ = true, show_symbols_ = true, show_ids_ = true, show_ellipses_ = true,
       show_observations_ = true;
  Symbol fixed_{"triangle", "blue"}, constrained_{"circle", "green"}, free_{"circle", "yellow"};
  mutable Point x_direction_, y_direction_;
};

std::ostream& operator<<(std::ostream& out, const KeloLocalSVG::Point& p);

}  // namespace local
}  // namespace ZEF_kelo

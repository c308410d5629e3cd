/*
 * Draws the network as an SVG document with axes, lines between observed point pairs, point
 * symbols, names and scaled standard error ellipses. draw binds the output, reruns svg_init and
 * writes the header, then axes, observation lines and points in that order, so symbols and
 * ellipses paint over the lines. svg_init picks axis directions from the coordinate system and
 * computes the median semi-axis before the extent, because the second extent pass draws ellipses
 * at u/median. It then fixes the affine transformation and, when sizes are automatic, font, symbol
 * and stroke sizes from u. The const methods keep their results in members (a_…f_, u_, width_,
 * height_, out_) that later steps read.
 */
#include "local/reports/kelo_local_svg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "local/observation_kinds.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/text/stream_text.h"
#include "numerics/text/xml_escape.h"
#include "numerics/text/xml_namespaces.h"

namespace ZEF_kelo {
namespace local {

namespace {

using CS = LocalCoordinateSystem;

// A fill is written into a style attribute: only the characters of a
// colour name, a hexadecimal colour or a colour function may stand there.
bool is_colour(const std::string& fill) {
  // Example: "rgb(10%, 20%, 30%)" passes, while "red;stroke:x" fails on ';' and ':'.
  if (fill.empty()) return false;
  return std::all_of(fill.begin(), fill.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' ||
           c == '(' || c == ')' || c == ',' || c == '.' || c == '%' || c == ' ';
  });
}

// A conservative width of a text in a sans-serif font, in ems: the widest
// Latin letters and every character beyond ASCII (CJK among them) count a
// full em, the other ASCII characters 0.8, more than any of them takes.
double text_width_em(const std::string& text) {
  double em = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Continuation bytes are skipped, so each UTF-8 character counts once. "Mw1" measures 1 + 1 +
    // 0.8 = 2.8 em.
    if ((byte & 0xC0) == 0x80) continue;  // inside a UTF-8 sequence
    em += byte >= 0x80 || std::strchr("MWmw@%", c) != nullptr ? 1.0 : 0.8;
  }
  return em;
}

// The axes whose x is drawn vertically: their ellipse angle counts from
// the drawing's Y.
bool x_vertical(CS::CS axes) {
  // These are four of the eight axis systems; the other four draw x horizontally.
  return axes == CS::NW || axes == CS::SE || axes == CS::NE || axes == CS::SW;
}

StreamText& operator<<(StreamText& out, const KeloLocalSVG::Point& p) {
  return out << p.x << ',' << p.y << ' ';
}

}  // namespace

// The trailing space lets consecutive points form an SVG points list.
std::ostream& operator<<(std::ostream& out, const KeloLocalSVG::Point& p) {
  return out << p.x << ',' << p.y << ' ';
}

// network must not be null. restoreDefaults runs svg_init, which already reads the points table.
KeloLocalSVG::KeloLocalSVG(LocalNetwork* network)
    : network_(network), points_(&network->points), observations_(&network->observations) {
  restoreDefaults();
}

// Resets flags and symbols, then recomputes transformation and sizes through svg_init.
void KeloLocalSVG::restoreDefaults() {
  automatic_sizes_ = true;
  show_axes_ = show_symbols_ = show_ids_ = show_ellipses_ = show_observations_ = true;
  fixed_ = {"triangle", "blue"};
  constrained_ = {"circle", "green"};
  free_ = {"circle", "yellow"};
  svg_init();
}

bool KeloLocalSVG::set_symbol(Symbol& symbol, const std::string& shape, const std::string& fill) {
  // A rejected shape or fill leaves the symbol unchanged and returns false.
  if ((shape != "triangle" && shape != "circle") || !is_colour(fill)) return false;
  symbol = {shape, fill};
  return true;
}
bool KeloLocalSVG::setFixedPoints(const std::string& shape, const std::string& fill) {
  return set_symbol(fixed_, shape, fill);
}
bool KeloLocalSVG::setConstrainedPoints(const std::string& shape, const std::string& fill) {
  return set_symbol(constrained_, shape, fill);
}
bool KeloLocalSVG::setFreePoints(const std::string& shape, const std::string& fill) {
  return set_symbol(free_, shape, fill);
}

// The affine matrix used by svg_xy: drawing x = a·x + b·y + e and drawing y = c·x + d·y + f.
void KeloLocalSVG::SvgCoordinates(double& a, double& b, double& c, double& d, double& e,
                                  double& f) const {
  a = a_;
  b = b_;
  c = c_;
  d = d_;
  e = e_;
  f = f_;
}

// A non-positive size falls back to 1e-4.
void KeloLocalSVG::setMinimalSize(double size) const { minimal_size_ = size > 0 ? size : 1e-4; }

// The drawing directions of the network's x and y axes, as unit vectors or zero.
void KeloLocalSVG::sett(double p, double q, double r, double s) const {
  x_direction_ = Point(p, q);
  y_direction_ = Point(r, s);
}

void KeloLocalSVG::set_transformation() const {
  // The y the table holds now: the ellipses, read first, hold the network
  // in the frame of its results.
  const double y_sign = network_->y_sign();
  a_ = x_direction_.x;
  b_ = y_direction_.x * y_sign;
  c_ = x_direction_.y;
  d_ = y_direction_.y * y_sign;
  // Shifts the box minimum to 2u, a 2u margin that draw's width_ + 4u repeats on the far side.
  // Example: min_x = -50 and u = 10 give e = 70, so X = -50 lands at 20.
  e_ = 2 * u_ - min_x_;
  f_ = 2 * u_ - min_y_;
}

KeloLocalSVG::Point KeloLocalSVG::svg_xy(const LocalPoint& point) const {
  return {a_ * point.x() + b_ * point.y() + e_, c_ * point.x() + d_ * point.y() + f_};
}

bool KeloLocalSVG::draws_ellipse(const LocalPoint& point) const {
  return show_ellipses_ && network_->is_adjusted() && !point.fixed_xy();
}

void KeloLocalSVG::svg_ellipse(const PointID& id, double& a, double& b, double& alpha) const {
  network_->std_error_ellipse(id, a, b, alpha);
  // Right-handed angles turn the other way in the drawing's y-down frame, hence the negation.
  if (points_->angle_handedness.right_handed_angles()) alpha = -alpha;
  // The median semi-axis is drawn u long. With a median of 2 and u = 10, a semi-axis of 3 becomes
  // 15.
  const double scale = u_ / median_ * ellipse_scale_;
  a *= scale;
  b *= scale;
  // For vertical x the angle counts from the drawing's Y, a quarter turn from X. The result is
  // wrapped into [0, 2π].
  if (x_vertical(points_->axes_orientation.locos)) alpha += units::pi / 2;
  if (alpha < 0) alpha += units::two_pi;
  if (alpha > units::two_pi) alpha -= units::two_pi;
}

void KeloLocalSVG::svg_init() const {
  static const struct {
    CS::CS axes;
    double p, q, r, s;
  } directions[] = {{CS::EN, 1, 0, 0, -1}, {CS::NW, 0, -1, -1, 0}, {CS::SE, 0, 1, 1, 0},
                    {CS::WS, -1, 0, 0, 1}, {CS::NE, 0, -1, 1, 0},  {CS::SW, 0, 1, -1, 0},
                    {CS::ES, 1, 0, 0, 1},  {CS::WN, -1, 0, 0, -1}};
  // An axes value not in the table leaves both directions zero, collapsing every point onto one
  // spot.
  sett(0, 0, 0, 0);
  for (const auto& d : directions)
    if (d.axes == points_->axes_orientation.locos) sett(d.p, d.q, d.r, d.s);
  min_x_ = width_ = min_y_ = height_ = u_ = 0;
  svg_median_semi_axis();
  // The ellipse scale is reset only in automatic mode; otherwise a value set earlier is kept.
  if (automatic_sizes_) ellipse_scale_ = 1;
  svg_extent();
  // Runs after the extent because e_ and f_ need the final u_ and minima.
  set_transformation();

  if (automatic_sizes_) {
    setMinimalSize(1e-4);
    font_size_ = std::max(0.4 * u_, minimal_size_);
    symbol_size_ = font_size_;
    stroke_width_ = std::max(0.01 * u_, minimal_size_);
  }
  // Must follow the size step: the room for names depends on font_size_ and the final
  // transformation.
  if (show_ids_) svg_room_for_ids();
}

// The median semi-axis: the typical ellipse is drawn one unit u large.
void KeloLocalSVG::svg_median_semi_axis() const {
  std::vector<double> semi_axes;
  for (const auto& [id, p] : *points_) {
    if (!p.active_xy() || !p.test_xy() || !draws_ellipse(p)) continue;
    double a = 0, b = 0, alpha = 0;
    network_->std_error_ellipse(id, a, b, alpha);
    semi_axes.push_back(a);
    semi_axes.push_back(b);
  }
  median_ = 1;
  // Example: semi-axes {1, 2, 3, 4} give (2 + 3)/2 = 2.5. With no ellipses, or a median that is
  // not positive, median_ stays 1.
  if (!semi_axes.empty()) {
    std::sort(semi_axes.begin(), semi_axes.end());
    const std::size_t n = semi_axes.size();
    const double median =
        n % 2 == 1 ? semi_axes[n / 2] : (semi_axes[n / 2 - 1] + semi_axes[n / 2]) / 2;
    if (median > 0) median_ = median;
  }
}

// The box of the points and their ellipses, in drawing coordinates before
// the shift to the margins, and the unit u. The first pass sizes u from the
// points alone (100 when they all stand in one place), the second adds
// every ellipse, the first point's too, drawn at that u.
void KeloLocalSVG::svg_extent() const {
  bool first = true;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  for (int pass = 1; pass <= 2; ++pass) {
    for (const auto& [id, p] : *points_) {
      if (!p.active_xy() || !p.test_xy()) continue;
      // svg_init calls this before its own set_transformation, so this call is what sets a_…d_
      // from the directions and the y sign.
      set_transformation();
      const double X = a_ * p.x() + b_ * p.y();
      const double Y = c_ * p.x() + d_ * p.y();
      double ex = 0, ey = 0;
      if (pass == 2 && draws_ellipse(p)) {
        double A = 0, B = 0, alpha = 0;
        svg_ellipse(id, A, B, alpha);
        // t1 and t2 are the ellipse parameters at which the rotated ellipse reaches its extreme x
        // and y. At alpha = 0, ex = 1.1·A and ey = 1.1·B, the 1.1 adding a tenth of room.
        const double t1 = std::atan2(-B * std::sin(alpha), A * std::cos(alpha));
        const double t2 = std::atan2(B * std::cos(alpha), A * std::sin(alpha));
        ex =
            1.1 * std::abs(A * std::cos(t1) * std::cos(alpha) - B * std::sin(t1) * std::sin(alpha));
        ey =
            1.1 * std::abs(B * std::sin(t2) * std::cos(alpha) + A * std::cos(t2) * std::sin(alpha));
      }
      if (first) {
        xmin = xmax = X;
        ymin = ymax = Y;
        first = false;
      }
      xmin = std::min(xmin, X - ex);
      xmax = std::max(xmax, X + ex);
      ymin = std::min(ymin, Y - ey);
      ymax = std::max(ymax, Y + ey);
    }
    width_ = std::abs(xmax - xmin);
    height_ = std::abs(ymax - ymin);
    // u is 5% of the mean side: a 200 by 100 box gives u = 7.5.
    u_ = 0.05 * (width_ + height_) / 2;
    if (u_ == 0) u_ = 100;
  }
  min_x_ = xmin;
  min_y_ = ymin;
}

// The identifiers stand right of and below their points: the drawing
// grows to hold them whole, at the unit of the points and ellipses.
void KeloLocalSVG::svg_room_for_ids() const {
  const double g = 0.4 * font_size_;
  for (const auto& [id, p] : *points_) {
    if (!p.active_xy() || !p.test_xy()) continue;
    const Point at = svg_xy(p);
    // at already includes the 2u shift, and the drawing adds 4u. The name starts 2g to the right
    // and must end inside: at.x = 90, g = 4, font 10, "P1" (1.6 em), u = 10 need width_ ≥ 74, a
    // total of 114.
    width_ = std::max(width_, at.x + 2 * g + text_width_em(id.str()) * font_size_ - 4 * u_);
    height_ = std::max(height_, at.y + 2 * g + 0.3 * font_size_ - 4 * u_);
  }
}

std::ostream& KeloLocalSVG::draw(std::ostream& stream) const {
  StreamText out(stream);
  // out_ points at this local stream only while draw runs. The drawing helpers may be called only
  // from here.
  out_ = &out;
  // Rerun on every draw, so setters and flags changed since construction take effect.
  svg_init();
  out << "<?xml version='1.0' encoding='utf-8' standalone='no'?>\n"
      << "<!DOCTYPE svg PUBLIC '" << SVG11_PUBLIC_ID << "'\n"
      << "  '" << SVG11_SYSTEM_ID << "'>\n"
      << "<svg version='1.1'  width='" << width_ + 4 * u_ << "' height='" << height_ + 4 * u_
      << "' xmlns='" << XMLNS_SVG << "' xmlns:xlink='" << XMLNS_XLINK << "' >\n";
  svg_axes_xy();
  svg_observations();
  svg_points();
  out << "</svg>\n";
  out_ = nullptr;
  out.flush();
  return stream;
}

std::string KeloLocalSVG::string() const {
  std::ostringstream out;
  draw(out);
  return out.str();
}

void KeloLocalSVG::svg_axes_xy() const {
  const CS::CS axes = points_->axes_orientation.locos;
  const int value = static_cast<int>(axes);
  // Only the eight known systems get axes; any other value or a hidden-axes flag writes nothing.
  if (!show_axes_ || value < 0 || value > 7) return;
  StreamText& out = *out_;
  const double u = u_, W = width_, H = height_;
  Point O;
  switch (axes) {
    case CS::EN:
    case CS::NE:
      // The origin sits at the corner opposite the axis directions. For EN, x points right and y
      // up, so it stands bottom left.
      O = Point(u, H + 3 * u);
      break;
    case CS::NW:
    case CS::WN:
      O = Point(W + 3 * u, H + 3 * u);
      break;
    case CS::SE:
    case CS::ES:
      O = Point(u, u);
      break;
    case CS::WS:
    case CS::SW:
      O = Point(W + 3 * u, u);
      break;
  }
  const Point P = x_direction_, Q = y_direction_;
  // Axes 4u long, shorter where the drawing is smaller (no points, one
  // point, a levelling network): they stay inside it with their labels.
  const auto length = [&](const Point& direction) {
    // A horizontal axis is capped by W + 2u, a vertical one by H + 2u. With one point (W = 0) the
    // horizontal axis is 2u long.
    return std::min(4 * u, (direction.x != 0 ? W : H) + 2 * u);
  };
  const Point A = O + P * length(P), B = O + Q * length(Q);
  const Point LX = A + P * (0.4 * u), LY = B + Q * (0.4 * u);
  const char* s1 = "dominant-baseline: central;";
  const char* s2 = "text-anchor: middle;";
  // For a vertical x axis the anchoring styles swap, so each label stays centred across its own
  // axis.
  if (P.x == 0) std::swap(s1, s2);
  out << "<g style='stroke:black;stroke-width:" << stroke_width_ << ";'>\n"
      << "<polyline points='" << A << O << B << "' style='fill:none;' />\n"
      << "<polyline points='" << (A - P * (0.45 * u) + Q * (0.09 * u)) << A
      << (A - P * (0.45 * u) - Q * (0.09 * u)) << "' style='fill:none;' />\n"
      << "<polyline points='" << (B - Q * (0.45 * u) + P * (0.09 * u)) << B
      << (B - Q * (0.45 * u) - P * (0.09 * u)) << "' style='fill:none;' />\n"
      << "</g>\n"
      << "<text font-family='sans-serif' "
      << "font-size='" << font_size_ << "' "
      << "x='" << LX.x << "' y='" << LX.y << "' "
      << "style='" << s1 << "'>X</text>\n"
      << "<text font-family='sans-serif' "
      << "x='" << LY.x << "' y='" << LY.y << "' "
      << "font-size='" << font_size_ << "' "
      << "style='" << s2 << "'> Y</text>\n";
}

void KeloLocalSVG::svg_observations() const {
  if (!show_observations_) return;
  std::set<std::pair<PointID, PointID>> pairs;
  auto add = [&](const PointID& a, const PointID& b) {
    // Storing each pair in sorted order makes a–b and b–a draw one line.
    pairs.insert(b < a ? std::make_pair(b, a) : std::make_pair(a, b));
  };
  for (const Observation* obs : *observations_) {
    if (obs->active()) add(obs->from(), obs->to());
    // An angle also adds its from–fs pair.
    if (const auto* angle = dynamic_cast<const Angle*>(obs)) add(angle->from(), angle->fs());
  }
  for (const auto& [first, second] : pairs) {
    const auto p1 = points_->find(first), p2 = points_->find(second);
    // Pairs whose points are missing from the table or fail test_xy are skipped.
    if (p1 == points_->end() || p2 == points_->end()) continue;
    if (!p1->second.test_xy() || !p2->second.test_xy()) continue;
    const Point a = svg_xy(p1->second), b = svg_xy(p2->second);
    *out_ << "<line x1='" << a.x << "' y1='" << a.y << "' x2='" << b.x << "' y2='" << b.y << "' "
          << "style='stroke:black;stroke-width:" << stroke_width_ << ";' />\n";
  }
}

void KeloLocalSVG::svg_points() const {
  for (const auto& [id, p] : *points_)
    if (p.active_xy() && p.test_xy()) svg_draw_point(id, p);
}

void KeloLocalSVG::svg_draw_point(const PointID& id, const LocalPoint& point) const {
  StreamText& out = *out_;
  const Point at = svg_xy(point);
  const double g = 0.4 * font_size_;
  if (show_symbols_) {
    // Fixed takes precedence over constrained, which takes precedence over free.
    const Symbol& symbol = point.fixed_xy()         ? fixed_
                           : point.constrained_xy() ? constrained_
                                                    : free_;
    svg_point_shape(at, symbol.shape, symbol.fill);
  }
  if (show_ids_)
    out << "<text font-family='sans-serif' "
        << "transform='translate(" << 2 * g << " " << 2 * g << ")' "
        << "font-size='" << font_size_ << "' "
        << "x='" << at.x << "' y='" << at.y << "' "
        << ">" << xml_escape_content(id.str()) << "</text>\n";
  if (draws_ellipse(point)) {
    double A = 0, B = 0, alpha = 0;
    svg_ellipse(id, A, B, alpha);
    out << "<ellipse  "
        << "rx='" << A << "' ry='" << B << "' "
        << "transform='translate(" << at.x << " " << at.y << ") "
        << "rotate(" << alpha * units::deg_per_rad << ")' "
        << "style='stroke:grey;stroke-width:" << stroke_width_ << ";fill:none;' />\n";
  }
}

void KeloLocalSVG::svg_point_shape(const Point& at, const std::string& shape,
                                   const std::string& fill) const {
  StreamText& out = *out_;
  const double S = 1.2 * symbol_size_;
  if (shape == "triangle") {
    // The vertices 0.28868 and 0.57735 (√3/6 and √3/3) centre an equilateral triangle of side S on
    // its centroid. Repeating the first vertex closes the outline.
    out << "<polyline points='" << at + Point(-0.5, 0.28868) * S << at + Point(0.5, 0.28868) * S
        << at + Point(0, -0.57735) * S << at + Point(-0.5, 0.28868) * S << "' ";
  } else {
    // Only the two shapes can be set; anything else is drawn as a circle.
    out << "<circle cx='" << at.x << "' cy='" << at.y << "' "
        << "r='" << 0.5 * symbol_size_ << "' ";
  }
  out << " style='"
      << "stroke:black;fill:" << (is_colour(fill) ? fill : "yellow")
      << ";stroke-width:" << stroke_width_ << ";'/>\n";
}

}  // namespace local
}  // namespace ZEF_kelo

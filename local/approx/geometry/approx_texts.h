#pragma once

// The fixed English texts of the plane geometry of the approximate
// coordinates, carried by local::g2d_exc after the internal-error text.
// Callers and tests compare against these constants.

namespace ZEF_kelo {
namespace local {
namespace approx_text {

inline constexpr const char* distance_distance_type = "Distance_distance: wrong observation type";
inline constexpr const char* direction_direction_type =
    "Direction_direction: wrong observation type";
inline constexpr const char* direction_distance_type = "Direction_distance: wrong observation type";
inline constexpr const char* direction_angle_type = "Direction_angle: wrong observation type";
inline constexpr const char* distance_angle_type = "Distance_angle: wrong observation type";
inline constexpr const char* angle_angle_type = "Angle_angle: wrong observation type";

inline constexpr const char* geometry_not_done = "CoordinateGeometry2D: calculation not done";
inline constexpr const char* geometry_no_solution = "CoordinateGeometry2D: no solution";
inline constexpr const char* geometry_two_solutions = "CoordinateGeometry2D: two solutions";
inline constexpr const char* circle_not_done = "Circle: computation not done";
inline constexpr const char* circle_two_solutions = "Circle: two solutions";

inline constexpr const char* select_not_done = "Select_solution_g2d: calculation not done";
inline constexpr const char* select_ambiguous = "Select_solution_g2d: ambiguous solution";

inline constexpr const char* statistics_not_done = "Statistics_g2d: calculation not done";
inline constexpr const char* statistics_empty = "Statistics_g2d: empty list";

inline constexpr const char* transformation_not_done = "Transformation_g2d: calculation not done";
inline constexpr const char* transformation_too_few =
    "Transformation_g2d: not enough of identical points";
// Followed by the identifier of the point.
inline constexpr const char* similarity_identical_missing =
    "SimilarityTr2D: identical point doesn't exist in target coordinate system - ";
inline constexpr const char* similarity_computed_missing =
    "SimilarityTr2D: point from the list of computed points is missing in local coordinate system";
// No pair of given points with coordinates in both systems at distinct
// places: no scale and rotation can be found from them.
inline constexpr const char* similarity_no_identical_pair =
    "SimilarityTr2D: no two identical points with distinct coordinates in both coordinate "
    "systems";

inline constexpr const char* approx_point_not_done = "ApproxPoint: computation not done";
inline constexpr const char* approx_point_no_solution = "ApproxPoint: no solution";
inline constexpr const char* approx_point_missing_direction =
    "ApproxPoint::makeAngle : missing direction";

inline constexpr const char* all_is_solved_not_done =
    "ApproximateCoordinates::all_is_solved - nothing to do";
inline constexpr const char* solved_not_done =
    "ApproximateCoordinates::solved - calculation not done";

// Why a region that an insertion computed in a local system of its own was
// not carried into the network, as the host is told: "region of N points
// refused: " + reason + "; left without coordinates: " + the points.
inline constexpr const char* region_refused = "region of %zu points refused: ";
inline constexpr const char* region_of_one = "region of %zu point refused: ";
inline constexpr const char* region_left_without = "; left without coordinates: ";
inline constexpr const char* region_no_transformation =
    "no similarity transformation carries it onto the known points";
// Fewer than two points that the network knows, at distinct places, take
// part in the region's local system: nothing fixes its scale and turn.
inline constexpr const char* region_too_few_known =
    "its local system shares fewer than two known points with the network";
// Of points left without coordinates that no check refused: nothing placed
// them.
inline constexpr const char* points_too_few_observations =
    "fewer than two distances, directions or angles involve it";
inline constexpr const char* points_too_few_known =
    "its observations reach fewer than two points with coordinates";
inline constexpr const char* points_not_reached =
    "no intersection or insertion from the points with coordinates reaches it";
inline constexpr const char* region_not_settled = "its adjustment does not settle";
inline constexpr const char* region_unchecked =
    "no observation beyond those that fix it could contradict it";
inline constexpr const char* region_not_placed =
    "its observations place none of its points even in a system of their own";
// Two arrangements of a region that both fit its observations, with the
// sums of their squared misfits (each in its standard deviations), the
// smaller first: to three decimals, or to as many more as tell two sums
// apart that differ beyond rounding (PositionChoice::sums_text).
inline constexpr const char* two_positions_fit = "two positions fit: sums of squares %s and %s";
// Two arrangements, the better of which its observations contradict far
// beyond what their redundancy leads one to expect: nothing fits, and the
// region is not placed.
inline constexpr const char* no_position_fits =
    "neither position fits: sums of squares %s and %s (redundancy %d)";
// Put before the reason of a choice whose arrangements the search cut
// short (a chain of two-position points longer than it follows): what the
// reason says holds of the part followed only, and the observations beyond
// it may well decide.
inline constexpr const char* arrangements_cut_short =
    "its arrangements are too many to follow each to its end, and as far as they were "
    "followed, ";
// Two arrangements of which one cannot be fitted to the observations.
inline constexpr const char* other_position_not_settled =
    "it has two positions, and the fit of one does not settle";
// Followed by the observation as the network names it and then by
// region_contradicted_by with its misfit and tolerance.
inline constexpr const char* region_contradicted = "it contradicts ";
inline constexpr const char* region_contradicted_by = " by %.3f m (tolerance %.3f m)";

}  // namespace approx_text
}  // namespace local
}  // namespace ZEF_kelo

#pragma once

// Messages of the results document reader. Stored documents and the scripts
// of users match on these texts, so the code and the tests take them from
// here and nowhere else.
namespace ZEF_kelo {
namespace ResultsText {

inline constexpr const char* unknown_tag = "unknown tag";
// Followed by the element name and ">".
inline constexpr const char* illegal_context = "illegal context or unknown tag <";
inline constexpr const char* unknown_attribute = "unknown attribute";
// Followed by the value in double quotation marks.
inline constexpr const char* bad_namespace = "bad namespace xmlns=";
inline constexpr const char* bad_error_attribute = "bad attribute in <error>";
inline constexpr const char* missing_category = "Attribute 'category' is not defined in <error>";
inline constexpr const char* bad_data = "Bad Data";
inline constexpr const char* integer_syntax = "integer syntax error";
inline constexpr const char* float_syntax = "float syntax error";
inline constexpr const char* bad_used = "bad value, can be apriori/aposteriori";
inline constexpr const char* point_xy = "point must have both x and y";
inline constexpr const char* point_XY = "point must have both X and Y";
inline constexpr const char* missing_orientation = "missing tag <approx> or <adj>";
inline constexpr const char* bad_cov_count = "bad number of elements in covariance matrix";
inline constexpr const char* observation_incomplete = "observation attribute(s) missing";

// The XHTML report reader: followed by the label in double quotation marks
// and " in ".
inline constexpr const char* unknown_observation_type = "UNKNOWN OBSERVATION TYPE ";

// A band that no covariance matrix can hold; without these checks a hostile
// document could make the reader write outside the matrix or ask for an
// allocation beyond any memory.
inline constexpr const char* bad_cov_dim = "bad dimension of covariance matrix";
inline constexpr const char* bad_cov_band = "bad band width of covariance matrix";
inline constexpr const char* cov_too_large = "covariance matrix too large";

}  // namespace ResultsText
}  // namespace ZEF_kelo

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "g3/error_texts.h"
#include "g3/g3_cluster.h"
#include "g3/model.h"
#include "g3/obs_cluster.h"
#include "g3/observation.h"

namespace ZEF_kelo {
namespace {

// One object of each kind, in the order of the kind list.
template <class... Kinds>
struct MakeAll {
  static std::vector<std::unique_ptr<g3::Observation>> make() {
    std::vector<std::unique_ptr<g3::Observation>> all;
    (all.push_back(std::make_unique<Kinds>()), ...);
    return all;
  }
};

// Records, for every observation it meets, whether the visit for its own
// kind was the one called, and the observation's dimension.
class RecordKinds : public g3::WithObservationKinds<ForwardingVisitor, RecordKinds> {
 public:
  template <class T>
  void visit_kind(T* obs) {
    own_kind.push_back(typeid(*obs) == typeid(T));
    dims.push_back(obs->dimension());
  }
  std::vector<bool> own_kind;
  std::vector<int> dims;
};

// Handles only the kinds that carry positions and heights.
class PositionsOnly : public ForwardingVisitor<PositionsOnly, g3::Height, g3::Vector, g3::XYZ> {
 public:
  template <class T>
  void visit_kind(T*) {
    ++count;
  }
  int count = 0;
};

TEST(G3Observation, EachKindReachesItsOwnVisitWithItsDimension) {
  const auto all = g3::WithObservationKinds<MakeAll>::make();
  // Angle, Azimuth, Distance, Height, HeightDiff, Vector, XYZ, ZenithAngle:
  // vectors and coordinates have three components, the rest one.
  const std::vector<int> dims{1, 1, 1, 1, 1, 3, 3, 1};
  RecordKinds all_kinds;
  PositionsOnly positions;
  for (const auto& obs : all) {
    obs->accept(&all_kinds);
    obs->accept(&positions);
    obs->accept(nullptr);
  }
  EXPECT_EQ(all_kinds.dims, dims);
  EXPECT_EQ(all_kinds.own_kind, std::vector<bool>(8, true));
  EXPECT_EQ(positions.count, 3);
}

class TestCluster : public g3::g3Cluster {
 public:
  using g3Cluster::g3Cluster;
  void write_xml(std::ostream&) const override {}
};

TEST(G3Cluster, CountsComponentsAndRefusesToClone) {
  g3::Model model;
  auto c = std::make_unique<TestCluster>(&model.obs);
  c->observation_list.push_back(std::make_unique<g3::Distance>());
  c->observation_list.push_back(std::make_unique<g3::Vector>());
  c->observation_list.push_back(std::make_unique<g3::XYZ>());
  c->observation_list[2]->set_active(false);
  c->covariance_matrix.reset(7, 0);
  c->covariance_matrix.set_all(4);
  c->update();
  // Distance 1 + vector 3; the inactive coordinates still hold rows 5..7.
  EXPECT_EQ(c->activeObs(), 2);
  EXPECT_EQ(c->activeDim(), 4);
  EXPECT_EQ(c->activeNonz(), 4);
  EXPECT_EQ(c->activeCov().dim(), 4);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(c->observation_list[k]->ptr_cluster(), c.get());
    EXPECT_EQ(c->observation_list[k]->index(), k);
  }

  try {
    c->clone(&model.obs);
    ADD_FAILURE() << "clone succeeded";
  } catch (const Exception::string& e) {
    EXPECT_STREQ(e.what(), g3::error_text::cluster_clone);
  }

  model.obs.clusters.push_back(std::move(c));  // the model deletes it
  int visited = 0;
  for (g3::Observation* obs : model.obs) visited += obs->dimension();
  EXPECT_EQ(visited, 7);
}

TEST(G3Cluster, StandardDeviationsAreReadAtTheComponentsOfTheObservation) {
  g3::Model model;
  auto c = std::make_unique<g3::ObsCluster>(&model.obs);
  // A vector (rows 1..3), a distance (row 4), coordinates (rows 5..7) and a
  // height (row 8): the list positions 1, 2, 3 name other rows.
  c->observation_list.push_back(std::make_unique<g3::Vector>());
  c->observation_list.push_back(std::make_unique<g3::Distance>());
  c->observation_list.push_back(std::make_unique<g3::XYZ>());
  c->observation_list.push_back(std::make_unique<g3::Height>());
  c->covariance_matrix.reset(8, 0);
  for (int i = 1; i <= 8; ++i) c->covariance_matrix(i, i) = i * i;  // sd of row i is i
  c->update();
  struct Case {
    std::size_t obs;
    int first;
    double sd_last;
  };
  const Case cases[] = {{0, 0, 3}, {1, 3, 4}, {2, 4, 7}, {3, 7, 8}};
  for (const Case& k : cases) {
    const g3::Observation& o = *c->observation_list[k.obs];
    EXPECT_EQ(o.first_component(), k.first);
    EXPECT_EQ(o.stdDev(0), k.first + 1.0);
    EXPECT_EQ(o.stdDev(o.dimension() - 1), k.sd_last);
    EXPECT_THROW(o.stdDev(o.dimension()), Exception::matvec);
  }
  g3::Distance loose;
  EXPECT_THROW(loose.first_component(), Exception::string);
  model.obs.clusters.push_back(std::move(c));
}

}  // namespace
}  // namespace ZEF_kelo

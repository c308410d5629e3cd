/*
 * Checks the local observation clusters: a stand point's orientation state, the whitespace rule of
 * a coordinates tag, cloning of each cluster kind, deep copy of observation data, and visitor
 * dispatch over every observation kind. Clusters are built with an owner, given observations and a
 * covariance matrix, then update() is called before they are cloned, copied or visited. Clones and
 * copies are then inspected for which state comes along: observations and covariances do in a
 * copy, while station, orientation, orientation index and tag start empty.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "local/all_observations_visitor.h"
#include "local/clusters.h"
#include "local/kelo_language.h"
#include "local/observation_kinds.h"
#include "numerics/model/observation_data.h"
#include "tests/expect_throw.h"

using namespace ZEF_kelo;
using local::Observation;

namespace {

using Data = ObservationData<Observation>;
using ClusterBase = Cluster<Observation>;

// orientation() with no orientation known must throw Exception::string whose text is "bad data";
// the last argument only describes the case.
void expect_bad_data(const local::StandPoint& stand_point) {
  expect_throw<Exception::string>([&] { stand_point.orientation(); }, "bad data",
                                  "an orientation where none is known");
}

TEST(LocalClusters, OrientationLifecycleOfAStandPoint) {
  // The catalogue holds only its internal-error text until a language is chosen, so English is set
  // before any message text is compared.
  local::set_kelo_language(local::en);
  // A null owner: the stand point belongs to no observation data.
  local::StandPoint stand_point(nullptr);
  EXPECT_EQ(stand_point.station, local::PointID());
  EXPECT_EQ(stand_point.index_orientation(), 0);

  // The steps act on one stand point in turn, so each step's expected state follows from all the
  // steps before it.
  const struct {
    const char* step;
    std::function<void(local::StandPoint&)> act;
    bool known;
    double orientation_rad;
  } steps[] = {
      {"new", [](local::StandPoint&) {}, false, 0},
      {"set 1.5", [](local::StandPoint& s) { s.set_orientation(1.5); }, true, 1.5},
      {"deleted", [](local::StandPoint& s) { s.delete_orientation(); }, false, 0},
      // Stored as given: the orientation is not brought onto the circle.
      {"set -0.25", [](local::StandPoint& s) { s.set_orientation(-0.25); }, true, -0.25},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    step.act(stand_point);
    EXPECT_EQ(stand_point.test_orientation(), step.known);
    if (step.known) {
      EXPECT_EQ(stand_point.orientation(), step.orientation_rad);
    } else {
      expect_bad_data(stand_point);
    }
  }

  // The orientation index is stored and read back on its own, apart from whether an orientation is
  // known.
  stand_point.index_orientation(7);
  EXPECT_EQ(stand_point.index_orientation(), 7);
}

TEST(LocalClusters, CoordinatesTagIsSimplified) {
  local::Coordinates coordinates(nullptr);
  EXPECT_EQ(coordinates.get_extern(), "");
  // Leading and trailing blanks are dropped and each inner run of spaces and tabs becomes one
  // space.
  coordinates.set_extern("  a \t  b ");
  EXPECT_EQ(coordinates.get_extern(), "a b");
}

// A stand point at S1 with a known orientation and five directions, each a
// tenth of a turn further.
std::unique_ptr<local::StandPoint> filled_stand_point(const Data* owner) {
  auto stand_point = std::make_unique<local::StandPoint>(owner);
  stand_point->station = "S1";
  stand_point->set_orientation(0.3);
  stand_point->index_orientation(2);
  for (int i = 0; i < 5; ++i)
    stand_point->observation_list.push_back(
        std::make_unique<local::Direction>("S1", std::to_string(i + 1), 0.6 * i));
  // Dimension 5 with band 0: only the diagonal is stored.
  stand_point->covariance_matrix.reset(5, 0);
  // A variance of 100 gives the standard deviation of 10 checked on each copied direction below.
  for (int i = 1; i <= 5; ++i) stand_point->covariance_matrix(i, i) = 100;  // (10 cc)^2
  stand_point->update();
  return stand_point;
}

template <class T>
std::unique_ptr<ClusterBase> filled(const Data* owner) {
  auto cluster = std::make_unique<T>(owner);
  cluster->observation_list.push_back(std::make_unique<local::H_Diff>("A", "B", 1.0, 0.0));
  cluster->covariance_matrix.reset(1, 0);
  // Variance 4 for the single height difference.
  cluster->covariance_matrix(1, 1) = 4;
  cluster->update();
  return cluster;
}

TEST(LocalClusters, CloneGivesAnEmptyClusterOfTheSameKind) {
  const Data owner;
  const Data new_owner;
  const struct {
    const char* kind;
    std::function<std::unique_ptr<ClusterBase>()> make;
  } cases[] = {
      {"stand point", [&] { return filled_stand_point(&owner); }},
      {"coordinates",
       [&] {
         auto c = filled<local::Coordinates>(&owner);
         static_cast<local::Coordinates&>(*c).set_extern("tag");
         return c;
       }},
      {"height differences", [&] { return filled<local::HeightDifferences>(&owner); }},
      {"vectors", [&] { return filled<local::Vectors>(&owner); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::unique_ptr<ClusterBase> original = c.make();
    // A second owner, so the test can tell that the clone takes the owner passed in and not the
    // original's.
    const std::unique_ptr<ClusterBase> copy = original->clone(&new_owner);
    // Bound through base references so that typeid reports the dynamic type of each polymorphic
    // cluster rather than of the pointer.
    const ClusterBase& o = *original;
    const ClusterBase& k = *copy;
    EXPECT_EQ(typeid(k), typeid(o));
    EXPECT_EQ(copy->owner(), &new_owner);
    EXPECT_TRUE(copy->observation_list.empty());
    EXPECT_EQ(copy->covariance_matrix.dim(), 0);
    EXPECT_EQ(copy->activeObs(), 0);
    // Kind-specific state must also start out empty in the clone.
    if (auto* stand_point = dynamic_cast<const local::StandPoint*>(copy.get())) {
      EXPECT_EQ(stand_point->station, local::PointID());
      EXPECT_FALSE(stand_point->test_orientation());
      EXPECT_EQ(stand_point->index_orientation(), 0);
    }
    if (auto* coordinates = dynamic_cast<const local::Coordinates*>(copy.get())) {
      EXPECT_EQ(coordinates->get_extern(), "");
    }
  }
}

// Copying observation data copies observations and covariances, but each
// cluster starts from its clone: the station and orientation stay behind.
TEST(LocalClusters, DeepCopyKeepsObservationsNotStation) {
  Data data;
  data.clusters.push_back(filled_stand_point(&data));
  // The copy constructor clones each cluster and then fills in the observations and covariances.
  const Data copy(data);

  ASSERT_EQ(copy.clusters.size(), 1u);
  const auto& stand_point = dynamic_cast<const local::StandPoint&>(*copy.clusters[0]);
  EXPECT_EQ(stand_point.station, local::PointID());
  EXPECT_FALSE(stand_point.test_orientation());
  ASSERT_EQ(stand_point.observation_list.size(), 5u);
  EXPECT_EQ(stand_point.activeObs(), 5);
  for (int i = 0; i < 5; ++i) {
    const Observation& obs = *stand_point.observation_list[i];
    EXPECT_NE(dynamic_cast<const local::Direction*>(&obs), nullptr);
    // Each copied observation points back at the copied cluster, and its index is its position in
    // that cluster's list.
    EXPECT_EQ(obs.ptr_cluster(), &stand_point);
    EXPECT_EQ(obs.index(), i);
    EXPECT_EQ(obs.value(), 0.6 * i);
    EXPECT_EQ(obs.stdDev(), 10.0);
  }
}

// Records, for each visit, the observation and the kind whose visit ran.
class Recorder : public local::AllObservationsForwarder<Recorder> {
 public:
  // Called with the static kind T of the visit that ran, so typeid(T) records which overload
  // dispatched, not just the object's type.
  template <class T>
  void visit_kind(T* observation) {
    visits.emplace_back(observation, std::type_index(typeid(T)));
  }
  std::vector<std::pair<const Observation*, std::type_index>> visits;
};

// Handles distances only.
class DistanceCounter : public BaseVisitor, public Visitor<local::Distance> {
 public:
  // Only distances have a visit here; an observation of any other kind finds no matching visitor
  // and must be passed over.
  void visit(local::Distance*) override { ++distances; }
  int distances = 0;
};

// Thirteen observations, each of a different kind, in one stand point, in a fixed order that the
// visit records are compared against.
void fill_one_of_each_kind(Data& data) {
  auto cluster = std::make_unique<local::StandPoint>(&data);
  auto& list = cluster->observation_list;
  list.push_back(std::make_unique<local::Distance>("A", "B", 1.0));
  list.push_back(std::make_unique<local::Direction>("A", "B", 1.0));
  list.push_back(std::make_unique<local::Angle>("A", "B", "C", 1.0));
  list.push_back(std::make_unique<local::H_Diff>("A", "B", 1.0, 0.0));
  list.push_back(std::make_unique<local::S_Distance>("A", "B", 1.0));
  list.push_back(std::make_unique<local::Z_Angle>("A", "B", 1.0));
  list.push_back(std::make_unique<local::X>("A", 1.0));
  list.push_back(std::make_unique<local::Y>("A", 1.0));
  list.push_back(std::make_unique<local::Z>("A", 1.0));
  list.push_back(std::make_unique<local::Xdiff>("A", "B", 1.0));
  list.push_back(std::make_unique<local::Ydiff>("A", "B", 1.0));
  list.push_back(std::make_unique<local::Zdiff>("A", "B", 1.0));
  list.push_back(std::make_unique<local::Azimuth>("A", "B", 1.0));
  cluster->update();
  data.clusters.push_back(std::move(cluster));
}

TEST(LocalClusters, EveryKindReachesItsOwnVisit) {
  Data data;
  fill_one_of_each_kind(data);
  Recorder recorder;
  // Iterating the data yields the observations in the order of the cluster's list, which is what
  // lets visits[i] be paired with list[i].
  for (Observation* obs : data) obs->accept(&recorder);

  const auto& list = data.clusters[0]->observation_list;
  ASSERT_EQ(recorder.visits.size(), list.size());
  std::set<std::type_index> kinds;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Observation& obs = *list[i];
    EXPECT_EQ(recorder.visits[i].first, &obs);
    // The recorded kind equals the observation's dynamic type only if the visit for its own kind
    // ran, not a base one.
    EXPECT_EQ(recorder.visits[i].second, std::type_index(typeid(obs)));
    kinds.insert(recorder.visits[i].second);
  }
  // All thirteen kinds were reached, each through a distinct visit.
  EXPECT_EQ(kinds.size(), 13u);
}

TEST(LocalClusters, AVisitorOfSomeKindsPassesOverTheOthers) {
  Data data;
  fill_one_of_each_kind(data);
  DistanceCounter counter;
  for (Observation* obs : data) {
    obs->accept(&counter);
    // Accepting a null visitor must do nothing; the count of 1 shows the other twelve kinds were
    // skipped too.
    obs->accept(nullptr);
  }
  EXPECT_EQ(counter.distances, 1);
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "numerics/model/cluster.h"
#include "numerics/model/observation_data.h"
#include "numerics/model/visitor.h"

namespace ZEF_kelo {
namespace {

// An observation family shaped like the local model's: no generic base, its
// own clone, a dimension chosen per object so that clusters can mix sizes.
class TestObs {
 public:
  TestObs(int dim, int tag) : tag(tag), dim_(dim) {}
  TestObs(const TestObs&) = default;
  virtual ~TestObs() = default;
  virtual TestObs* clone() const = 0;
  virtual void accept(BaseVisitor* visitor) = 0;

  int dimension() const { return dim_; }
  bool active() const { return active_; }
  void set_active(bool active) { active_ = active; }
  const Cluster<TestObs>* ptr_cluster() const { return cluster_; }
  int index() const { return index_; }

  int tag;  // tells the observations apart in the tests

 private:
  friend class Cluster<TestObs>;
  Cluster<TestObs>* cluster_ = nullptr;
  int index_ = 0;
  int dim_;
  bool active_ = true;
};

class Dist : public Accept<Dist, TestObs> {
 public:
  using Accept::Accept;
  Dist* clone() const override { return new Dist(*this); }
};

class Dir : public Accept<Dir, TestObs> {
 public:
  using Accept::Accept;
  Dir* clone() const override { return new Dir(*this); }
};

class TestCluster : public Cluster<TestObs> {
 public:
  using Cluster::Cluster;
  std::unique_ptr<Cluster<TestObs>> clone(const ObservationData<TestObs>* owner) const override {
    return std::make_unique<TestCluster>(owner);
  }
};

// Observations of the dimensions given (tags from first_tag on) and a
// covariance whose element (r, s), r <= s inside the band, is 10 r + s.
std::unique_ptr<TestCluster> make_cluster(const ObservationData<TestObs>* owner,
                                          const std::vector<int>& dims, int cov_dim, int band,
                                          int first_tag = 0) {
  auto c = std::make_unique<TestCluster>(owner);
  for (int d : dims) c->observation_list.push_back(std::make_unique<Dist>(d, first_tag++));
  c->covariance_matrix.reset(cov_dim, band);
  for (int r = 1; r <= cov_dim; ++r)
    for (int s = r; s <= std::min(cov_dim, r + c->covariance_matrix.bandWidth()); ++s)
      c->covariance_matrix(r, s) = 10 * r + s;
  return c;
}

using Matrix = std::vector<std::vector<double>>;

TEST(Cluster, UpdateActiveCovarianceAndScaling) {
  struct Case {
    const char* what;
    std::vector<int> dims;
    std::vector<bool> active;
    int cov_dim, band;
    int scale_row;  // 0: no scaling
    double factor;
    int obs, dim, nonz;  // counts of update
    int active_band;
    Matrix expected;  // activeCov in full
  };
  const Case cases[] = {
      {"only observation inactive", {1}, {false}, 1, 0, 0, 1, 0, 0, 0, 0, {}},
      // Band 5 of a 3 x 3 matrix is its full band 2: 3 * 3 - 2 * 3 / 2 = 6.
      {"band beyond the matrix",
       {1, 1, 1},
       {true, true, true},
       3,
       5,
       0,
       1,
       3,
       3,
       6,
       2,
       {{11, 12, 13}, {12, 22, 23}, {13, 23, 33}}},
      // Row 2 and column 2 times 10, the variance times 100.
      {"scale component 2 by 10",
       {1, 1, 1},
       {true, true, true},
       3,
       1,
       2,
       10,
       3,
       3,
       5,
       1,
       {{11, 120, 0}, {120, 2200, 230}, {0, 230, 33}}},
      // Rows 1 and 3 lie two apart, outside band 1: their covariance is 0.
      {"middle inactive, band 1",
       {1, 1, 1},
       {true, false, true},
       3,
       1,
       0,
       1,
       2,
       2,
       3,
       1,
       {{11, 0}, {0, 33}}},
      // Active rows 1, 2, 4; band min(3, 3 - 1) = 2; 3 * 3 - 3 = 6 stored.
      {"third of four inactive",
       {1, 1, 1, 1},
       {true, true, false, true},
       4,
       3,
       0,
       1,
       3,
       3,
       6,
       2,
       {{11, 12, 14}, {12, 22, 24}, {14, 24, 44}}},
      // Dimensions 3, 1, 3 with the 1 inactive: rows 1, 2, 3, 5, 6, 7;
      // band min(6, 5) = 5, all 21 elements of the upper triangle.
      {"vectors around an inactive scalar",
       {3, 1, 3},
       {true, false, true},
       7,
       6,
       0,
       1,
       2,
       6,
       21,
       5,
       {{11, 12, 13, 15, 16, 17},
        {12, 22, 23, 25, 26, 27},
        {13, 23, 33, 35, 36, 37},
        {15, 25, 35, 55, 56, 57},
        {16, 26, 36, 56, 66, 67},
        {17, 27, 37, 57, 67, 77}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto cluster = make_cluster(nullptr, c.dims, c.cov_dim, c.band);
    for (std::size_t k = 0; k < c.active.size(); ++k)
      cluster->observation_list[k]->set_active(c.active[k]);
    if (c.scale_row != 0) cluster->scaleCov(c.scale_row, c.factor);
    cluster->update();

    EXPECT_EQ(cluster->activeObs(), c.obs);
    EXPECT_EQ(cluster->activeDim(), c.dim);
    EXPECT_EQ(cluster->activeNonz(), c.nonz);
    for (std::size_t k = 0; k < c.dims.size(); ++k) {
      EXPECT_EQ(cluster->observation_list[k]->ptr_cluster(), cluster.get());
      EXPECT_EQ(cluster->observation_list[k]->index(), static_cast<int>(k));
    }

    const CovMat<> active = cluster->activeCov();
    ASSERT_EQ(active.dim(), static_cast<int>(c.expected.size()));
    EXPECT_EQ(active.bandWidth(), c.active_band);
    for (int j = 1; j <= active.dim(); ++j)
      for (int k = 1; k <= active.dim(); ++k)
        EXPECT_EQ(active(j, k),
                  c.expected[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(k - 1)])
            << j << "," << k;
  }
}

TEST(Cluster, StandardDeviationsAndIndicesOutOfRange) {
  auto cluster = make_cluster(nullptr, {1, 1}, 2, 1);
  cluster->covariance_matrix(2, 2) = 6.25;
  EXPECT_DOUBLE_EQ(cluster->stdDev(0), std::sqrt(11.0));
  EXPECT_EQ(cluster->stdDev(1), 2.5);

  const auto code_of = [](auto&& f) {
    try {
      f();
    } catch (const Exception::matvec& e) {
      return e.error();
    }
    return -1;
  };
  EXPECT_EQ(code_of([&] { cluster->stdDev(2); }), Exception::matvec::BadDimension);
  EXPECT_EQ(code_of([&] { cluster->scaleCov(0, 2); }), Exception::matvec::BadDimension);
  EXPECT_EQ(code_of([&] { cluster->scaleCov(3, 2); }), Exception::matvec::BadDimension);
  // A covariance that does not cover every observation is refused, not read
  // beyond its end.
  cluster->observation_list.push_back(std::make_unique<Dist>(1, 9));
  cluster->update();
  EXPECT_EQ(code_of([&] { cluster->activeCov(); }), Exception::matvec::BadDimension);
}

std::vector<int> tags_in_order(const ObservationData<TestObs>& data) {
  std::vector<int> tags;
  for (const TestObs* obs : data) tags.push_back(obs->tag);
  return tags;
}

TEST(ObservationData, WalksAllObservationsOfAllClusters) {
  struct Case {
    std::vector<int> sizes;  // observations per cluster
    std::vector<int> tags;   // tags met, in order (cluster k tags from 10 k)
  };
  const Case cases[] = {
      {{}, {}},
      {{0, 0}, {}},
      {{0, 2, 0, 1}, {10, 11, 30}},
      {{3}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    ObservationData<TestObs> data;
    for (std::size_t k = 0; k < c.sizes.size(); ++k)
      data.clusters.push_back(
          make_cluster(&data, std::vector<int>(static_cast<std::size_t>(c.sizes[k]), 1), c.sizes[k],
                       0, 10 * static_cast<int>(k)));
    EXPECT_EQ(tags_in_order(data), c.tags);

    auto it = data.begin();
    for (std::size_t k = 0; k < c.tags.size(); ++k) EXPECT_EQ((*it++)->tag, c.tags[k]);
    EXPECT_TRUE(it == data.end());
    EXPECT_FALSE(it != data.end());
    ObservationData<TestObs>::const_iterator from_modifiable = data.begin();
    EXPECT_EQ(from_modifiable == data.end(), c.tags.empty());
  }
}

TEST(ObservationData, CopyIsDeepAndSelfCopyDoublesOnce) {
  ObservationData<TestObs> data;
  data.clusters.push_back(make_cluster(&data, {1, 1}, 2, 1, 1));
  data.clusters.push_back(make_cluster(&data, {3}, 3, 2, 5));
  data.clusters[0]->observation_list[1]->set_active(false);

  const ObservationData<TestObs> copy(data);
  ASSERT_EQ(copy.clusters.size(), 2u);
  EXPECT_EQ(tags_in_order(copy), (std::vector<int>{1, 2, 5}));
  for (std::size_t k = 0; k < 2; ++k) {
    const Cluster<TestObs>& c = *copy.clusters[k];
    EXPECT_EQ(c.owner(), &copy);
    EXPECT_NE(c.observation_list[0].get(), data.clusters[k]->observation_list[0].get());
    EXPECT_EQ(c.observation_list[0]->ptr_cluster(), &c);  // updated after the copy
  }
  EXPECT_FALSE(copy.clusters[0]->observation_list[1]->active());
  EXPECT_EQ(copy.clusters[0]->activeObs(), 1);
  EXPECT_EQ(copy.clusters[1]->covariance_matrix(2, 3), 23.0);

  data.deepCopy(data);
  EXPECT_EQ(tags_in_order(data), (std::vector<int>{1, 2, 5, 1, 2, 5}));
}

class DistancesOnly : public BaseVisitor, public Visitor<Dist> {
 public:
  void visit(Dist* d) override { seen.push_back(d->tag); }
  std::vector<int> seen;
};

TEST(Visitor, HandlesOnlyItsOwnKinds) {
  Dist d(1, 1);
  Dir r(1, 2);
  DistancesOnly v;
  for (TestObs* obs : {static_cast<TestObs*>(&d), static_cast<TestObs*>(&r)}) {
    obs->accept(&v);
    obs->accept(nullptr);
  }
  EXPECT_EQ(v.seen, std::vector<int>{1});
}

// All kinds at once: visit_kind is written once and counts per kind.
class CountKinds : public ForwardingVisitor<CountKinds, Dist, Dir> {
 public:
  void visit_kind(Dist*) { ++distances; }
  void visit_kind(Dir*) { ++directions; }
  int distances = 0, directions = 0;
};

// A visitor remembers where its bases for the kinds it met lie: a copy, or
// an object assigned from it, must visit itself, not the original.
TEST(Visitor, ACopyVisitsItselfNotTheOriginal) {
  Dist d(1, 1);
  Dir r(1, 2);
  CountKinds original;
  d.accept(&original);
  r.accept(&original);
  CountKinds copy = original;
  d.accept(&copy);
  r.accept(&copy);
  CountKinds assigned;
  assigned = copy;
  d.accept(&assigned);
  EXPECT_EQ(original.distances + original.directions, 2);
  EXPECT_EQ(copy.distances + copy.directions, 4);
  EXPECT_EQ(assigned.distances, 3);
}

// Visitors of every shape the library builds: the base found for a kind is
// the one the cross-cast finds, also where a derived visitor adds a kind
// that its base does not list, and none for a kind not visited.
class DistancesListed : public VisitorOf<Dist> {
 public:
  void visit(Dist*) override {}
};
class DirectionsAdded : public DistancesListed, public Visitor<Dir> {
 public:
  using DistancesListed::visit;
  void visit(Dir*) override {}
};

TEST(Visitor, FindsTheBaseTheCrossCastFinds) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<BaseVisitor>()> make;
  };
  const Case cases[] = {
      {"bases listed", [] { return std::make_unique<CountKinds>(); }},
      {"one kind listed", [] { return std::make_unique<DistancesListed>(); }},
      {"a kind added to those listed", [] { return std::make_unique<DirectionsAdded>(); }},
      {"no list", [] { return std::make_unique<DistancesOnly>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<BaseVisitor> v = c.make();
    Visitor<Dist>* dist = dynamic_cast<Visitor<Dist>*>(v.get());
    Visitor<Dir>* dir = dynamic_cast<Visitor<Dir>*>(v.get());
    EXPECT_EQ(v->visitor_of<Dir>(), dir);
    EXPECT_EQ(v->visitor_of<Dist>(), dist);
    EXPECT_EQ(v->visitor_of<Dir>(), dir);  // remembered
    EXPECT_NE(dist, nullptr);
  }
}

TEST(Visitor, ForwardingVisitorReachesEachKind) {
  ObservationData<TestObs> data;
  auto c = std::make_unique<TestCluster>(&data);
  c->observation_list.push_back(std::make_unique<Dir>(1, 0));
  c->observation_list.push_back(std::make_unique<Dist>(1, 1));
  c->observation_list.push_back(std::make_unique<Dir>(1, 2));
  data.clusters.push_back(std::move(c));
  CountKinds v;
  for (TestObs* obs : data) obs->accept(&v);
  EXPECT_EQ(v.distances, 1);
  EXPECT_EQ(v.directions, 2);
}

}  // namespace
}  // namespace ZEF_kelo

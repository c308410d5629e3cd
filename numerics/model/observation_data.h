#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

#include "numerics/model/cluster.h"

namespace ZEF_kelo {

// The clusters of a model, in the order they were added, walked as one
// sequence of observations: clusters in order, observations in their
// cluster's order, empty clusters skipped, active and inactive alike.
template <class Obs>
class ObservationData {
  template <bool Const>
  class Iterator;

 public:
  using ClusterType = Cluster<Obs>;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  ObservationData() = default;
  // A deep copy: needs Obs::clone() and a cluster clone() that works.
  ObservationData(const ObservationData& other) { deepCopy(other); }
  ObservationData& operator=(const ObservationData&) = delete;
  ~ObservationData() = default;

  // Appends a copy of each of other's clusters with copies of their
  // observations and covariance; other may be this data itself.
  void deepCopy(const ObservationData& other);

  iterator begin() { return iterator(this); }
  iterator end() { return iterator(this, clusters.size()); }
  const_iterator begin() const { return const_iterator(this); }
  const_iterator end() const { return const_iterator(this, clusters.size()); }

  // Each cluster is created with this data as its owner.
  std::vector<std::unique_ptr<ClusterType>> clusters;

 private:
  template <bool Const>
  class Iterator {
    using Data = std::conditional_t<Const, const ObservationData, ObservationData>;

   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::conditional_t<Const, const Obs*, Obs*>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    Iterator() = default;
    // iterator converts to const_iterator, not the other way round.
    template <bool C = Const, class = std::enable_if_t<C>>
    Iterator(const Iterator<false>& other)
        : data_(other.data_), cluster_(other.cluster_), obs_(other.obs_) {}

    value_type operator*() const { return data_->clusters[cluster_]->observation_list[obs_].get(); }

    Iterator& operator++() {
      if (at_end()) return *this;
      if (++obs_ >= data_->clusters[cluster_]->observation_list.size()) {
        ++cluster_;
        obs_ = 0;
        skip_empty();
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }

    // Positions are compared, as for any two iterators at the end.
    friend bool operator==(const Iterator& a, const Iterator& b) {
      if (a.at_end() || b.at_end()) return a.at_end() && b.at_end();
      return a.cluster_ == b.cluster_ && a.obs_ == b.obs_;
    }
    friend bool operator!=(const Iterator& a, const Iterator& b) { return !(a == b); }

   private:
    friend class ObservationData;
    friend class Iterator<!Const>;

    explicit Iterator(Data* data) : data_(data) { skip_empty(); }
    Iterator(Data* data, std::size_t end_cluster) : data_(data), cluster_(end_cluster) {}

    bool at_end() const { return data_ == nullptr || cluster_ >= data_->clusters.size(); }
    void skip_empty() {
      while (!at_end() && data_->clusters[cluster_]->observation_list.empty()) ++cluster_;
    }

    Data* data_ = nullptr;
    std::size_t cluster_ = 0;
    std::size_t obs_ = 0;
  };
};

template <class Obs>
void ObservationData<Obs>::deepCopy(const ObservationData& other) {
  // Counted first: copying this data into itself must not walk the copies.
  const std::size_t count = other.clusters.size();
  for (std::size_t i = 0; i < count; ++i) {
    const ClusterType& c = *other.clusters[i];
    std::unique_ptr<ClusterType> copy = c.clone(this);
    for (const auto& obs : c.observation_list) {
      std::unique_ptr<Obs> obs_copy(obs->clone());
      copy->observation_list.push_back(std::move(obs_copy));
    }
    copy->covariance_matrix = c.covariance_matrix;
    copy->update();
    clusters.push_back(std::move(copy));
  }
}

}  // namespace ZEF_kelo

#include <list>
#include <utility>

#include "g3/model.h"
#include "numerics/model/visitor.h"

namespace ZEF_kelo {
namespace g3 {

namespace {

// Gives positions and heights to points that have none, from observed
// coordinates, observed heights and vectors from or to a point with a
// position. A vector between two points without positions waits for a later
// pass; passes repeat while they make progress.
class Init : public VisitorOf<Height, Vector, XYZ> {
 public:
  explicit Init(Model* m) : model(m) {}

  void approx_xyz_height() {
    progress = false;
    for (Observation* obs : model->obs) obs->accept(this);
    while (progress && !pending->empty()) {
      current->clear();
      std::swap(current, pending);
      progress = false;
      for (Observation* obs : *current) obs->accept(this);
    }
  }

  void visit(Height* obs) override {
    Point* p = model->get_point(obs->id);
    if (p->has_height()) return;
    p->set_height(obs->obs());
    progress = true;
  }

  void visit(Vector* obs) override {
    Point* from = model->get_point(obs->from);
    Point* to = model->get_point(obs->to);
    if (!from->has_position() && !to->has_position()) {
      pending->push_back(obs);
    } else if (!to->has_position()) {
      to->set_xyz(from->X() + obs->dx(), from->Y() + obs->dy(), from->Z() + obs->dz());
      progress = true;
    } else if (!from->has_position()) {
      from->set_xyz(to->X() - obs->dx(), to->Y() - obs->dy(), to->Z() - obs->dz());
      progress = true;
    }
  }

  void visit(XYZ* obs) override {
    Point* p = model->get_point(obs->id);
    if (p->has_position()) return;
    p->set_xyz(obs->x(), obs->y(), obs->z());
    progress = true;
  }

 private:
  Model* model;
  std::list<Observation*> first, second;  // borrowed observations
  std::list<Observation*>* current = &first;
  std::list<Observation*>* pending = &second;
  bool progress = false;
};

}  // namespace

void Model::update_init() {
  rejected_obs.clear();
  set_aside_obs.clear();
  Init(this).approx_xyz_height();
  next_state_(0);
}

}  // namespace g3
}  // namespace ZEF_kelo

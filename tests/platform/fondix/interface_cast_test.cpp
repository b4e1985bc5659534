/*
 * Holds Fondix::InterfaceCast to the answers of dynamic_cast over a small family of interfaces
 * sharing one virtual base. Objects builds a mixed list of four concrete types, and the test casts
 * each object from the base and, where it has a shape, across from that interface too. Both hits
 * and null results are compared, as pointers.
 */
#include "platform/fondix/interface_cast.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Interfaces over a virtual base, as the libraries' are, and objects that
// join them in different orders and counts.
struct IBase {
  virtual ~IBase() = default;
  virtual int Id() const = 0;
};
// With a virtual base, the distance from IBase to the interface depends on the object's type, and
// static_cast cannot go down from it.
struct IShape : public virtual IBase {
  virtual int Corners() const = 0;
};
struct IText : public virtual IBase {
  virtual int Letters() const = 0;
};
struct IFill : public virtual IBase {
  virtual int Pattern() const = 0;
};

// Supplies Id for the one IBase that an object's interfaces share, so the concrete types need not
// override it.
struct TBaseImp : public virtual IBase {
  explicit TBaseImp(int id) : id_(id) {}
  int Id() const override { return id_; }
  int id_;
};
struct TSquare : public virtual IShape, public TBaseImp {
  TSquare() : TBaseImp(1) {}
  int Corners() const override { return 4; }
};
struct TLabel : public virtual IText, public TBaseImp {
  TLabel() : TBaseImp(2) {}
  int Letters() const override { return 5; }
};
struct THatch : public virtual IFill, public virtual IShape, public TBaseImp {
  THatch() : TBaseImp(3) {}
  int Corners() const override { return 3; }
  int Pattern() const override { return 7; }
};
struct TFramedText : public virtual IText,
                     public virtual IFill,
                     public virtual IShape,
                     public TBaseImp {
  TFramedText() : TBaseImp(4) {}
  int Letters() const override { return 9; }
  int Pattern() const override { return 1; }
  int Corners() const override { return 8; }
};

std::vector<std::unique_ptr<IBase>> Objects() {
  std::vector<std::unique_ptr<IBase>> all;
  // Three rounds bring each type back after the others, giving twelve objects. The order matters:
  // the test takes index 1 to be a THatch.
  for (int round = 0; round < 3; ++round) {
    all.push_back(std::make_unique<TSquare>());
    all.push_back(std::make_unique<THatch>());
    all.push_back(std::make_unique<TLabel>());
    all.push_back(std::make_unique<TFramedText>());
  }
  return all;
}

// Objects of every type, in turn and again, from the base and across from
// another interface: each cast answers what dynamic_cast answers, misses
// included, whatever was cast before.
TEST(InterfaceCast, AnswersAsDynamicCastForEveryTypeAndRepeat) {
  const auto all = Objects();
  // The second pass repeats the same casts on the same objects, when each type has been seen
  // before.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& o : all) {
      IBase* base = o.get();
      EXPECT_EQ(Fondix::InterfaceCast<IShape>(base), dynamic_cast<IShape*>(base));
      EXPECT_EQ(Fondix::InterfaceCast<IText>(base), dynamic_cast<IText*>(base));
      EXPECT_EQ(Fondix::InterfaceCast<IFill>(base), dynamic_cast<IFill*>(base));
      // TLabel has no IShape and is skipped here. For the rest the sideways casts both hit and
      // miss: TSquare has no IFill, THatch does.
      if (IShape* shape = dynamic_cast<IShape*>(base)) {
        EXPECT_EQ(Fondix::InterfaceCast<IFill>(shape), dynamic_cast<IFill*>(shape));
        EXPECT_EQ(Fondix::InterfaceCast<IText>(shape), dynamic_cast<IText*>(shape));
        const IShape* constant = shape;
        EXPECT_EQ(Fondix::InterfaceCast<const IFill>(constant),
                  dynamic_cast<const IFill*>(constant));
      }
    }
  }
  const auto* hatch = Fondix::InterfaceCast<IFill>(all[1].get());
  ASSERT_NE(hatch, nullptr);
  EXPECT_EQ(hatch->Pattern(), 7);
  // A null pointer casts to null, as with dynamic_cast.
  EXPECT_EQ(Fondix::InterfaceCast<IShape>(static_cast<IBase*>(nullptr)), nullptr);
}

}  // namespace

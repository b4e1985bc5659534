/*
 * Sets out the binary contract for the three kinds: two packed vertex layouts pinned by
 * compile-time checks, shared limits, the interface ids, the abstract interfaces and the classes
 * that implement them. A caller names a kind by its id in QueryInterface, then works through
 * methods that return an unsigned code and hand values back through pointers. The implementing
 * classes take their common behaviour from IVelumoVectorImp and declare no fields of their own, so
 * what they change is the record. Each one overrides the stream methods as well, so that its kind
 * data can travel with the common part.
 */
#pragma once
// The vector kinds with data of their own: splines, complex polylines and
// hatches. Each object is a common vector object that also answers its kind
// interface; the kind data lives in the record's kind area.
#include <cstddef>
#include <cstdint>

#include "velumolib/project/vector.h"

namespace VelumoLib {

#pragma pack(push, 1)

// A complex-polyline vertex as callers pass it.
struct VelumoComplexPlineVertex {
  // Packed offsets: 4 bytes here, two 16-byte points and an 8-byte Z put VertexType at 44.
  uint32_t Size;  // 48
  T_POINT2D ImagePt;
  T_POINT2D WorldPt;
  // Sits at offset 36 because of the one-byte packing, so it is not aligned to 8. Copy the value
  // out rather than passing its address on as a plain double pointer.
  double Z;
  uint8_t VertexType;
  // Fills the structure from 45 bytes up to 48; packing would otherwise add nothing after the type
  // byte.
  uint8_t Unused[3];
};

// A vertex of a hatch boundary path as callers pass it.
struct VelumoHatchPathVertex {
  // The head matches the complex-polyline vertex up to offset 44; from there the path fields take
  // 4 + 4 * 2 = 12 bytes, which gives 56.
  uint32_t Size;  // 56
  T_POINT2D ImagePt;
  T_POINT2D WorldPt;
  double Z;
  // The path this vertex belongs to. The vertices are reached by one index with no path argument,
  // so this field is what ties a vertex to its path.
  uint32_t PathIndex;
  uint16_t ElementKind;  // 0 polygonal path, 1 circle path (centre, then a point on it)
  uint16_t Unused1;
  uint16_t ElementFlags;
  uint16_t Unused2;
};

#pragma pack(pop)

static_assert(sizeof(VelumoComplexPlineVertex) == 48 &&
              offsetof(VelumoComplexPlineVertex, VertexType) == 44);
static_assert(sizeof(VelumoHatchPathVertex) == 56 &&
              offsetof(VelumoHatchPathVertex, PathIndex) == 44 &&
              offsetof(VelumoHatchPathVertex, ElementKind) == 48 &&
              offsetof(VelumoHatchPathVertex, ElementFlags) == 52);

// Values for ElementKind. The constants are 32 bits wide and the field 16, so a new kind has to
// stay within 0xFFFF.
inline constexpr uint32_t kHatchPathPolygonal = 0;
inline constexpr uint32_t kHatchPathCircle = 1;
// The highest path number: one more would leave no path count.
inline constexpr uint32_t kHatchMaxPathIndex = 0xFFFFFFFE;
inline constexpr uint32_t kSplineMinDegree = 3;
inline constexpr uint32_t kSplineMaxDegree = 31;
// Leaves 63 units for the name itself; as char16_t the whole buffer takes 128 bytes.
inline constexpr size_t kHatchNameChars = 64;  // terminator included

// The three ids differ in one digit of the first group (2, 3, 4), so an id copied for a new kind
// must be changed there or two kinds would answer the same request.
inline constexpr Fondix::Guid IID_IVelumoVectorSpline{"{6A0F3D52-8B1C-4E27-9D45-03C7B2E8A611}"};
inline constexpr Fondix::Guid IID_IVelumoVectorComplexPline{
    "{6A0F3D53-8B1C-4E27-9D45-03C7B2E8A611}"};
inline constexpr Fondix::Guid IID_IVelumoVectorHatch{"{6A0F3D54-8B1C-4E27-9D45-03C7B2E8A611}"};

// The base is virtual so that a class reaching IVelumoVector by several virtual paths holds one
// such base, not one per path.
class IVelumoVectorSpline : public virtual IVelumoVector {
 public:
  virtual unsigned GetDegree(uint32_t* degree) = 0;
  virtual unsigned SetDegree(uint32_t degree) = 0;
  // The result is a code, not a truth value: `if (IsClosed())` is taken for an open spline.
  // Passing it straight to SetIsClosed would also turn the state round, since that argument is
  // nonzero for closed.
  virtual unsigned IsClosed() = 0;  // 0 closed, 1 open
  virtual unsigned SetIsClosed(int closed) = 0;
};

class IVelumoVectorComplexPline : public virtual IVelumoVector {
 public:
  virtual unsigned IsClosed() = 0;  // 0 closed, 1 open
  virtual unsigned SetIsClosed(int closed) = 0;
  // The Ex calls carry the vertex type along with both points and Z, all in one structure.
  virtual unsigned AddVtxEx(const VelumoComplexPlineVertex* vertex, uint32_t* index) = 0;
  virtual unsigned GetVtxEx(uint32_t index, VelumoComplexPlineVertex* vertex) = 0;
  virtual unsigned SetVtxEx(uint32_t index, const VelumoComplexPlineVertex* vertex) = 0;
  virtual unsigned InsertVtxEx(uint32_t index, const VelumoComplexPlineVertex* vertex) = 0;
};

class IVelumoVectorHatch : public virtual IVelumoVector {
 public:
  virtual unsigned ClearHatch() = 0;
  // Zero means yes here and in IsSolidFill, so test against 0 and do not use the result as a bool.
  virtual unsigned IsAssociative() = 0;  // 0 yes, 1 no
  virtual unsigned SetIsAssociative(int associative) = 0;
  virtual unsigned IsSolidFill() = 0;  // 0 yes, 1 no
  virtual unsigned SetSolidFill() = 0;
  // buffer: at least kHatchNameChars units.
  virtual unsigned GetHatchName(char16_t* buffer, uint32_t* length) = 0;
  virtual unsigned SetHatchName(const char16_t* name) = 0;
  virtual unsigned GetHatchAngle(double* angle) = 0;
  virtual unsigned SetHatchAngle(double angle) = 0;
  virtual unsigned GetHatchScaleFactor(double* factor) = 0;
  virtual unsigned SetHatchScaleFactor(double factor) = 0;
  virtual unsigned GetHatchFillMode(uint32_t* mode) = 0;
  virtual unsigned SetHatchFillMode(uint32_t mode) = 0;
  virtual unsigned ClearPathsAndVertices() = 0;
  virtual unsigned GetPathCount(uint32_t* count) = 0;
  // Takes no path number, so the count runs over the vertices of all paths together.
  virtual unsigned GetPathVertexCount(uint32_t* count) = 0;
  virtual unsigned GetPathVertex(uint32_t index, VelumoHatchPathVertex* vertex) = 0;
  virtual unsigned SetPathVertex(uint32_t index, const VelumoHatchPathVertex* vertex) = 0;
  virtual unsigned AddPathVertex(const VelumoHatchPathVertex* vertex, uint32_t* index) = 0;
  // The boundary vectors are a list of ids with its own count and index, separate from the path
  // vertices above.
  virtual unsigned GetPathVectorCount(uint32_t* count) = 0;
  virtual unsigned GetPathVectorID(uint32_t index, VelumoVectorUniqueID* id) = 0;
  // The middle argument only holds its place in the signature; dropping it would change the call
  // for every caller.
  virtual unsigned AddPathVector(VelumoVectorUniqueID id, int unused, uint32_t* index) = 0;
  virtual unsigned MakeNonAssociative() = 0;
  // Puts the list of boundary ids in place of the present one, the paths
  // as they are: a recorded state given back whole.
  virtual unsigned SetPathVectorIDs(const VelumoVectorUniqueID* ids, uint32_t count) = 0;
};

class IVelumoVectorSplineImp : public IVelumoVectorImp, public virtual IVelumoVectorSpline {
 public:
  using IVelumoVectorImp::IVelumoVectorImp;
  // With several bases the interface pointers can differ in address, so the object must be
  // converted to the requested interface before it is stored through the void pointer.
  int QueryInterface(const Fondix::Guid& iid, void** out) override;

  unsigned GetDegree(uint32_t* degree) override;
  unsigned SetDegree(uint32_t degree) override;
  unsigned IsClosed() override;
  unsigned SetIsClosed(int closed) override;
  // Load and save form a pair: whatever the save writes, the load must read in the same order, so
  // a change to one needs its match in the other.
  unsigned LoadFromBasicStream(Flumex::IFlxBasicIStream* stream, int takeIdentity) override;
  unsigned SaveToBasicStream(Flumex::IFlxBasicOStream* stream, uint32_t format) override;

 private:
  // Const, yet it hands out a pointer to data that can be changed: a const object does not protect
  // the record behind it.
  VectorSplineData* Data() const;
};

class IVelumoVectorComplexPlineImp : public IVelumoVectorImp,
                                     public virtual IVelumoVectorComplexPline {
 public:
  using IVelumoVectorImp::IVelumoVectorImp;
  int QueryInterface(const Fondix::Guid& iid, void** out) override;

  unsigned IsClosed() override;
  unsigned SetIsClosed(int closed) override;
  unsigned AddVtxEx(const VelumoComplexPlineVertex* vertex, uint32_t* index) override;
  unsigned GetVtxEx(uint32_t index, VelumoComplexPlineVertex* vertex) override;
  unsigned SetVtxEx(uint32_t index, const VelumoComplexPlineVertex* vertex) override;
  unsigned InsertVtxEx(uint32_t index, const VelumoComplexPlineVertex* vertex) override;
  unsigned LoadFromBasicStream(Flumex::IFlxBasicIStream* stream, int takeIdentity) override;
  unsigned SaveToBasicStream(Flumex::IFlxBasicOStream* stream, uint32_t format) override;

 private:
  VectorComplexPlineData* Data() const;
  // Stores a caller's vertex with its type into stored vertex i.
  void StoreVertexEx(const VelumoComplexPlineVertex& in, uint32_t i);
};

// Fill settings, path vertices and boundary ids are all reached through Data(), so methods that
// change one group need to leave the others consistent.
class IVelumoVectorHatchImp : public IVelumoVectorImp, public virtual IVelumoVectorHatch {
 public:
  using IVelumoVectorImp::IVelumoVectorImp;
  int QueryInterface(const Fondix::Guid& iid, void** out) override;

  unsigned ClearHatch() override;
  unsigned IsAssociative() override;
  unsigned SetIsAssociative(int associative) override;
  unsigned IsSolidFill() override;
  unsigned SetSolidFill() override;
  unsigned GetHatchName(char16_t* buffer, uint32_t* length) override;
  unsigned SetHatchName(const char16_t* name) override;
  unsigned GetHatchAngle(double* angle) override;
  unsigned SetHatchAngle(double angle) override;
  unsigned GetHatchScaleFactor(double* factor) override;
  unsigned SetHatchScaleFactor(double factor) override;
  unsigned GetHatchFillMode(uint32_t* mode) override;
  unsigned SetHatchFillMode(uint32_t mode) override;
  unsigned ClearPathsAndVertices() override;
  unsigned GetPathCount(uint32_t* count) override;
  unsigned GetPathVertexCount(uint32_t* count) override;
  unsigned GetPathVertex(uint32_t index, VelumoHatchPathVertex* vertex) override;
  unsigned SetPathVertex(uint32_t index, const VelumoHatchPathVertex* vertex) override;
  unsigned AddPathVertex(const VelumoHatchPathVertex* vertex, uint32_t* index) override;
  unsigned GetPathVectorCount(uint32_t* count) override;
  unsigned GetPathVectorID(uint32_t index, VelumoVectorUniqueID* id) override;
  unsigned AddPathVector(VelumoVectorUniqueID id, int unused, uint32_t* index) override;
  unsigned MakeNonAssociative() override;
  unsigned SetPathVectorIDs(const VelumoVectorUniqueID* ids, uint32_t count) override;
  unsigned LoadFromBasicStream(Flumex::IFlxBasicIStream* stream, int takeIdentity) override;
  unsigned SaveToBasicStream(Flumex::IFlxBasicOStream* stream, uint32_t format) override;

 private:
  VectorHatchData* Data() const;
};

}  // namespace VelumoLib

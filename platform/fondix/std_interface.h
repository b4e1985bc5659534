#pragma once
// Reference-counted interfaces with an owner chain that carries the
// modified mark upward.
//
// Interfaces derive virtually from IStdInterface (or IStdDataInterface);
// implementation classes derive virtually from IStdInterfaceImp (or
// IStdDataInterfaceImp), so one object has one count however many
// interfaces it implements. A new object holds one reference, owned by its
// creator; the last Release deletes it.
#include <atomic>
#include <cstdint>

#include "platform/fondix/guid.h"

namespace Fondix {

// Answers of QueryInterface.
inline constexpr int kQIOk = 0;
inline constexpr int kQINoInterface = 21;

inline constexpr Guid IID_IStdInterface{"{00000000-0000-0000-C000-000000000046}"};
inline constexpr Guid IID_IStdDataInterface{"{5A1D3E60-7F2B-4C1E-9A53-0C2F6B0E1D01}"};

class IStdInterface {
 public:
  // 0 and an added reference in *out when the object has the interface,
  // 21 and null otherwise.
  virtual int QueryInterface(const Guid& iid, void** out) = 0;
  virtual unsigned AddRef() = 0;
  virtual unsigned Release() = 0;
  virtual unsigned GetRefCount() const = 0;
  // The most derived interface of the object; callers cast it to reach it.
  virtual IStdInterface* CastToTopInterface() = 0;
  // True when both pointers name the same object.
  virtual bool SameInterface(IStdInterface* other) = 0;

 protected:
  virtual ~IStdInterface() = default;
  // Deletes the object whatever references remain; see StdClassFree.
  virtual void FreeObject() = 0;
  friend void StdClassFree(IStdInterface* object);
};

class IStdDataInterface : public virtual IStdInterface {
 public:
  // 0 when modified, 1 when not, like every yes/no query here.
  virtual int CheckModified() const = 0;
  // Setting 1 also marks the owner, up the chain.
  virtual void SetModified(int flag) = 0;
  virtual IStdDataInterface* GetOwner() const = 0;
  // Null detaches the object from its owner.
  virtual void SetOwner(IStdDataInterface* owner) = 0;
  virtual void ChildHasBeenModified(IStdDataInterface* child) = 0;
  virtual void ReleasingChild(IStdDataInterface* child) = 0;
};

class IStdInterfaceImp : public virtual IStdInterface {
 public:
  int QueryInterface(const Guid& iid, void** out) override;
  unsigned AddRef() override;
  unsigned Release() override;
  unsigned GetRefCount() const override;
  IStdInterface* CastToTopInterface() override { return this; }
  bool SameInterface(IStdInterface* other) override;

 protected:
  IStdInterfaceImp() = default;
  IStdInterfaceImp(const IStdInterfaceImp&) = delete;
  IStdInterfaceImp& operator=(const IStdInterfaceImp&) = delete;
  ~IStdInterfaceImp() override = default;
  void FreeObject() override { delete this; }

 private:
  std::atomic<unsigned> refCount_{1};
};

class IStdDataInterfaceImp : public virtual IStdDataInterface, public virtual IStdInterfaceImp {
 public:
  int QueryInterface(const Guid& iid, void** out) override;
  IStdInterface* CastToTopInterface() override { return static_cast<IStdDataInterface*>(this); }

  int CheckModified() const override { return modified_ ? 0 : 1; }
  void SetModified(int flag) override;
  IStdDataInterface* GetOwner() const override { return owner_; }
  void SetOwner(IStdDataInterface* owner) override { owner_ = owner; }
  // Default: a modified child marks this object modified.
  void ChildHasBeenModified(IStdDataInterface* child) override;
  void ReleasingChild(IStdDataInterface* child) override;

 protected:
  IStdDataInterfaceImp() = default;
  // Tells a still-set owner that this object goes.
  ~IStdDataInterfaceImp() override;

 private:
  IStdDataInterface* owner_ = nullptr;
  int modified_ = 0;
};

// Ends an object whatever references others still hold. Null is ignored.
void StdClassFree(IStdInterface* object);

// Self-sized records: the first u32 is the record's size in bytes.
// Every byte after the size field becomes 0; the size is kept.
void DSStructInit(void* record);
// Copies the content after the size field from src into dst. Neither record
// is read or written past its own size field; the destination keeps its size.
void DSStructCopy(void* dst, const void* src);

}  // namespace Fondix

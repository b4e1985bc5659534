/*
 * Pairs an abstract list interface with an implementation whose list operations ignore their
 * arguments and return constants. GetCount gives a plain number, 0, so a loop bounded by it runs
 * no turns, while the other operations give a result code.
 */
#pragma once
// Named blocks and their references: the places are reserved, but no block
// can be made, so the list stays empty and its operations answer 21.
#include "dravio/model/entity.h"
#include "platform/fondix/std_ref.h"
#include "platform/tabrex/ptr_list.h"

namespace Dravio {

class ICADEntityBlock;

class ICADEntityBlockList : public virtual Fondix::IStdInterface {
 public:
  virtual unsigned GetCount() = 0;
  virtual int GetBlockAt(unsigned index, ICADEntityBlock** out) = 0;
  virtual int GetBlockByID(CADEntityRuntimeID_Dummy* id, ICADEntityBlock** out) = 0;
  virtual int DeleteBlockAt(unsigned index) = 0;
  virtual int DeleteThisBlock(ICADEntityBlock** block) = 0;
  virtual int PurgeUnusedBlocks(unsigned* count) = 0;
  virtual int EnumBlocks(int (*fn)(ICADEntityBlock*, unsigned, void*), void* user) = 0;
};

class ICADEntityBlockListImp : public virtual ICADEntityBlockList,
                               public virtual Fondix::IStdInterfaceImp {
 public:
  explicit ICADEntityBlockListImp(ICADDrawing* drawing);

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityBlockList*>(this); }

  unsigned GetCount() override { return 0; }
  // The out pointer is left unwritten, so a caller has to test the answer before using it.
  int GetBlockAt(unsigned, ICADEntityBlock**) override { return 21; }
  int GetBlockByID(CADEntityRuntimeID_Dummy*, ICADEntityBlock**) override { return 21; }
  int DeleteBlockAt(unsigned) override { return 21; }
  int DeleteThisBlock(ICADEntityBlock**) override { return 21; }
  // The count is not set to 0 here, so it keeps whatever the caller put in it.
  int PurgeUnusedBlocks(unsigned*) override { return 21; }
  // Walking the empty list also answers 21, and fn is not called.
  int EnumBlocks(int (*)(ICADEntityBlock*, unsigned, void*), void*) override { return 21; }

 private:
  ICADDrawing* drawing_;  // not referenced
  Fondix::StdRef<Tabrex::IPtrList> blocks_;
};

}  // namespace Dravio

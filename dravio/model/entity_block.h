#pragma once
// The block and insert kinds: places kept for named groups of entities and
// their references. The standard creator makes neither.
#include "dravio/model/entity_base.h"

namespace Dravio {

class ICADEntityBlock : public virtual ICADEntity {};

class ICADEntityBlockImp : public ICADEntityImp, public virtual ICADEntityBlock {
 public:
  ICADEntityBlockImp(ICADDrawing* drawing, CADEntityData_Block* record)
      : ICADEntityImp(drawing, record) {}

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityBlock*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntityBlock*>(this); }
  unsigned GetPtCount() override { return 0; }
};

class ICADEntityInsert : public virtual Fondix::IStdInterface {};

// Has no record and is never built over one.
class ICADEntityInsertImp : public virtual ICADEntityInsert,
                            public virtual Fondix::IStdInterfaceImp {
 public:
  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityInsert*>(this); }
  ICADEntityInsert* CastToRealEntity() { return this; }
};

}  // namespace Dravio

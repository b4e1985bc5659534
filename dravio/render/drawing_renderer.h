#pragma once
// Draws one entity at a time through a draw target.
#include "dravio/model/entity.h"
#include "platform/fondix/std_interface.h"

namespace Dravio {

class ICADDrawTarget;

// Custom kinds (type codes from 0xF000): the program's drawing callback.
using CADCustomEntityRenderCB = int (*)(ICADEntity* entity, CADEntityDataHdr* record, void* user);

class ICADDrawingRenderer : public virtual Fondix::IStdDataInterface {
 public:
  virtual int GetDrawTarget(ICADDrawTarget** out) = 0;
  virtual int SetDrawTarget(ICADDrawTarget* target) = 0;
  virtual int GetCustomEntityRenderCB(CADCustomEntityRenderCB* cb, void** user) = 0;
  virtual int SetCustomEntityRenderCB(CADCustomEntityRenderCB cb, void* user) = 0;
  virtual int CvtSpace2Drawing(const T_POINT2D* in, T_POINT2D* out) = 0;
  virtual int CvtDrawing2Space(const T_POINT2D* in, T_POINT2D* out) = 0;
  virtual int CvtDrawing2Device(const T_POINT2D* in, T_POINT2D* out) = 0;
  virtual int CvtDevice2Drawing(const T_POINT2D* in, T_POINT2D* out) = 0;
  virtual int RenderOneEntity(ICADEntity* entity, CADEntityDataHdr* record) = 0;
};

}  // namespace Dravio

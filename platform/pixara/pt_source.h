#pragma once
// Point sources and destinations through which the graphics model's
// calculators read input points and leave their results.
#include "platform/fondix/std_interface.h"
#include "platform/kartex/types.h"

namespace Pixara {

// Flag code 1: the point set is closed.
inline constexpr unsigned kPtFlagClosed = 1;

inline constexpr Fondix::Guid IID_IGfxPtSource3{"{3E1C9A40-6B2D-4F0E-9C51-7A8D2E4B1F03}"};
inline constexpr Fondix::Guid IID_IGfxPtDestination3{"{8F27D4B1-2C6E-4A93-B0D5-1E9F3C7A6D04}"};

// Slots in this order. CheckFlag answers 0 when the flag is set, 1 when not.
class IGfxPtSource3 : public virtual Fondix::IStdInterface {
 public:
  virtual int CheckFlag(unsigned code) = 0;
  virtual int SetFlag(unsigned code, unsigned value) = 0;
  virtual int GetFlags(unsigned* out) = 0;
  virtual int SetFlags(unsigned value) = 0;
  virtual int GetPtCount(unsigned* out) = 0;
  virtual int GetPoint(unsigned index, Kartex::T_POINT3D* out) = 0;
  // Direct access to a stored point; sources without storage answer 21.
  virtual int GetPointPtr(unsigned index, const Kartex::T_POINT3D** out) = 0;
};

class IGfxPtDestination3 : public virtual IGfxPtSource3 {
 public:
  // Announces a new result; a destination may ignore it.
  virtual int BeginPoints() = 0;
  virtual int SetPtCount(unsigned count) = 0;
  virtual int SetPoint(unsigned index, const Kartex::T_POINT3D* point) = 0;
  virtual int AddPoint(const Kartex::T_POINT3D* point) = 0;
  virtual int DeletePoint(unsigned index) = 0;
  virtual int ReservePoints(unsigned count) = 0;
};

}  // namespace Pixara

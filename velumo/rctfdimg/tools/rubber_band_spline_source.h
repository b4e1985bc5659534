#pragma once
// The spline rubber band's control points, read in place from the spline
// tool's draw request: the points fixed so far, then the cursor. Lives
// within one paint of the request.
#include "platform/fondix/std_interface.h"
#include "platform/pixara/pt_source.h"
#include "platform/utensa/tool_records.h"

namespace velumo {

class IRubberBandSplinePtSource3 final : public Pixara::IGfxPtSource3,
                                         public Fondix::IStdDataInterfaceImp {
 public:
  static constexpr std::size_t kCursorAt = 112;

  explicit IRubberBandSplinePtSource3(const Utensa::ToolDrawRequest* request) : request_(request) {}

  // Open: no flag is set.
  int CheckFlag(unsigned) override { return 1; }
  int SetFlag(unsigned, unsigned) override { return 21; }
  int GetFlags(unsigned*) override { return 21; }
  int SetFlags(unsigned) override { return 21; }
  // The fixed points and the cursor.
  int GetPtCount(unsigned* out) override;
  // Past the fixed points, whatever the index: the cursor. z is 0.
  int GetPoint(unsigned index, Kartex::T_POINT3D* out) override;
  int GetPointPtr(unsigned, const Kartex::T_POINT3D**) override { return 21; }

 private:
  unsigned FixedCount() const;
  const Utensa::ToolDrawRequest* request_;
};

}  // namespace velumo

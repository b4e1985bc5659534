#pragma once
// The image windows' friend tools: the snap tool, which moves the input
// point of the drawing tools onto the drawing's best snap point, and the
// handle mover (handle_mover_tool.h), which finds a grip of a selected
// entity under the cursor while "_select" runs. Both search the entities
// whose display-list groups lie at the cursor and show their first result
// with the window's snap marker.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "dravio/render/entity_snapper.h"
#include "platform/fondix/std_interface.h"
#include "platform/kartex/types.h"
#include "platform/utensa/tool.h"
#include "platform/vistra/display_list_types.h"
#include "velumo/imagewin/snap_overlay.h"

namespace Dravio {
class ICADDrawing;
class ICADDrawTarget;
}  // namespace Dravio
namespace Tabrex {
class IPtrList;
}

namespace velumo {

class IVelumoDisplayList;

// The tolerances the window keeps, in device pixels.
inline constexpr double kSnapTolerancePixels = 32;
inline constexpr double kGripTolerancePixels = 36;
// The handle mover's only snap mode.
inline constexpr Dravio::CADSnapEnableEntry kGripSnapEntry{Dravio::CAD_SNAP_HANDLE, 100, 0};
// The snap settings hold squared drawing distances: `pixels` at `scale`
// device pixels per drawing unit.
double SnapToleranceFor(double pixels, double scale);
// Grip-only settings with the grip tolerance at that scale.
void MakeGripSnapSettings(Dravio::CADSnapEnableParms& settings, double scale);

// What the friend tools need of their window. The drawing and draw target
// are not counted; the display list is asked for at every search.
class ISnapToolWindow {
 public:
  virtual Dravio::ICADDrawing* SnapDrawing() const = 0;
  virtual Dravio::ICADDrawTarget* SnapDrawTarget() const = 0;
  // Null when the window has none.
  virtual IVelumoDisplayList* SnapDisplayList() const = 0;
  // The snap on/off button.
  virtual bool SnapSwitchOn() const = 0;
  // The Ctrl key's state now (not the request's).
  virtual bool CtrlKeyDown() const = 0;
  // Stores the state and shows its marker and label (DrawCoordsLabel).
  virtual void ShowSnapState(const TSnapState* state) = 0;
  // Drawing point to space coordinates: through the roto-translation when
  // the window has one, else the point itself.
  virtual Kartex::T_POINT2D DrawingToSpace(const Kartex::T_POINT2D& drawing) const = 0;

 protected:
  ~ISnapToolWindow() = default;
};

inline constexpr std::uint32_t kSnapResultCapacity = 10;
inline constexpr std::uint32_t kKnownElementCapacity = 16;
// Display-list groups asked for around the cursor.
inline constexpr std::int32_t kSnapGroupQueryLimit = 400;
// Two first results this close (drawing units, per axis) are the same.
inline constexpr double kSameSnapPoint = 1e-5;

// A results record with room for the capacity.
class TSnapResultsRecord {
 public:
  TSnapResultsRecord();
  TSnapResultsRecord(const TSnapResultsRecord& other) { *this = other; }
  TSnapResultsRecord& operator=(const TSnapResultsRecord& other);
  Dravio::CADSnapResults* Get() {
    return reinterpret_cast<Dravio::CADSnapResults*>(storage_.data());
  }
  const Dravio::CADSnapResults* Get() const {
    return reinterpret_cast<const Dravio::CADSnapResults*>(storage_.data());
  }
  std::uint32_t Count() const { return Get()->Count; }
  const Dravio::CADSnapResult& At(std::uint32_t i) const { return Get()->Results[i]; }

 private:
  // The header fills the first element's room.
  std::array<Dravio::CADSnapResult, kSnapResultCapacity + 1> storage_{};
};

// What the window's snap state keeps of a result.
TSnapMark ToSnapMark(const Dravio::CADSnapResult& result);
TSnapState ToSnapState(const Dravio::CADSnapResults& results);

// The first result as a tool host reads it.
struct TSnapHit {
  std::uintptr_t EntityId = 0;
  std::uint32_t Code = 0;
  std::int32_t Index = -1;  // grips: the handle index
  Kartex::T_POINT2D Point{0, 0};
  double Z = 0;
};

// Known elements as the friend tools fill them.
struct TSnapKnownElements {
  Dravio::CADSnapKnownElems Elems{};
  std::array<Dravio::CADSnapKnownElement, kKnownElementCapacity> Items{};
  void Add(std::uint32_t kind, const Kartex::T_POINT2D& p1 = {0, 0});
  void AddList(Tabrex::IPtrList* list);
};

// The shared design of the two friend tools.
class TSnapFriendTool : public virtual Utensa::IFriendTool,
                        public virtual Fondix::IStdInterfaceImp {
 public:
  // Utensa::IFriendTool. Before the tool: search and move the request's
  // point; after it (null request): show a changed result of a move.
  int HandleEvent(Utensa::ITool* tool, Utensa::ToolRequestHeader* request) override;
  int ResetSnap() override { return Reset(); }

  virtual int Notify(void* /*first*/, void* /*second*/) { return 0; }
  // Hands the results to the window's marker.
  virtual int ShowSnapResult(const Dravio::CADSnapResults& results);
  // Cursor, reference points of the drawing tool, cursor element and
  // candidate list. 10 for a null tool.
  virtual int BuildKnownElements(Utensa::ITool* tool, const Utensa::MouseToolRequest& request,
                                 Tabrex::IPtrList* candidates, TSnapKnownElements& out);
  // Searches the entities at `pixel` (draw-target device coordinates);
  // out gets the result count. 10 for a null tool, request or out.
  virtual int QuerySnap(Utensa::ITool* tool, const Utensa::MouseToolRequest* request,
                        const Kartex::T_POINT2D& pixel, std::uint32_t* out);
  // 0 when a result is kept.
  int HasResult() const { return results_.Count() > 0 ? 0 : 1; }
  // Copies the whole record; 10 for null.
  int GetResults(TSnapResultsRecord* out) const;
  const TSnapResultsRecord& Results() const { return results_; }
  // 0 with the first result; 1 when there is none.
  int GetBestHit(TSnapHit* out) const;
  // Forgets the results and tells the window, when there were some.
  virtual int Reset();
  // Sets the request's space point after its drawing point moved onto a
  // snap point; `saved` is the point before.
  virtual void UpdateSpacePoint(const Kartex::T_POINT2D& oldDrawing,
                                const Kartex::T_POINT2D& newDrawing, Utensa::ToolPoint& point,
                                const Utensa::ToolPoint& saved);
  // 1 when the last search found the same first result as the one before.
  std::uint32_t ResultUnchanged() const { return unchanged_; }

 protected:
  struct TSetup {
    const Dravio::CADSnapEnableParms* Settings = nullptr;
    bool SelectedOnly = false;
    // The drawing tools whose last point becomes a reference point.
    std::span<const char16_t* const> ReferenceTools;
    // The space point follows a snapped drawing point (rectified windows);
    // else it keeps the cursor's.
    bool MapsSpace = false;
  };
  TSnapFriendTool(ISnapToolWindow* window, const TSetup& setup);

  // The before-call on a mouse request (size checked).
  virtual int Before(Utensa::ITool* tool, Utensa::MouseToolRequest& request);
  // Whether a move searches at all.
  virtual bool SearchesOnMove(Utensa::ITool* /*tool*/) const { return true; }
  // Moves the request's point onto the first result unless Ctrl is held.
  void Apply(Utensa::MouseToolRequest& request);
  ISnapToolWindow* Window() const { return window_; }

 private:
  ISnapToolWindow* window_;
  TSetup setup_;
  std::uint32_t unchanged_ = 0;
  std::uint32_t lastKind_ = ~0u;
  // A new result waits for the after-call to show it.
  bool pendingShow_ = false;
  TSnapResultsRecord results_;
  // Kept between searches so a move does not allocate it again.
  std::vector<Vistra::TVistraGroupRef> groups_;
};

// Rectangle tools: two reference points, one per side through the corner.
bool IsRectangleTool(const std::u16string& name);
bool IsToolNamed(Utensa::ITool* tool, const char16_t* name);

// The snap tool: the window's snap modes, every entity; the snap switch,
// the "_select" rule and the Z of "_setz".
class IVelumoSnapToolImp : public TSnapFriendTool {
 public:
  // The snap switch and the "_select" rule come first, on both calls.
  int HandleEvent(Utensa::ITool* tool, Utensa::ToolRequestHeader* request) override;

 protected:
  IVelumoSnapToolImp(ISnapToolWindow* window, const TSetup& setup, bool takesSnapZ);
  int Before(Utensa::ITool* tool, Utensa::MouseToolRequest& request) override;

 private:
  bool takesSnapZ_;
};

class IVelumoSnapToolImp_RctfImg : public IVelumoSnapToolImp {
 public:
  IVelumoSnapToolImp_RctfImg(ISnapToolWindow* window, const Dravio::CADSnapEnableParms* settings);
};

class IVelumoSnapToolImp_SrcImg : public IVelumoSnapToolImp {
 public:
  IVelumoSnapToolImp_SrcImg(ISnapToolWindow* window, const Dravio::CADSnapEnableParms* settings);
};

// The drawing tools whose last point the rectified window's friend tools
// use as a reference point; the snap tool adds the construction line and
// offset tools.
std::span<const char16_t* const> RctfImgGripReferenceTools();
std::span<const char16_t* const> RctfImgSnapReferenceTools();
std::span<const char16_t* const> SrcImgReferenceTools();

}  // namespace velumo

#pragma once
// What the commit tests share: a window on the grid picture with its undo
// handler and commits in place, a scene of one object of every family,
// the control-point dialog answered through its widgets, grip drags through
// the handle mover, and the round trip with a drawing reload.
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/kartex/types.h"
#include "tests/velumo/harness/session.h"

namespace Dravio {
class ICADEntity;
}

namespace velumo::harness {

// Where the scene's objects stand (drawing units, the grid picture is
// 800 x 600).
struct TScene {
  static constexpr Kartex::T_POINT2D kPlumb1{100, 100}, kPlumb2{100, 300};
  static constexpr Kartex::T_POINT2D kPoint{200, 200};
  static constexpr Kartex::T_POINT2D kArc1{500, 100}, kArc2{550, 150}, kArc3{600, 100};
  static constexpr Kartex::T_POINT2D kXLine1{300, 400}, kXLine2{500, 450};
  // A listed control point with object coordinates and no photo position.
  static constexpr const char16_t* kListedCode = u"L9";
};

// Opens the grid picture's window at scale 1.
TSourceImageForm* OpenCommitWindow(TSession& s);

// The window's drawing rebuilt from the project (entities in load order).
void ReloadFromProject(TSession& s, TSourceImageForm& w);

// Places one object of every family through the tools, adds the listed
// point, then rebuilds the drawing from the project (entities in load
// order).
void BuildScene(TSession& s, TSourceImageForm& w);

// Answers the next control-point dialog: shown, the code (when given) and
// object coordinates typed, then OK (or Cancel).
void AnswerPointDialog(TSession& s, const QString& code, const QString& x, const QString& y,
                       const QString& z, bool ok = true);

// The entity of the source object of that pair and id, or the first
// entity of that pair; null when none. The reference stays with the
// drawing.
Dravio::ICADEntity* EntityOf(TSourceImageForm& w, unsigned short type, unsigned app,
                             std::uint32_t id);
Dravio::ICADEntity* FirstEntityOf(TSourceImageForm& w, unsigned short type, unsigned app);
// Whether the pair is one of the image's own objects (not a vector).
bool SourcePair(unsigned type, unsigned app);

// A vector of that kind through the points, then the drawing rebuilt.
void AddVector(TSession& s, TSourceImageForm& w, std::uint32_t kind,
               std::initializer_list<Kartex::T_POINT2D> points);

// Moves the grip of the entity through the handle mover from `from` to `to`.
void DragGrip(TSession& s, TSourceImageForm& w, Dravio::ICADEntity* entity, std::uint32_t grip,
              const Kartex::T_POINT2D& from, const Kartex::T_POINT2D& to);

// Project and drawing as text where neither the drawing's order, nor the
// selection, nor the run-time ids of vectors (renewed when a vector is
// made again) count.
std::string CanonicalModel(const TSession& s);

// Snapshot, act, (reload the drawing from the project), undo the steps the
// act stored and compare, redo and compare; after each replay the drawing
// must equal the one rebuilt from the project. Answers the text after the
// act.
std::string ReloadRoundTrip(TSession& s, TSourceImageForm& w, const std::function<void()>& act,
                            bool reload, unsigned expectedSteps = 1);

}  // namespace velumo::harness

#pragma once
// The two-point read-out of the rectified window's status panel while a
// tool collects its points: dX, dY, length, angle in degrees and grads,
// azimuth in degrees and grads, from the points' space coordinates.
#include <QString>
#include <array>

#include "platform/kartex/types.h"

class QLabel;
class QWidget;

namespace velumo {

class TReadoutRow;

inline constexpr std::size_t kReadoutFields = 7;
// Object names of the labels, in field order.
extern const std::array<const char*, kReadoutFields> kReadoutLabelNames;

// The seven texts; either point null gives "-" everywhere. The box mode
// shows dX and dY only. `georeferenced` picks the unit of lengths.
std::array<QString, kReadoutFields> ReadoutTexts(const Kartex::T_POINT3D* a,
                                                 const Kartex::T_POINT3D* b, bool box,
                                                 bool georeferenced);

class TRctfdReadout {
 public:
  // Adds the seven labels to the row, owned by `parent`.
  void Build(QWidget* parent, TReadoutRow* row);
  void Show(const Kartex::T_POINT3D* a, const Kartex::T_POINT3D* b, bool box, bool georeferenced);
  // The texts shown, in field order.
  std::array<QString, kReadoutFields> Texts() const;

 private:
  std::array<QLabel*, kReadoutFields> labels_{};
};

}  // namespace velumo

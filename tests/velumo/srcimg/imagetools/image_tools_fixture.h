/*
 * Builds picture objects through the image interface and reads them back as plain points, so a
 * test can take one snapshot before a tool runs and another after it. ExpectMoved then checks the
 * second snapshot against the first one put through the expected mapping. The helpers keep no
 * state between calls; the objects live in the image passed in. Failed checks are reported through
 * gtest, so they belong inside a running test.
 */
#pragma once
// Shared steps of the photograph-tool sessions: a grid picture's window
// with one object of each kind, reading the objects back, and pictures of
// the window for a person to look at.
#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/velumo/harness/session.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"

namespace velumo::harness::imagetools {

using Kartex::T_POINT2D;

// Points are flattened in the image's index order: line i is at 2i and 2i + 1, marker i at 3i to
// 3i + 2. Comparing two snapshots therefore relies on that order staying the same.
struct TObjects {
  T_POINT2D axis{0, 0};
  std::vector<T_POINT2D> linePoints;    // P1, P2 of every plumb line
  std::vector<T_POINT2D> gcpPositions;  // of every control point
  std::vector<T_POINT2D> markerPoints;  // three of every marker
};

inline TObjects ReadObjects(VelumoLib::IVelumoSrcImage* image) {
  TObjects o;
  image->GetOpticalAxis(&o.axis);
  std::uint32_t n = 0;
  image->GetCadentiCount(&n);
  for (std::uint32_t i = 0; i < n; ++i) {
    VelumoLib::VelumoSrcCadente c{};
    // The struct is new and zeroed on each pass, so no field carries over from the object before;
    // Size is filled in before the call.
    c.Size = sizeof c;
    image->GetCadente(i, &c);
    o.linePoints.push_back(c.P1);
    o.linePoints.push_back(c.P2);
  }
  image->GetGCPointCount(&n);
  for (std::uint32_t i = 0; i < n; ++i) {
    VelumoLib::VelumoSrcGCPoint p{};
    p.Size = sizeof p;
    image->GetGCPoint(i, &p);
    o.gcpPositions.push_back(p.Position);
  }
  image->GetDistortionMarkerCount(&n);
  for (std::uint32_t i = 0; i < n; ++i) {
    VelumoLib::VelumoSrcDistortionMarker m{};
    m.Size = sizeof m;
    image->GetDistortionMarker(i, &m);
    for (const auto& p : m.Points) o.markerPoints.push_back(p);
  }
  return o;
}

// Every point of b within 1e-6 of the same point of a moved by f.
template <class F>
void ExpectMoved(const TObjects& a, const TObjects& b, F f) {
  auto near = [](const T_POINT2D& p, const T_POINT2D& q) {
    EXPECT_NEAR(p.x, q.x, 1e-6);
    EXPECT_NEAR(p.y, q.y, 1e-6);
  };
  near(f(a.axis), b.axis);
  // The sizes are asserted before b is indexed with a's count. A mismatch leaves this function
  // only, and the caller runs on.
  ASSERT_EQ(a.linePoints.size(), b.linePoints.size());
  for (std::size_t i = 0; i < a.linePoints.size(); ++i) near(f(a.linePoints[i]), b.linePoints[i]);
  ASSERT_EQ(a.gcpPositions.size(), b.gcpPositions.size());
  for (std::size_t i = 0; i < a.gcpPositions.size(); ++i)
    near(f(a.gcpPositions[i]), b.gcpPositions[i]);
  ASSERT_EQ(a.markerPoints.size(), b.markerPoints.size());
  for (std::size_t i = 0; i < a.markerPoints.size(); ++i)
    near(f(a.markerPoints[i]), b.markerPoints[i]);
}

inline void AddPlumbLine(VelumoLib::IVelumoSrcImage* image, T_POINT2D a, T_POINT2D b) {
  VelumoLib::VelumoSrcCadente c{};
  c.Size = sizeof c;
  c.P1 = a;
  c.P2 = b;
  c.Weight = 1.0;
  c.Flags = 2;
  image->NewCadenteCode(u"PL", c.Code);
  std::uint32_t index = 0;
  EXPECT_EQ(image->AddCadente(&c, &index), 0u);
}

inline void AddControlPoint(VelumoLib::IVelumoSrcImage* image, const char16_t* code, T_POINT2D at,
                            double x, double y, double z, std::uint8_t flags = 0) {
  VelumoLib::VelumoSrcGCPoint p{};
  p.Size = sizeof p;
  p.ID = 0xFFFFFFFFu;
  // The + 1 copies the terminating zero too: a code of two characters copies three units. The code
  // must fit p.Code with its terminator, as no length is checked here.
  std::char_traits<char16_t>::copy(p.Code, code, std::char_traits<char16_t>::length(code) + 1);
  p.Position = at;
  p.X = x;
  p.Y = y;
  p.Z = z;
  p.Weight = 1.0;
  p.Flags = flags;
  std::uint32_t index = 0;
  EXPECT_EQ(image->AddGCPoint(&p, &index), 0u);
}

inline void AddMarker(VelumoLib::IVelumoSrcImage* image, T_POINT2D a, T_POINT2D b, T_POINT2D mid) {
  VelumoLib::VelumoSrcDistortionMarker m{};
  m.Size = sizeof m;
  m.Points[0] = a;
  m.Points[1] = b;
  // The middle point goes last, so ReadObjects gives it as the third of the marker's points.
  m.Points[2] = mid;
  image->NewDistortionMarkerCode(u"DM", m.Code);
  std::uint32_t index = 0;
  EXPECT_EQ(image->AddDistortionMarker(&m, &index), 0u);
}

inline QString PicturePath(const QString& name) {
  return QDir(VELUMO_IMAGETOOLS_PICTURE_DIR).filePath(name);
}

inline void SaveShot(QWidget& form, const QString& name) {
  // Qt picks the file format from the name's suffix, so the name needs one, such as ".png".
  EXPECT_TRUE(form.grab().toImage().save(PicturePath(name)));
}

inline QByteArray FileBytes(const std::filesystem::path& file) {
  QFile in(QString::fromStdString(file.string()));
  // A file that cannot be opened gives the same empty array as an empty file; a test that must
  // tell them apart also checks that the file exists.
  return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

}  // namespace velumo::harness::imagetools

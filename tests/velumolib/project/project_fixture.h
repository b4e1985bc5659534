/*
 * Builds in-memory projects, filled records and owned wrappers for tests. A test typically starts
 * at MakeProject, adds an image from an ImgInfo record, then goes through Src and Rect to the
 * wrappers. Src, Rect and AddPointVector adopt the raw pointers that getters hand out, so the
 * returned reference releases them. Src and Rect drop the result code, which leaves the caller to
 * test the reference for null.
 */
#pragma once
// Builders for the project-model tests.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/fondix/std_ref.h"
#include "platform/lintra/wide_text.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vectors.h"

namespace VelumoLib::testing {

using ProjectRef = Fondix::StdRef<IVelumoProjectImp>;
using SrcRef = Fondix::StdRef<IVelumoSrcImage>;
using CmpRef = Fondix::StdRef<IVelumoCmpImage>;
using RectRef = Fondix::StdRef<IVelumoRectifiedImage>;
using RotoRef = Fondix::StdRef<Pixara::IGfxRotoTrans>;

inline ProjectRef MakeProject() {
  return ProjectRef::Adopt(new IVelumoProjectImp(nullptr));
}

inline RXL_IMGINFO ImgInfo(const std::u16string& path, uint32_t width = 100, uint32_t height = 80) {
  RXL_IMGINFO info{};
  // Size must match exactly: AddSourceImage refuses a record one byte shorter with 10.
  info.Size = sizeof info;
  Lintra::CopyToField(info.FileName, std::size(info.FileName), path);
  info.Width = width;
  info.Height = height;
  return info;
}

inline RXL_IMGINFO ImgInfoAt(const std::filesystem::path& path) {
  return ImgInfo(path.u16string());
}

// A self-sized record of type Rec with the code given and every other
// field zero (the ID asks for a new one).
template <class Rec>
Rec Item(const char16_t* code = u"", uint32_t id = kNoID) {
  Rec r;
  // Size, ID and Code are written after this because it wipes the whole record; the cast keeps
  // compilers from warning about memset on a class type.
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  r.Size = sizeof r;
  r.ID = id;
  Lintra::CopyToField(r.Code, kItemCodeChars, code);
  return r;
}

template <class Rec>
std::u16string CodeOf(const Rec& r) {
  return std::u16string(Lintra::FieldText(r.Code, kItemCodeChars));
}

inline SrcRef Src(IVelumoProject* project, uint32_t id) {
  IVelumoSrcImage* image = nullptr;
  project->GetSourceImageByID(id, &image);
  return SrcRef::Adopt(image);
}

inline RectRef Rect(IVelumoSrcImage* src, uint32_t cmpID) {
  IVelumoCmpImage* image = nullptr;
  src->GetComputedImageByID(cmpID, &image);
  auto* rect = dynamic_cast<IVelumoRectifiedImage*>(image);
  // A computed image of another kind, such as a mosaic, fails the cast while the getter's
  // reference is still held. Without this release it would leak.
  if (!rect && image) image->Release();
  return RectRef::Adopt(rect);
}

// A project with one source image and one rectified image made from it,
// marked unmodified.
class SrcAndRectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const RXL_IMGINFO info = ImgInfo(u"photo.jpg");
    uint32_t src = 0, cmp = 0;
    ASSERT_EQ(project_->AddSourceImage(&info, &src), 0u);
    src_ = Src(project_.get(), src);
    ASSERT_EQ(src_->AddComputedImage(kCompKindRect, &info, &cmp), 0u);
    rect_ = Rect(src_.get(), cmp);
    ASSERT_TRUE(rect_);
    project_->SetModified(0);
  }

  // Members end in reverse order: the rectified wrapper first, the project last.
  ProjectRef project_ = MakeProject();
  SrcRef src_;
  RectRef rect_;
};

// A new point vector in the image's vector set.
inline Fondix::StdRef<IVelumoVector> AddPointVector(IVelumoImage* image, T_POINT2D at,
                                                    T_POINT2D world) {
  IVelumoVectors* raw = nullptr;
  // EXPECT is used because ASSERT returns without a value, which a function with a result can't
  // do.
  EXPECT_EQ(image->GetVectors(&raw), 0u);
  auto set = Fondix::StdRef<IVelumoVectors>::Adopt(raw);
  const VelumoVectorKind kind{VVK_POINT, 0};
  IVelumoVector* v = nullptr;
  EXPECT_EQ(set->NewVector(&kind, &v, nullptr, nullptr), 0u);
  auto vector = Fondix::StdRef<IVelumoVector>::Adopt(v);
  const VelumoVectorVertex vtx{sizeof(VelumoVectorVertex), at, world, 0.0};
  EXPECT_EQ(vector->AddVtx(&vtx, nullptr), 0u);
  return vector;
}

inline T_POINT2D ImagePointOf(IVelumoVector* vector, uint32_t index = 0) {
  VelumoVectorVertex vtx{sizeof(VelumoVectorVertex), {}, {}, 0.0};
  EXPECT_EQ(vector->GetVtx(index, &vtx), 0u);
  return vtx.ImagePt;
}

}  // namespace VelumoLib::testing

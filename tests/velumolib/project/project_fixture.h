#pragma once
// Builders for the project-model tests.
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/fondix/std_ref.h"
#include "platform/lintra/wide_text.h"
#include "velumolib/project/project.h"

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
  if (!rect && image) image->Release();
  return RectRef::Adopt(rect);
}

}  // namespace VelumoLib::testing

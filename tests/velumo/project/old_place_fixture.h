#pragma once
// A partly copied project: P0/base.vwk with its photograph and a rectified
// bitmap, whose work file is copied to C3 with some of its images or none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/imarex/raster_image_imp.h"
#include "project_form_fixture.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/source_tool_hooks.h"
#include "velumo/project/image_refs.h"
#include "velumo/project/window_hooks.h"

namespace velumo::testing {

using RasterRef = Fondix::StdRef<Imarex::IRasterImage>;

class OldPlaceTest : public ProjectFormTest {
 protected:
  OldPlaceTest() {
    Restart();
    images = {QString::fromStdString((p0 / "foto.jpg").string())};
    saveName = QString::fromStdString((p0 / "base.vwk").string());
  }
  // Empty folders again, the photograph in P0, for the next case.
  void Restart() {
    fs::remove_all(p0);
    fs::remove_all(c3);
    fs::create_directories(p0);
    fs::create_directories(c3);
    fs::copy_file(Sample(), p0 / "foto.jpg");
  }
  ~OldPlaceTest() override { SetSourceToolHooks({}); }

  // P0/base.vwk with its photograph and a rectified bitmap beside it;
  // answers the bitmap.
  fs::path MakeP0(TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(302);
    std::u16string path = Sample().u16string();
    RasterRef raster;
    EXPECT_EQ(project->LoadImageFromFile(path, &raster), 0u);
    uint32_t id = 0;
    EXPECT_EQ(project->AddRectifiedImgToPrj(Source().get(), raster.get(), &id), 0u);
    EXPECT_TRUE(project->DoCmd_Save());
    const fs::path bitmap = ImageFileName(Computed().get());
    EXPECT_EQ(bitmap.parent_path(), p0);
    form.ExecCommand(115);
    return bitmap;
  }
  void OpenC3(TMainForm& form) {
    openName = QString::fromStdString((c3 / "base.vwk").string());
    form.ExecCommand(102);
    ASSERT_TRUE(project->ProjectOpen());
    // The project window answers the image windows' question before a write.
    InstallSourceToolHooks(*project);
  }
  SrcImageRef Source() const { return SourceById(project->Project(), 1); }
  CmpImageRef Computed() const { return ComputedById(Source().get(), 1); }

  TempFolder root{"copied"};
  const fs::path p0 = root.Path() / "P0";
  const fs::path c3 = root.Path() / "C3";
};

inline QString Where(const fs::path& file) {
  return FormatMsg(msg::m6261, Text(QString::fromStdString(file.filename().string()))) + '\n' +
         FormatMsg(msg::m6262, Text(QString::fromStdString(file.string())));
}

}  // namespace velumo::testing

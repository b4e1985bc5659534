// The project object: state, image IDs, wrappers, computed-image kinds and
// the files deleted with an image.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <numbers>

#include "project_fixture.h"
#include "support/temp_folder.h"

namespace VelumoLib::testing {
namespace {

namespace fs = std::filesystem;

// The size is a parameter so that a test can also hand in a record of the wrong size.
VelumoRctfISearchParms Parms(uint32_t size = kSearchParmsSize) {
  VelumoRctfISearchParms p{};
  p.Size = size;
  return p;
}

TEST(Project, SearchParameters) {
  ProjectRef project = MakeProject();
  VelumoRctfISearchParms p = Parms();
  ASSERT_EQ(project->GetRctfISearchParms(&p), 0u);
  EXPECT_EQ(std::memcmp(&p, &DefaultRctfISearchParms(), sizeof p), 0);
  EXPECT_DOUBLE_EQ(p.FocalSpan, p.FocalMax - p.FocalMin);
  // CheckModified answers 1 for an unmodified project and 0 for a modified one, so reading the
  // parameters has left no mark.
  EXPECT_EQ(project->CheckModified(), 1);

  p.Iterations = 12;
  ASSERT_EQ(project->SetRctfISearchParms(&p), 0u);
  EXPECT_EQ(project->CheckModified(), 0);
  // A record of either size is refused by the setter and both getters with 10. The flag is cleared
  // on each round because the valid call above set it, and it must still be clear after the
  // refusals.
  for (uint32_t size : {100u, 108u}) {
    project->SetModified(0);
    VelumoRctfISearchParms wrong = Parms(size);
    EXPECT_EQ(project->SetRctfISearchParms(&wrong), 10u) << size;
    EXPECT_EQ(project->GetRctfISearchParms(&wrong), 10u) << size;
    EXPECT_EQ(project->GetDefRctfISearchParms(&wrong), 10u) << size;
    EXPECT_EQ(project->CheckModified(), 1) << size;
  }
  // The refused records had zero iterations, so reading 12 here shows that none of them reached
  // the stored parameters.
  VelumoRctfISearchParms back = Parms();
  ASSERT_EQ(project->GetRctfISearchParms(&back), 0u);
  EXPECT_EQ(back.Iterations, 12u);

  // Null is a valid argument to this setter. It replaces the stored parameters, so the iterations
  // go from 12 to 0, and it counts as a change.
  ASSERT_EQ(project->SetRctfISearchParms(nullptr), 0u);
  EXPECT_EQ(project->CheckModified(), 0);
  ASSERT_EQ(project->GetRctfISearchParms(&back), 0u);
  EXPECT_EQ(back.Iterations, 0u);
}

TEST(Project, IDsAreNotReused) {
  ProjectRef project = MakeProject();
  const RXL_IMGINFO info = ImgInfo(u"a.jpg");
  uint32_t id = 0;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(project->AddSourceImage(&info, &id), 0u);
  // The argument is an index, not an ID: index 1 holds ID 2, which leaves IDs 1 and 3 at indexes 0
  // and 1.
  ASSERT_EQ(project->RemoveSourceImage(1, 0), 0u);
  uint32_t first = 0, second = 0, index = 0;
  ASSERT_EQ(project->GetSourceImageID(0, &first), 0u);
  ASSERT_EQ(project->GetSourceImageID(1, &second), 0u);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 3u);
  // ID 2 is gone and is not passed on to its neighbour. A failed lookup also writes kNoID to the
  // output, so the caller keeps no stale value.
  EXPECT_EQ(project->GetSourceImageIndex(2, &index), 10u);
  EXPECT_EQ(index, kNoID);
  // Two images are left, so index 2 is one past the end.
  EXPECT_EQ(project->GetSourceImageID(2, &first), 10u);
  EXPECT_EQ(first, kNoID);
  // The new ID follows the highest one given, 3, and does not fill the gap at 2.
  ASSERT_EQ(project->AddSourceImage(&info, &id), 0u);
  EXPECT_EQ(id, 4u);

  ASSERT_EQ(project->ClearProject(), 0u);
  // Clearing leaves the project unmodified, unlike removing its images one at a time.
  EXPECT_EQ(project->CheckModified(), 1);
  ASSERT_EQ(project->AddSourceImage(&info, &id), 0u);
  EXPECT_EQ(id, 1u) << "an empty project starts again from 1";
}

// The change count grows with every change the project hears of, its own
// or a part's, also while the modified flag stays set; clearing the flag
// is no change.
TEST(Project, EveryChangeCounts) {
  ProjectRef project = MakeProject();
  const RXL_IMGINFO info = ImgInfo(u"a.jpg");
  uint32_t id = 0;
  ASSERT_EQ(project->AddSourceImage(&info, &id), 0u);
  IVelumoSrcImage* raw = nullptr;
  ASSERT_EQ(project->GetSourceImageByID(id, &raw), 0u);
  const auto src = Fondix::StdRef<IVelumoSrcImage>::Adopt(raw);
  project->SetModified(0);
  // The count is taken after the flag is cleared; clearing it once more below must leave the count
  // equal.
  const uint64_t saved = project->GetChangeCount();
  project->SetModified(0);
  EXPECT_EQ(project->GetChangeCount(), saved);
  src->SetModified(1);
  EXPECT_EQ(project->CheckModified(), 0);
  const uint64_t once = project->GetChangeCount();
  EXPECT_GT(once, saved);
  // The flag alone can't show this second change, as it already reads modified. The count still
  // rises, so a holder of an earlier count can tell that something happened since.
  src->SetModified(1);
  EXPECT_GT(project->GetChangeCount(), once) << "the flag was set already";
}

TEST(Project, BadImageInformationIsRefused) {
  ProjectRef project = MakeProject();
  RXL_IMGINFO info = ImgInfo(u"a.jpg");
  // Starts at a value that is neither zero nor kNoID, so the check at the end proves that a
  // refused call overwrote it.
  uint32_t id = 5;
  EXPECT_EQ(project->AddSourceImage(nullptr, &id), 10u);
  EXPECT_EQ(project->AddSourceImage(&info, nullptr), 10u);
  info.Size = sizeof info - 1;
  EXPECT_EQ(project->AddSourceImage(&info, &id), 10u);
  info.Size = sizeof info;
  // The record is valid again here, so the refusal comes from source ID 9, which the empty project
  // does not have.
  EXPECT_EQ(project->AddCmpImage(9, kCompKindRect, &info, &id), 10u)
      << "a computed image needs its source image";
  EXPECT_EQ(id, kNoID);
  EXPECT_EQ(project->CheckModified(), 1);
}

TEST(Project, OneWrapperPerRecordWhileItLives) {
  ProjectRef project = MakeProject();
  const RXL_IMGINFO info = ImgInfo(u"a.jpg");
  uint32_t id = 0;
  ASSERT_EQ(project->AddSourceImage(&info, &id), 0u);
  IVelumoSrcImage* a = nullptr;
  IVelumoSrcImage* b = nullptr;
  ASSERT_EQ(project->GetSourceImage(0, &a), 0u);
  ASSERT_EQ(project->GetSourceImageByID(id, &b), 0u);
  EXPECT_EQ(a, b);
  // Both lookups return the same object and each adds a reference, so the caller owes one Release
  // per lookup.
  EXPECT_EQ(a->GetRefCount(), 2u);
  // One reference is the test's own and one belongs to the wrapper. The wrapper takes one for
  // itself, not one for each of its two holders.
  EXPECT_EQ(project->GetRefCount(), 2u) << "a source wrapper holds the project";
  a->Release();
  b->Release();
  // The record points to its wrapper without keeping it alive. The last Release must clear that
  // pointer, or the next lookup would hand out a freed object, and must give back the project
  // reference, so the count drops to 1.
  EXPECT_EQ(project->SrcImageRecAt(0)->Wrapper, nullptr);
  EXPECT_EQ(project->GetRefCount(), 1u);
  SrcRef again = Src(project.get(), id);
  EXPECT_TRUE(again);
  EXPECT_NE(project->SrcImageRecAt(0)->Wrapper, nullptr);

  // Starts non-null so that the check below proves a failed lookup clears the output.
  IVelumoSrcImage* none = a;
  EXPECT_EQ(project->GetSourceImage(1, &none), 10u);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(project->GetSourceImageByID(7, &none), 10u);
}

// The wrapper the project makes for a computed image follows its kind.
TEST(Project, ComputedImageWrappersByKind) {
  struct Case {
    uint32_t madeAs;
    uint32_t setTo;  // through SetCompKindID, the first wrapper released after
    unsigned result;
    bool rectified;
  };
  // A wrapper needs a known kind and the parts for it. A rectified image changed to a mosaic still
  // gets a mosaic wrapper, but one changed to kind 0 gets none, and the lookup answers 2.
  const Case cases[] = {
      {kCompKindRect, kCompKindRect, 0, true},
      {kCompKindMosa, kCompKindMosa, 0, false},
      {kCompKindRect, 0, 2, false},
      {kCompKindRect, kCompKindMosa, 0, false},
      // Made as a mosaic, it has no rectified parts: no rectified wrapper.
      {kCompKindMosa, kCompKindRect, 2, false},
      {0x12345678, 0x12345678, 2, false},
  };
  for (const Case& c : cases) {
    ProjectRef project = MakeProject();
    const RXL_IMGINFO info = ImgInfo(u"a.jpg");
    uint32_t src = 0, cmp = 0, kind = 0;
    ASSERT_EQ(project->AddSourceImage(&info, &src), 0u);
    ASSERT_EQ(project->AddCmpImage(src, c.madeAs, &info, &cmp), 0u);
    IVelumoCmpImage* image = nullptr;
    // Setting the kind needs a wrapper, which is made for the old kind. It must be released before
    // the next lookup, because a living wrapper would be returned again and the new kind would not
    // be consulted.
    if (c.setTo != c.madeAs) {
      ASSERT_EQ(project->GetCmpImageByID(src, cmp, &image), 0u);
      ASSERT_EQ(image->SetCompKindID(c.setTo), 0u);
      ASSERT_EQ(image->GetCompKindID(&kind), 0u);
      EXPECT_EQ(kind, c.setTo);
      image->Release();
    }
    // A non-null marker that is never dereferenced: where the lookup fails, the output must have
    // been set to null.
    image = reinterpret_cast<IVelumoCmpImage*>(1);
    ASSERT_EQ(project->GetCmpImage(src, 0, &image), c.result) << std::hex << c.madeAs << c.setTo;
    CmpRef held = CmpRef::Adopt(image);
    EXPECT_EQ(image == nullptr, c.result != 0);
    if (!image) continue;
    // The fourth row shows both casts at work: made rectified and set to mosaic, the image is no
    // longer seen as rectified but is seen as a mosaic.
    EXPECT_EQ(dynamic_cast<IVelumoRectifiedImage*>(image) != nullptr, c.rectified);
    EXPECT_EQ(dynamic_cast<IVelumoMosaicImage*>(image) != nullptr, c.setTo == kCompKindMosa);
  }
}

TEST(Project, RemovedImagesDeleteOnlyTheProgramsOwnFiles) {
  velumo::testing::TempFolder folder("project");
  // A file is deleted only if the program recorded writing it, the record still names it, it is
  // still the same file and not a link, and the caller asked. Each row after the first breaks one
  // of these conditions.
  struct Case {
    const char* name;
    bool created;         // written by the program and recorded
    bool renamed;         // the record names another file afterwards
    bool swapped;         // the file was replaced by a link elsewhere
    uint32_t deleteFile;  // asked for
    bool deleted;
  };
  const Case cases[] = {
      {"own", true, false, false, 1, true},
      {"own-kept", true, false, false, 0, false},
      {"named-by-a-file", false, false, false, 1, false},
      {"renamed", true, true, false, 1, false},
      {"swapped-for-a-link", true, false, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder.Write(std::string(c.name) + ".tif", "pixels");
    const fs::path other = folder.Write(std::string(c.name) + "-user.tif", "user's");
    ProjectRef project = MakeProject();
    const RXL_IMGINFO srcInfo = ImgInfo(u"a.jpg"), info = ImgInfoAt(file);
    uint32_t src = 0, cmp = 0;
    ASSERT_EQ(project->AddSourceImage(&srcInfo, &src), 0u);
    ASSERT_EQ(project->AddCmpImage(src, kCompKindMosa, &info, &cmp), 0u);
    if (c.created) {
      // Adding a computed image only records a name. This call is what marks the file under that
      // name as written by the program.
      ASSERT_EQ(project->SetCmpImageFileCreated(src, cmp), 0u);
    }
    if (c.renamed) {
      IVelumoCmpImage* image = nullptr;
      ASSERT_EQ(project->GetCmpImage(src, 0, &image), 0u);
      // The mark was made for the old name, so it must not carry over to the user's file that the
      // record names now.
      ASSERT_EQ(image->SetFileName(other.u16string().c_str()), 0u);
      image->Release();
    }
    if (c.swapped) {
      fs::remove(file);
      // The path is unchanged but now leads to the user's file.
      fs::create_symlink(other, file);
    }
    SrcRef image = Src(project.get(), src);
    ASSERT_EQ(image->RemoveComputedImageByID(cmp, c.deleteFile), 0u);
    // The status is read from the link itself. Following it would test the user's file instead and
    // would miss a deleted link.
    EXPECT_EQ(!fs::exists(fs::symlink_status(file)), c.deleted);
    EXPECT_TRUE(fs::exists(other));
  }
}

TEST(Project, ClearingDeletesNoFile) {
  velumo::testing::TempFolder folder("project");
  const fs::path file = folder.Write("own.tif", "pixels");
  ProjectRef project = MakeProject();
  const RXL_IMGINFO srcInfo = ImgInfo(u"a.jpg"), info = ImgInfoAt(file);
  uint32_t src = 0, cmp = 0;
  ASSERT_EQ(project->AddSourceImage(&srcInfo, &src), 0u);
  ASSERT_EQ(project->AddCmpImage(src, kCompKindRect, &info, &cmp), 0u);
  ASSERT_EQ(project->SetCmpImageFileCreated(src, cmp), 0u);
  // The zero asks for the files to be kept. The computed image goes with its source, so both are
  // added again for the second half.
  ASSERT_EQ(project->RemoveSourceImage(0, 0), 0u);
  EXPECT_TRUE(fs::exists(file));
  // This writes a new ID into src, since IDs are not reused; the calls below depend on it.
  ASSERT_EQ(project->AddSourceImage(&srcInfo, &src), 0u);
  ASSERT_EQ(project->AddCmpImage(src, kCompKindRect, &info, &cmp), 0u);
  ASSERT_EQ(project->SetCmpImageFileCreated(src, cmp), 0u);
  // ClearProject has no argument about files and keeps even those that the program wrote.
  ASSERT_EQ(project->ClearProject(), 0u);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(project->CmpImageRecCount(), 0u);
}

TEST(Project, WrappersOutliveADestroyedProject) {
  // Held by a raw pointer because the test destroys the project itself; an owning reference would
  // release it a second time.
  auto* project = new IVelumoProjectImp(nullptr);
  const RXL_IMGINFO info = ImgInfo(u"a.jpg");
  uint32_t src = 0, cmp = 0;
  ASSERT_EQ(project->AddSourceImage(&info, &src), 0u);
  ASSERT_EQ(project->AddCmpImage(src, kCompKindRect, &info, &cmp), 0u);
  SrcRef image = Src(project, src);
  RectRef rect = Rect(image.get(), cmp);
  ASSERT_TRUE(rect);
  // The source wrapper still holds a reference at this point. The project ends anyway and must
  // detach its wrappers, which from then on answer 2 instead of reaching into freed memory.
  Fondix::StdClassFree(project);
  uint32_t id = 0;
  EXPECT_EQ(image->GetID(&id), 2u);
  EXPECT_EQ(id, kNoID);
  EXPECT_EQ(image->GetComputedImageCount(&id), 2u);
  EXPECT_EQ(rect->SetOmega(1.0), 2u);
  EXPECT_EQ(rect->GetOwner(), nullptr);
}

TEST(Project, ASourceWrapperMayHoldTheLastReference) {
  ProjectRef project = MakeProject();
  const RXL_IMGINFO info = ImgInfo(u"a.jpg");
  uint32_t src = 0;
  ASSERT_EQ(project->AddSourceImage(&info, &src), 0u);
  SrcRef image = Src(project.get(), src);
  // The count falls from 2 to 1, as the wrapper's own reference remains.
  project.reset();
  uint32_t id = 0;
  EXPECT_EQ(image->GetID(&id), 0u) << "the wrapper keeps its project alive";
  EXPECT_EQ(id, src);
  image.reset();  // ends the project from within the wrapper's end
}

TEST(Project, ImageInformationAndRuntimeRecords) {
  ProjectRef project = MakeProject();
  const RXL_IMGINFO info = ImgInfo(u"a.jpg");
  uint32_t src = 0;
  ASSERT_EQ(project->AddSourceImage(&info, &src), 0u);
  SrcRef image = Src(project.get(), src);
  project->SetModified(0);

  VelumoImageInfo ii{};
  ii.Size = kImageInfoSize - 1;
  EXPECT_EQ(image->GetImageInfo(&ii), 10u);
  ii.Size = kImageInfoSize;
  // The image was added with just a name and dimensions, so the date parts read as all ones and
  // the focal distance as -1.
  ASSERT_EQ(image->GetImageInfo(&ii), 0u);
  // Packed fields are read by value (unary plus): they may sit unaligned.
  EXPECT_EQ(+ii.Year, 0xFFFF);
  EXPECT_EQ(+ii.Second, 0xFF);
  EXPECT_EQ(+ii.FocalDistance, -1.0);
  EXPECT_EQ(+ii.Extra1, 1u);

  // The runtime record is the caller's 80 bytes, kept without a mark.
  VelumoImageAppRuntimeInfo rt{kRuntimeInfoSize, {}};
  // The bytes run from 1 to 80, all different and none zero, so a shifted or shortened copy would
  // show in the comparison.
  for (uint8_t i = 0; i < 80; ++i) rt.Data[i] = i + 1;
  ASSERT_EQ(image->SetAppRuntimeOnlyInfo(&rt), 0u);
  EXPECT_EQ(project->CheckModified(), 1);
  VelumoImageAppRuntimeInfo back{kRuntimeInfoSize, {}};
  ASSERT_EQ(image->GetAppRuntimeOnlyInfo(&back), 0u);
  EXPECT_EQ(std::memcmp(back.Data, rt.Data, 80), 0);

  // A null thumbnail is accepted and marks the project, unlike the runtime record above.
  ASSERT_EQ(image->SetThumbnail(nullptr), 0u);
  EXPECT_EQ(project->CheckModified(), 0);

  ASSERT_EQ(image->SetFileName(u"/photos/a.jpg"), 0u);
  // The valid name just set has marked the project; clearing the flag lets the check below show
  // that the refused name did not.
  project->SetModified(0);
  const std::u16string longName(300, u'n');
  EXPECT_EQ(image->SetFileName(longName.c_str()), 12u) << "a name cut would name another file";
  char16_t name[kFileNameChars];
  uint32_t length = 0;
  ASSERT_EQ(image->GetFileName(name, &length), 0u);
  // The length counts characters without the terminator, and the earlier name is still whole after
  // the refusal.
  EXPECT_EQ(std::u16string(name, length), u"/photos/a.jpg");
  EXPECT_EQ(project->CheckModified(), 1) << "not marked changed (0 is yes)";
  EXPECT_EQ(image->GetFileName(nullptr, nullptr), 10u);
}

TEST(Project, SourceImageTransforms) {
  ProjectRef project = MakeProject();
  // The optical axis starts in the middle of the image, here at (50, 40).
  const RXL_IMGINFO info = ImgInfo(u"a.jpg", 100, 80);
  uint32_t src = 0;
  ASSERT_EQ(project->AddSourceImage(&info, &src), 0u);
  SrcRef image = Src(project.get(), src);
  auto line = Item<VelumoSrcCadente>(u"L");
  line.P1 = {1, 2};
  line.P2 = {3, 4};
  ASSERT_EQ(image->AddCadente(&line, nullptr), 0u);
  auto placed = Item<VelumoSrcGCPoint>(u"P1");
  placed.Position = {10, 10};
  auto objectOnly = Item<VelumoSrcGCPoint>(u"P2");
  objectOnly.Position = {20, 20};
  // With this flag the image part of a transform skips the point, while its world coordinates
  // still change.
  objectOnly.Flags = 0x04;
  ASSERT_EQ(image->AddGCPoint(&placed, nullptr), 0u);
  ASSERT_EQ(image->AddGCPoint(&objectOnly, nullptr), 0u);
  auto marker = Item<VelumoSrcDistortionMarker>(u"M");
  marker.Points[0] = {5, 5};
  ASSERT_EQ(image->AddDistortionMarker(&marker, nullptr), 0u);

  VelumoVectorGFx move{};
  move.Size = kVectorGFxSize;
  move.Operation = VGFX_MOVE;
  move.Flags = VGFX_IMAGEPTS | VGFX_WORLDPTS;
  move.Move.ImageDelta = {10, -5};
  move.Move.WorldDelta = {1, 2};
  project->SetModified(0);
  ASSERT_EQ(image->ApplyGeometricFx(&move), 0u);
  EXPECT_EQ(project->CheckModified(), 0);
  T_POINT2D axis{};
  ASSERT_EQ(image->GetOpticalAxis(&axis), 0u);
  // The image delta of (10, -5) takes the axis from (50, 40) to (60, 35) and the line's end from
  // (3, 4) to (13, -1).
  EXPECT_DOUBLE_EQ(axis.x, 60);
  EXPECT_DOUBLE_EQ(axis.y, 35);
  ASSERT_EQ(image->GetCadente(0, &line), 0u);
  EXPECT_DOUBLE_EQ(line.P2.x, 13);
  EXPECT_DOUBLE_EQ(line.P2.y, -1);
  ASSERT_EQ(image->GetGCPoint(0, &placed), 0u);
  ASSERT_EQ(image->GetGCPoint(1, &objectOnly), 0u);
  EXPECT_DOUBLE_EQ(placed.Position.x, 20);
  // World coordinates started at zero, so they now equal the world delta of (1, 2).
  EXPECT_DOUBLE_EQ(placed.X, 1);
  EXPECT_DOUBLE_EQ(objectOnly.Position.x, 20) << "a point without position stays";
  EXPECT_DOUBLE_EQ(objectOnly.Y, 2);
  ASSERT_EQ(image->GetDistortionMarker(0, &marker), 0u);
  EXPECT_DOUBLE_EQ(marker.Points[0].x, 5) << "markers do not move";

  const T_POINT2D one{1, 0};
  ASSERT_EQ(image->SetOpticalAxis(&one), 0u);
  VelumoVectorGFx turn{};
  turn.Size = kVectorGFxSize;
  turn.Operation = VGFX_ROTATE;
  turn.Flags = VGFX_IMAGEPTS;
  // A positive angle takes the x axis to the y axis, so (1, 0) becomes (0, 1). The cosine of a
  // quarter turn is not exactly zero in floating point, hence the tolerance.
  turn.Rotate.Angle = std::numbers::pi / 2;
  ASSERT_EQ(image->ApplyGeometricFx(&turn), 0u);
  ASSERT_EQ(image->GetOpticalAxis(&axis), 0u);
  EXPECT_NEAR(axis.x, 0, 1e-12);
  EXPECT_NEAR(axis.y, 1, 1e-12);

  struct Bad {
    uint32_t size, operation, flags;
  };
  // Short, unknown, and a move of neither point set.
  for (const Bad b : {Bad{kVectorGFxSize - 1, VGFX_MOVE, VGFX_IMAGEPTS},
                      Bad{kVectorGFxSize, 6, VGFX_IMAGEPTS}, Bad{kVectorGFxSize, VGFX_MOVE, 0}}) {
    VelumoVectorGFx fx{};
    fx.Size = b.size;
    fx.Operation = b.operation;
    fx.Flags = b.flags;
    EXPECT_EQ(image->ApplyGeometricFx(&fx), 10u);
  }
  EXPECT_EQ(image->ApplyGeometricFx(nullptr), 10u);
}

TEST(Project, TracingSettingsAccessors) {
  const VelumoPyruxAcqSettings& defaults = DefaultPyruxAcqSettings();
  EXPECT_EQ(defaults.PresetCount, 5u);
  // The arguments are the preset and then the key. A missing preset or key reads as 0, so a caller
  // can't tell it from a stored zero.
  EXPECT_EQ(GV(&defaults, 1, 1), 20.0);
  EXPECT_EQ(GV(&defaults, 0, 1), 0.0) << "the manual preset has no key 1";
  EXPECT_EQ(GV(&defaults, 3, 2), -7.0);
  EXPECT_EQ(GV(&defaults, 32, 0), 0.0) << "no preset beyond the record";
  VelumoPyruxAcqSettings s = defaults;
  SV(&s, 0, 1, 3.0);
  EXPECT_EQ(std::memcmp(&s, &defaults, sizeof s), 0) << "SV adds no key";
  // Preset 4 already has key 3, so here the value is replaced.
  SV(&s, 4, 3, 11.0);
  EXPECT_EQ(GV(&s, 4, 3), 11.0);
  s.Presets[2].ValueCount = 0xFFFFFFFF;  // damaged: the walk stays in the record
  // Key 9999 matches nothing, so the search runs as far as it is allowed to. Bounded by the
  // damaged count alone, it would read far past the record.
  EXPECT_EQ(GV(&s, 2, 9999), 0.0);
}

}  // namespace
}  // namespace VelumoLib::testing

// The work file: header and chunk layout, round trips, older layouts,
// damaged input and the safe replacement of the previous file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "project_file_fixture.h"
#include "project_fixture.h"
#include "velumolib/project/areas_db.h"
#include "velumolib/project/vectors.h"

namespace VelumoLib::testing {
namespace {

using PrjBytes::GetU32;
using PrjBytes::Tag;

// Pins the exact bytes around the chunks, so a change in the header or in the set of chunks
// written for an empty project fails here first.
TEST(ProjectFile, EmptyProjectLayout) {
  ScratchDir dir;
  PrjRef project = NewProject();
  const Bytes b = SaveToFileBytes(project.get(), dir);
  // Header 44, "?Rec" 12 + 100, "SImL" 12 + 8, "CImL" 12 + 8, "SThL" 12 + 4, "EOfF" 12 + 20.
  ASSERT_EQ(b.size(), 44u + 112 + 20 + 20 + 16 + 32);
  EXPECT_EQ(GetU32(&b[0]), 0x41414141u);
  // The string is read up to its zero byte. Its 15 characters and that zero fill bytes 4 to 19,
  // just before the version at 20.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "QUENZ.VELUMO.32");
  EXPECT_EQ(GetU32(&b[20]), 0x20000u);
  // The application's data version, the same 7 that a load hands back to its caller.
  EXPECT_EQ(GetU32(&b[24]), 7u);
  for (size_t i = 28; i < 44; ++i) EXPECT_EQ(b[i], 0) << i;
  const std::vector<ChunkAt> chunks = Chunks(b);
  // Both image lists and "SThL" are written even when they hold nothing, while "CThL" is absent
  // without computed images.
  const std::vector<std::pair<std::string, uint32_t>> want = {
      {"?Rec", 100}, {"SImL", 8}, {"CImL", 8}, {"SThL", 4}, {"EOfF", 20}};
  // The count must hold before the loops below index into the chunks.
  ASSERT_EQ(chunks.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(TagText(chunks[i].tag), want[i].first);
    EXPECT_EQ(chunks[i].size, want[i].second);
    EXPECT_EQ(chunks[i].version, 0x10000u);
  }
  // Both lists: count 0 and the next ID 1.
  EXPECT_EQ(GetU32(&b[chunks[1].offset + 12]), 0u);
  EXPECT_EQ(GetU32(&b[chunks[1].offset + 16]), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[chunks[4].offset + 12])), "EOF");
  // "?Rec" is the search-parameter record after its size field.
  VelumoRctfISearchParms parms;
  // The size is filled in before the call and is not part of the file, so the comparison starts 4
  // bytes into the record.
  parms.Size = sizeof parms;
  ASSERT_EQ(project->GetRctfISearchParms(&parms), 0u);
  EXPECT_EQ(std::memcmp(&b[chunks[0].offset + 12], reinterpret_cast<uint8_t*>(&parms) + 4, 100), 0);
}

TEST(ProjectFile, FullProjectSavesLoadsAndSavesIdentically) {
  ScratchDir dir;
  PrjRef first = FullProject();
  const Bytes saved = SaveToFileBytes(first.get(), dir);
  std::vector<std::string> tags;
  for (const ChunkAt& c : Chunks(saved)) tags.push_back(TagText(c.tag));
  // The order is part of the format. Each image's own chunks follow the list that names it, which
  // is why "VeLT" and "VeVL" come back several times, and the thumbnails stand last before the end
  // marker.
  const std::vector<std::string> want = {"?Rec", "SImL", "CadL", "SGPL", "SDML", "VeLT",
                                         "VeVL", "CImL", "RGPL", "RKML", "RCML", "RRoT",
                                         "RAxs", "VeLT", "VeVL", "NCLT", "VeLT", "NCLT",
                                         "PYAS", "PYBC", "SThL", "CThL", "EOfF"};
  EXPECT_EQ(tags, want);

  // SaveToFileBytes leaves its file under this name in the scratch folder, and the load below
  // relies on that.
  const std::u16string name = dir.File("save.vpr");
  PrjRef second = NewProject();
  uint32_t appVersion = 0;
  ASSERT_EQ(LoadProjectFromFile(second.get(), name.c_str(), &appVersion), 0u);
  EXPECT_EQ(appVersion, 7u);
  // CheckModified answers 1 when there is nothing to save and 0 when there are changes. A project
  // fresh from its file must count as unchanged.
  EXPECT_EQ(second->CheckModified(), 1);
  const std::u16string again = dir.File("again.vpr");
  ASSERT_EQ(SaveProjectToFile(second.get(), again.c_str(), 7, 0), 0u);
  // Equal bytes mean that nothing FullProject sets was dropped, changed or reordered by loading.
  // The same application version 7 is passed, since it is part of the header.
  EXPECT_EQ(ReadAll(again), saved);
}

TEST(ProjectFile, LoadedProjectKeepsIdentitiesAndValues) {
  ScratchDir dir;
  PrjRef first = FullProject();
  unsigned rc = 99;
  PrjRef p = LoadBytes(SaveToFileBytes(first.get(), dir), &rc);
  ASSERT_EQ(rc, 0u);
  ASSERT_EQ(p->SrcImageRecCount(), 1u);
  ASSERT_EQ(p->CmpImageRecCount(), 2u);
  const VLS_SRCIMAGE& src = *p->SrcImageRecAt(0);
  EXPECT_EQ(src.ID, 3u);
  EXPECT_EQ(PrjBytes::WideField(src.FileName, kFileNameChars), u"/photos/façade.jpg");
  EXPECT_EQ(src.Info.Year, 2024);
  // The unary plus makes a plain value of the field. EXPECT_EQ takes its arguments by reference
  // and would otherwise bind to the field inside the record.
  EXPECT_EQ(+src.OpticalAxis.x, 2000.5);
  EXPECT_EQ(src.Cadenti.Items()[0].Flags, 5);
  EXPECT_EQ(src.GCPoints.Items()[0].Flags, 0x1B);
  EXPECT_EQ(+src.Markers.Items()[0].Points[1].y, 4.5);
  // One past the highest ID in use, 3, so an image added after loading does not take an ID already
  // given.
  EXPECT_EQ(p->NextSrcImageID(), 4u);
  const VLS_CMPIMAGE& rect = *p->CmpImageRecAt(0);
  EXPECT_EQ(+rect.OpticalAxis.y, 12.0);
  EXPECT_EQ(+rect.Trapezium[3].y, 30.0);
  ASSERT_TRUE(rect.RotoTrans);
  EXPECT_EQ(rect.Rctfd->BkColors, (std::vector<uint32_t>{0xFFFFFF, 0x102030}));
  EXPECT_EQ(PrjBytes::WideField(rect.Rctfd->AcqSettings.Presets[0].Name, 64), u"Bricks");

  IVelumoVectorsImp& set = *rect.Vectors.get();
  // The next ID comes back as it was saved. Counting the 12 vectors could not give 100.
  EXPECT_EQ(set.GetNextUniqueID(), 100u);
  uint32_t count = 0;
  set.GetCount(&count);
  EXPECT_EQ(count, 12u);
  // Vectors keep their order in the file, so the positions given by FullProject still find the
  // text at 8 and the hatch at 11.
  const VLS_VELUMOVECTOR& text = *set.RecordByIndex(8);
  ASSERT_TRUE(text.Text);
  EXPECT_EQ(*text.Text, u"Façade");
  ASSERT_TRUE(text.Font);
  EXPECT_EQ(text.Font->Size1, 240);
  EXPECT_EQ(PrjBytes::WideField(text.Font->Face, 256), u"Serif");
  const VLS_VELUMOVECTOR& hatch = *set.RecordByIndex(11);
  // std::get throws when the record holds another kind's data, so this also proves that the hatch
  // data was restored as such. The boundaries are named by unique ID and not by position.
  EXPECT_EQ(std::get<VectorHatchData>(hatch.KindData).PathVectors,
            (std::vector<VelumoVectorUniqueID>{10, 13, 16}));
  EXPECT_EQ(hatch.Vertices[2].HatchAttrA, 7);
  const VelumoLayerSettings* walls = set.LayersImp()->LayerAt(1);
  ASSERT_NE(walls, nullptr);
  EXPECT_EQ(PrjBytes::WideField(walls->CostUnit, 8), u"m2");
  EXPECT_EQ(walls->CostUnitPrice, 12.5);
}

// A map kept as set by hand came from a world file: it is read back as one
// placed by known coordinates. Fitted kinds are read as they were.
TEST(ProjectFile, ARectifiedImageMapSetByHandReadsAsPlacedByCoordinates) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {Pixara::kRtKindSetByHand, Pixara::kRtKindTwoScales},
      {Pixara::kRtKindSimilarity, Pixara::kRtKindSimilarity},
      {Pixara::kRtKindTwoScales, Pixara::kRtKindTwoScales},
      {Pixara::kRtKindScaleFromLengths, Pixara::kRtKindScaleFromLengths},
      {Pixara::kRtKindSimilarityMirror, Pixara::kRtKindSimilarityMirror}};
  // Only the kind set by hand is mapped to another one. The other rows guard against the mapping
  // reaching kinds that were fitted.
  for (const auto& [stored, read] : cases) {
    SCOPED_TRACE(stored);
    ScratchDir dir;
    PrjRef first = FullProject();
    Pixara::IGfxRotoTrans* rt = first->CmpImageRecAt(0)->RotoTrans.get();
    ASSERT_NE(rt, nullptr);
    // The coefficients are read from the map first and only the kind is replaced, so everything
    // else put back is what the map already held.
    Pixara::GfxRotoTransStreamableCoeffs before{};
    before.Size = sizeof before;
    ASSERT_EQ(rt->GetCoeffs(&before), 0);
    before.Kind = stored;
    ASSERT_EQ(rt->SetCoeffs(&before), 0);
    unsigned rc = 99;
    PrjRef p = LoadBytes(SaveToFileBytes(first.get(), dir), &rc);
    ASSERT_EQ(rc, 0u);
    ASSERT_TRUE(p->CmpImageRecAt(0)->RotoTrans);
    Pixara::GfxRotoTransStreamableCoeffs after{};
    after.Size = sizeof after;
    ASSERT_EQ(p->CmpImageRecAt(0)->RotoTrans->GetCoeffs(&after), 0);
    EXPECT_EQ(after.Kind, read);
    // Nothing else changes.
    after.Kind = before.Kind;
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
  }
}

TEST(ProjectFile, HatchExtensionSizes) {
  ScratchDir dir;
  PrjRef project = FullProject();
  const Bytes b = SaveToFileBytes(project.get(), dir);
  // The last "VeVc" of the source image's list is the associative hatch with
  // three boundaries: extension 92 + 3 * 4 after its length word.
  for (const ChunkAt& c : Chunks(b)) {
    // The source image's list comes before those of the computed images, so the first match is the
    // wanted one and the loop ends after it.
    if (c.tag != Tag("VeVL")) continue;
    size_t at = c.offset + 12 + 16;
    size_t last = 0;
    // The list's count lies 12 bytes into its payload. Elements have varying lengths, so the last
    // one is found by stepping over each: 12 header bytes plus its length word.
    for (uint32_t i = 0; i < GetU32(&b[c.offset + 24]); ++i) {
      last = at;
      at += 12 + GetU32(&b[at]);
    }
    const uint32_t elementSize = GetU32(&b[last]);
    // 560 bytes of fixed record, 88 for each of three vertices, the extension's length word and
    // its 104 bytes: 932 in all.
    EXPECT_EQ(elementSize, 560u + 88 * 3 + 4 + 104);
    // The extension ends the element, so its length word lies 104 + 4 = 108 bytes before the end.
    EXPECT_EQ(GetU32(&b[last + 12 + elementSize - 108]), 104u);
    break;
  }
}

TEST(ProjectFile, CheckAndHeaderRules) {
  ScratchDir dir;
  PrjRef project = NewProject();
  const Bytes good = SaveToFileBytes(project.get(), dir);
  struct Case {
    uint32_t magic, version;
    bool ok;
  };
  // The versions 0xFFFF and 0x20001 lie one step outside the accepted ends 0x10000 and 0x20000. A
  // zero first word is accepted as well as 0x41414141, but no other value near it.
  for (const Case& c :
       {Case{0x41414141, 0x20000, true}, Case{0, 0x10000, true}, Case{0x41414141, 0x20001, false},
        Case{0x41414141, 0xFFFF, false}, Case{0x41414142, 0x20000, false}}) {
    Bytes b = good;
    PrjBytes::PutU32(&b[0], c.magic);
    PrjBytes::PutU32(&b[20], c.version);
    const std::u16string name = dir.File("h.vpr");
    WriteAll(name, b);
    // The quick check and the full load must agree on the same bytes, though they answer
    // differently: 1 and 0 here, 0 and 2 from the loader.
    EXPECT_EQ(CheckIsVelumoPrjFile(name.c_str()), c.ok ? 1u : 0u);
    unsigned rc = 99;
    LoadBytes(b, &rc);
    EXPECT_EQ(rc, c.ok ? 0u : 2u);
  }
  // No name and no such file are plain answers of "not a work file", not errors of their own.
  EXPECT_EQ(CheckIsVelumoPrjFile(nullptr), 0u);
  EXPECT_EQ(CheckIsVelumoPrjFile(dir.File("missing.vpr").c_str()), 0u);
}

TEST(ProjectFile, SignatureModes) {
  ScratchDir dir;
  PrjRef project = NewProject();
  // These modes are refused with 10 before the target is touched, so not even an empty file may
  // appear.
  for (uint32_t mode : {1u, 3u}) {
    const std::u16string name = dir.File("sig.vpr");
    EXPECT_EQ(SaveProjectToFile(project.get(), name.c_str(), 0, mode), 10u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(name)));
  }
  const std::u16string name = dir.File("areas.dwk");
  // Mode 2 writes the areas variant, which differs in the signature string at byte 4. That string
  // has the same 15 characters, so the fields after it stay in place.
  ASSERT_EQ(SaveProjectToFile(project.get(), name.c_str(), 0, 2), 0u);
  const Bytes b = ReadAll(name);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "QUENZ.DUNERO.32");
  // Adopt takes over the reference a new object starts with. Taking another one would keep the
  // loader alive past the test.
  auto loader = Fondix::StdRef<IVelumoProjectLoaderImp>::Adopt(new IVelumoProjectLoaderImp);
  loader->SetProject(project.get());
  loader->SetFileName(name.c_str());
  // Before reading, the mode rests on the name's ending alone and is 1. Once the file has been
  // read it becomes 2.
  EXPECT_EQ(loader->ReadingMode(), 1u);
  VelumoPrjLoadParms parms;
  ASSERT_EQ(loader->Load(&parms, nullptr), 0u);
  EXPECT_EQ(loader->ReadingMode(), 2u);
}

TEST(ProjectFile, AreasVariantNames) {
  struct Case {
    const char16_t* name;
    uint32_t mode;
  };
  // Only the ending of the last part of the path counts, in either case of letters. A ".dwk"
  // further inside the name or in a folder's name does not make an areas file.
  for (const Case& c : {Case{u"/a.b/plan.DWK", 1}, Case{u"plan.v2.dwk", 1},
                        Case{u"plan.dwk.bak", 0}, Case{u"/x.dwk/plan", 0}}) {
    auto loader = Fondix::StdRef<IVelumoProjectLoaderImp>::Adopt(new IVelumoProjectLoaderImp);
    loader->SetFileName(c.name);
    // The first five characters are enough to tell the rows apart in a message, and every name in
    // the table has at least that many.
    EXPECT_EQ(loader->ReadingMode(), c.mode) << std::string(c.name, c.name + 5);
  }
}

// Loader and saver each hold the project and an areas database with one
// reference while they live, hand them out with one more, and give back
// their file name.
template <class Driver>
void ExpectDriverCarriesItsReferences() {
  PrjRef project = NewProject();
  auto db = Fondix::StdRef<IDUNERODB>::Adopt(new IDUNERODBImp);
  // The counts are compared with these starting values, since the test's own references are
  // already in them.
  const unsigned projectRefs = project->GetRefCount(), dbRefs = db->GetRefCount();
  {
    auto driver = Fondix::StdRef<Driver>::Adopt(new Driver);
    EXPECT_NE(driver->CastToTopInterface(), nullptr);
    IVelumoProject* gotProject = nullptr;
    IDUNERODB* gotDb = nullptr;
    EXPECT_EQ(driver->GetProject(nullptr), 10u);
    EXPECT_EQ(driver->GetDUNERODB(nullptr), 10u);
    // With nothing set, asking succeeds and gives null. Only a missing place for the answer is
    // refused, with 10.
    ASSERT_EQ(driver->GetProject(&gotProject), 0u);
    EXPECT_EQ(gotProject, nullptr);
    ASSERT_EQ(driver->GetDUNERODB(&gotDb), 0u);
    EXPECT_EQ(gotDb, nullptr);

    ASSERT_EQ(driver->SetProject(project.get()), 0u);
    ASSERT_EQ(driver->SetDUNERODB(db.get()), 0u);
    EXPECT_EQ(project->GetRefCount(), projectRefs + 1);
    EXPECT_EQ(db->GetRefCount(), dbRefs + 1);
    ASSERT_EQ(driver->GetProject(&gotProject), 0u);
    ASSERT_NE(gotProject, nullptr);
    EXPECT_TRUE(gotProject->SameInterface(project.get()));
    // One reference is the driver's and one belongs to the caller, who must release it. After the
    // Release below only the driver's is left.
    EXPECT_EQ(project->GetRefCount(), projectRefs + 2);
    gotProject->Release();
    ASSERT_EQ(driver->GetDUNERODB(&gotDb), 0u);
    EXPECT_EQ(gotDb, db.get());
    gotDb->Release();

    // The buffer must hold kPrjDriverNameChars characters, the closing zero included. GetFileName
    // is given no size and relies on this.
    char16_t buffer[kPrjDriverNameChars];
    uint32_t length = 0;
    EXPECT_EQ(driver->GetFileName(nullptr, nullptr), 10u);
    ASSERT_EQ(driver->SetFileName(u"/work/facciata.vwk"), 0u);
    ASSERT_EQ(driver->GetFileName(buffer, &length), 0u);
    EXPECT_EQ(std::u16string(buffer), u"/work/facciata.vwk");
    // The length leaves out the closing zero: 6 for "/work/", 8 for the name and 4 for the ending.
    EXPECT_EQ(length, 18u);
    // A name longer than the buffer is cut there; the length tells.
    const std::u16string longName = u"/" + std::u16string(300, u'a') + u".vwk";
    ASSERT_EQ(driver->SetFileName(longName.c_str()), 0u);
    // Either output may be null as long as the other is given. The length is that of the whole
    // name, here 1 + 300 + 4 = 305, even though the buffer cannot take it all.
    ASSERT_EQ(driver->GetFileName(nullptr, &length), 0u);
    EXPECT_EQ(length, longName.size());
    ASSERT_EQ(driver->GetFileName(buffer, nullptr), 0u);
    // One place is kept for the closing zero, so the text that arrives is one character shorter
    // than the buffer.
    EXPECT_EQ(std::u16string(buffer), longName.substr(0, kPrjDriverNameChars - 1));

    // Setting null lets go of both.
    ASSERT_EQ(driver->SetProject(nullptr), 0u);
    ASSERT_EQ(driver->SetDUNERODB(nullptr), 0u);
    EXPECT_EQ(project->GetRefCount(), projectRefs);
    EXPECT_EQ(db->GetRefCount(), dbRefs);
    // Both are set once more so that the driver has something to release when it goes at the end
    // of this block.
    driver->SetProject(project.get());
    driver->SetDUNERODB(db.get());
  }
  // The driver's end releases what it held.
  EXPECT_EQ(project->GetRefCount(), projectRefs);
  EXPECT_EQ(db->GetRefCount(), dbRefs);
}

TEST(ProjectFile, LoaderCarriesProjectAreasDatabaseAndName) {
  ExpectDriverCarriesItsReferences<IVelumoProjectLoaderImp>();
}

TEST(ProjectFile, SaverCarriesProjectAreasDatabaseAndName) {
  ExpectDriverCarriesItsReferences<IVelumoProjectSaverImp>();
}

// A database given to the loader and the saver changes nothing they do.
TEST(ProjectFile, AnAreasDatabaseLeavesSaveAndLoadAlone) {
  ScratchDir dir;
  PrjRef project = FullProject();
  const Bytes plain = SaveToFileBytes(project.get(), dir);
  auto db = Fondix::StdRef<IDUNERODB>::Adopt(new IDUNERODBImp);
  const std::u16string name = dir.File("withdb.vpr");
  auto saver = Fondix::StdRef<IVelumoProjectSaverImp>::Adopt(new IVelumoProjectSaverImp);
  saver->SetProject(project.get());
  saver->SetDUNERODB(db.get());
  saver->SetFileName(name.c_str());
  VelumoPrjSaveParms save;
  // Must be the version SaveToFileBytes uses, as the two files are compared including their
  // headers.
  save.AppDataVersion = 7;
  ASSERT_EQ(saver->Save(&save), 0u);
  EXPECT_EQ(ReadAll(name), plain);
  PrjRef loaded = NewProject();
  auto loader = Fondix::StdRef<IVelumoProjectLoaderImp>::Adopt(new IVelumoProjectLoaderImp);
  loader->SetProject(loaded.get());
  loader->SetDUNERODB(db.get());
  loader->SetFileName(name.c_str());
  VelumoPrjLoadParms load;
  ASSERT_EQ(loader->Load(&load, nullptr), 0u);
  EXPECT_EQ(SaveToFileBytes(loaded.get(), dir), plain);
  // Starts at 1 so that the 0 checked below must have been written by the call. It shows that
  // neither driver put a record into the database.
  uint32_t top = 1;
  EXPECT_EQ(db->GetRecCount(0, &top), 0u);
  EXPECT_EQ(top, 0u);
}

TEST(ProjectFile, FailedSaveKeepsThePreviousFile) {
  ScratchDir dir;
  const std::u16string name = dir.File("keep.vpr");
  PrjRef good = FullProject();
  ASSERT_EQ(SaveProjectToFile(good.get(), name.c_str(), 1, 0), 0u);
  const Bytes before = ReadAll(name);
  // A computed image of an unknown kind makes the writer fail.
  std::unique_ptr<VLS_CMPIMAGE> odd;
  ASSERT_EQ(good->AllocVLS_CMPIMAGE(0x3F3F3F3F, &odd), 0u);
  // The image refers to source image 3, which FullProject has, so it can be appended and its kind
  // is the one thing the writer cannot handle.
  odd->ID = 50;
  odd->SrcImageID = 3;
  ASSERT_EQ(good->AppendCmpImageRec(std::move(odd)), 0u);
  good->SetModified(1);
  EXPECT_EQ(SaveProjectToFile(good.get(), name.c_str(), 1, 0), 2u);
  EXPECT_EQ(ReadAll(name), before);
  // 0 means there are still changes to save. A save that failed must not mark the project as
  // saved, or the user's work could be dropped on closing.
  EXPECT_EQ(good->CheckModified(), 0);
  size_t files = 0;
  // Counts the files in the folder. Just the earlier work file may remain, so whatever the writer
  // had begun must be gone too.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary file left behind
}

TEST(ProjectFile, FailedLoadLeavesAnEmptyProject) {
  ScratchDir dir;
  PrjRef project = FullProject();
  const std::u16string name = dir.File("cut.vpr");
  Bytes b = SaveToFileBytes(project.get(), dir);
  // The end marker has 20 bytes of payload, so cutting 10 leaves its header whole and its payload
  // short. Everything before it reads well, and the load fails at the very last chunk.
  b.resize(b.size() - 10);  // inside the end marker's payload
  WriteAll(name, b);
  // The target starts out full, so an empty one afterwards shows that the failed load cleared both
  // the old content and what it had read so far.
  PrjRef other = FullProject();
  EXPECT_EQ(LoadProjectFromFile(other.get(), name.c_str(), nullptr), 2u);
  EXPECT_EQ(other->SrcImageRecCount(), 0u);
  // Starts at 9 so that a length of 0 must come from the call: the failed file's name is not kept
  // either.
  uint32_t length = 9;
  other->GetFileName(nullptr, &length);
  EXPECT_EQ(length, 0u);
}

TEST(ProjectFile, EveryTruncationLoadsOrAnswers2) {
  ScratchDir dir;
  PrjRef project = FullProject();
  const Bytes full = SaveToFileBytes(project.get(), dir);
  const std::vector<ChunkAt> chunks = Chunks(full);
  for (size_t len = 0; len < full.size(); ++len) {
    // Whole chunks followed by less than a chunk header: a complete file.
    bool boundary = len >= 44;
    for (const ChunkAt& c : chunks)
      if (len >= c.offset + 12 && len < c.offset + 12 + c.size) boundary = false;
    unsigned rc = 99;
    LoadBytes(Bytes(full.begin(), full.begin() + len), &rc);
    ASSERT_EQ(rc, boundary ? 0u : 2u) << "length " << len;
  }
}

TEST(ProjectFile, TopLevelTagsAndTrailingBytes) {
  ScratchDir dir;
  PrjRef project = NewProject();
  const Bytes empty = SaveToFileBytes(project.get(), dir);
  // Builds an empty project's file with one more chunk set before the end marker, whose 32 bytes
  // are 12 of header and 20 of payload. The end marker must stay last, since reading stops there.
  auto withChunk = [&](const char(&tag)[5], uint32_t size) {
    Bytes b(empty.begin(), empty.end() - 32);  // before "EOfF"
    PrjBytes::Writer w;
    w.Header(size, 0x10000, Tag(tag));
    w.Bytes(Bytes(size, 0xAB));
    b.insert(b.end(), w.data().begin(), w.data().end());
    b.insert(b.end(), empty.end() - 32, empty.end());
    return b;
  };
  struct Case {
    const char* tag;
    uint32_t size;
    unsigned rc;
  };
  // Unknown tags are stepped over by their size, zero included, and so is a "VeVc" outside its
  // list. "SImg" and "RKMe" at the top level are damage, and "WDVL" has an answer of its own, 10.
  for (const Case& c : {Case{"Zzzz", 0, 0}, Case{"Zzzz", 40, 0}, Case{"VeVc", 600, 0},
                        Case{"SImg", 1624, 2}, Case{"RKMe", 112, 2}, Case{"WDVL", 16, 10}}) {
    // Five zeroed bytes with four copied in leave the closing zero, which gives the array the
    // shape of the literal that the helper takes.
    char tag[5] = {};
    std::memcpy(tag, c.tag, 4);
    unsigned rc = 99;
    LoadBytes(withChunk(reinterpret_cast<const char(&)[5]>(tag), c.size), &rc);
    EXPECT_EQ(rc, c.rc) << c.tag;
  }
  // A chunk whose payload runs past the end.
  Bytes b = empty;
  // The end marker's size is the first word of its header. It now claims 1000 bytes where 20 are
  // left.
  PrjBytes::PutU32(&b[b.size() - 32], 1000);
  unsigned rc = 99;
  LoadBytes(b, &rc);
  EXPECT_EQ(rc, 2u);
  // Bytes after the end marker are never read.
  b = empty;
  // 14 bytes are enough for another chunk header, and its size would read as 0x04030201. A reader
  // that went on past the end marker would therefore fail.
  b.insert(b.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
  LoadBytes(b, &rc);
  EXPECT_EQ(rc, 0u);
}

TEST(ProjectFile, RequestChecks) {
  PrjRef project = NewProject();
  auto loader = Fondix::StdRef<IVelumoProjectLoaderImp>::Adopt(new IVelumoProjectLoaderImp);
  loader->SetProject(project.get());
  VelumoPrjLoadParms small;
  // A request smaller than its record is refused by its size field before anything else is looked
  // at. The loader answers 2 and the saver 10.
  small.Size = 12;
  EXPECT_EQ(loader->Load(&small, nullptr), 2u);
  auto saver = Fondix::StdRef<IVelumoProjectSaverImp>::Adopt(new IVelumoProjectSaverImp);
  saver->SetProject(project.get());
  VelumoPrjSaveParms parms;
  parms.Size = 20;
  EXPECT_EQ(saver->Save(&parms), 10u);
  parms.Size = sizeof parms;
  // The size is right again, so the refusal now comes from asking for a stream without giving one.
  parms.Flags = kPrjSaveToStream;
  EXPECT_EQ(saver->Save(&parms), 10u);
  // One image of a pair the project does not have: refused before writing.
  auto out = Fondix::StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
  parms.Flags = kPrjSaveToStream | kPrjSaveOneImage;
  parms.Stream = out.get();
  parms.SrcImageID = 1;
  parms.CmpImageID = 1;
  // Only failure is required here, not a certain code. What matters is that the stream stays
  // empty.
  EXPECT_NE(saver->Save(&parms), 0u);
  EXPECT_TRUE(out->GetData().empty());
}

TEST(ProjectFile, OneImageIntoStream) {
  PrjRef project = FullProject();
  auto out = Fondix::StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
  const uint8_t before[5] = {1, 2, 3, 4, 5};
  // The stream already holds five bytes. The saver must append after them and leave them as they
  // are.
  out->Write(before, 5);
  auto saver = Fondix::StdRef<IVelumoProjectSaverImp>::Adopt(new IVelumoProjectSaverImp);
  saver->SetProject(project.get());
  VelumoPrjSaveParms parms;
  parms.Flags = kPrjSaveToStream | kPrjSaveOneImage;
  parms.Stream = out.get();
  parms.SrcImageID = 3;
  parms.CmpImageID = 7;
  ASSERT_EQ(saver->Save(&parms), 0u);
  const Bytes all(out->GetData().begin(), out->GetData().end());
  ASSERT_EQ(std::memcmp(all.data(), before, 5), 0);
  // The chunk walker and the loader both expect the file header at byte 0, so the five leading
  // bytes are cut off first.
  const Bytes b(all.begin() + 5, all.end());
  std::vector<std::string> tags;
  for (const ChunkAt& c : Chunks(b)) tags.push_back(TagText(c.tag));
  // Only the chosen pair is written: no search parameters, tracing settings or thumbnails, and no
  // chunks of the other computed image. The end marker still closes it, so the loader reads it
  // like a whole file.
  EXPECT_EQ(tags, (std::vector<std::string>{"SImL", "CadL", "SGPL", "SDML", "VeLT", "VeVL", "CImL",
                                            "VeLT", "NCLT", "EOfF"}));
  unsigned rc = 99;
  PrjRef loaded = LoadBytes(b, &rc);
  ASSERT_EQ(rc, 0u);
  ASSERT_EQ(loaded->CmpImageRecCount(), 1u);
  // Image 7 is the mosaic. The kind shows that the image asked for was taken and not simply the
  // first in the list.
  EXPECT_EQ(loaded->CmpImageRecAt(0)->CompKind, kCompKindMosa);
}

// Images added without knowing their file lie on its rows as stored, as
// the format has it: the work file holds the format's chunks alone.
TEST(ProjectFile, ImagesAddedWithoutKnowingTheirFileAreWrittenAsTheFormatHasIt) {
  ScratchDir dir;
  PrjRef project = NewProject();
  for (const RXL_IMGINFO& info :
       {ImgInfo(u"/photos/north.jpg", 4000, 3000), ImgInfo(u"/photos/south.jpg", 1001, 600)}) {
    uint32_t id = 0;
    ASSERT_EQ(project->AddSourceImage(&info, &id), 0u);
    // IsUpright answers 1 for an image that lies on its rows as stored and 0 for one framed
    // upright.
    EXPECT_EQ(Src(project.get(), id)->IsUpright(), 1u);
  }
  const Bytes b = SaveToFileBytes(project.get(), dir);
  // The list is followed by the first image's vector set, no chunk between.
  const std::vector<ChunkAt> chunks = Chunks(b);
  std::vector<std::string> tags;
  for (const ChunkAt& c : chunks) tags.push_back(TagText(c.tag));
  // The chunk is left out altogether when no image is upright, instead of being written empty.
  EXPECT_EQ(std::count(tags.begin(), tags.end(), "SUpr"), 0);
  ASSERT_GE(tags.size(), 3u);
  EXPECT_EQ(tags[1], "SImL");
  EXPECT_EQ(tags[2], "VeLT");
  ASSERT_GE(chunks.size(), 2u);
  // Count and next ID take 8 bytes, then each image has a 12-byte header and 1624 bytes of record:
  // 3280 for two.
  EXPECT_EQ(chunks[1].size, 8u + 2 * (12 + 1624));
}

// Images framed upright as their file's EXIF orientation shows them are
// named in a chunk of their own after the list.
// Earlier versions wrote none: their images keep the rows as stored, where
// their plumb lines and points were placed.
TEST(ProjectFile, UprightImagesAreNamedAndEarlierFilesReadAsStored) {
  ScratchDir dir;
  PrjRef project = NewProject();
  uint32_t upright = 0, stored = 0;
  RXL_IMGINFO info = ImgInfo(u"/photos/portrait.jpg", 4000, 6000);
  ASSERT_EQ(project->AddSourceImage(&info, &upright), 0u);
  info = ImgInfo(u"/photos/old.jpg", 6000, 4000);
  ASSERT_EQ(project->AddSourceImage(&info, &stored), 0u);
  EXPECT_EQ(Src(project.get(), upright)->IsUpright(), 1u) << "a new image lies on its rows";
  // The frame is set after the image is added. From here on the two images differ only in the way
  // this test is about, the second being set to its stored rows explicitly.
  ASSERT_EQ(Src(project.get(), upright)->SetUpright(1), 0u);
  EXPECT_EQ(Src(project.get(), upright)->IsUpright(), 0u);
  ASSERT_EQ(Src(project.get(), stored)->SetUpright(0), 0u);
  EXPECT_EQ(Src(project.get(), stored)->IsUpright(), 1u);

  const Bytes saved = SaveToFileBytes(project.get(), dir);
  std::vector<std::string> tags;
  // Rebuilds the file without the "SUpr" chunk: the 44-byte header, then every other chunk whole.
  // Nothing else needs adjusting, since chunks are found by stepping from one to the next.
  Bytes earlier(saved.begin(), saved.begin() + 44);
  for (const ChunkAt& c : Chunks(saved)) {
    tags.push_back(TagText(c.tag));
    if (TagText(c.tag) != "SUpr")
      earlier.insert(earlier.end(), saved.begin() + long(c.offset),
                     saved.begin() + long(c.offset + 12 + c.size));
  }
  ASSERT_GE(tags.size(), 3u);
  EXPECT_EQ(tags[1], "SImL");
  EXPECT_EQ(tags[2], "SUpr");
  unsigned rc = 99;
  PrjRef loaded = LoadBytes(saved, &rc);
  ASSERT_EQ(rc, 0u);
  EXPECT_EQ(Src(loaded.get(), upright)->IsUpright(), 0u);
  EXPECT_EQ(Src(loaded.get(), stored)->IsUpright(), 1u);

  PrjRef old = LoadBytes(earlier, &rc);
  ASSERT_EQ(rc, 0u);
  EXPECT_EQ(Src(old.get(), upright)->IsUpright(), 1u) << "an earlier version's file";
  EXPECT_EQ(Src(old.get(), stored)->IsUpright(), 1u);
  // The image read from the earlier file can still be framed upright afterwards, and doing so
  // leaves the project with something to save.
  ASSERT_EQ(Src(old.get(), upright)->SetUpright(1), 0u);
  EXPECT_EQ(old->CheckModified(), 0) << "a changed frame is a change to save";
}

}  // namespace
}  // namespace VelumoLib::testing

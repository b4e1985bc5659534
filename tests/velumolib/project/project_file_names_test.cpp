// Names and texts in the work file's 8-bit fields: any character a file
// name can hold comes back, older files written in the 8-bit code page
// still read, and a text too long for its field refuses the save.
#include <gtest/gtest.h>

#include <functional>

#include "project_file_fixture.h"
#include "velumolib/project/vectors.h"

namespace VelumoLib::testing {
namespace {

// A field of the work file, reached in a project built by FullProject.
struct NamedField {
  const char* what;
  size_t bytes;  // the field's width in the file
  std::function<void(IVelumoProjectImp&, std::u16string_view)> set;
  std::function<std::u16string(IVelumoProjectImp&)> get;
};

IVelumoVectorsImp& SourceVectors(IVelumoProjectImp& p) {
  return *p.SrcImageRecAt(0)->Vectors.get();
}

template <size_t N>
void SetField(char16_t (&field)[N], std::u16string_view text) {
  Lintra::CopyToField(field, N, text);
}
template <size_t N>
std::u16string GetField(const char16_t (&field)[N]) {
  return std::u16string(Lintra::FieldText(field, N));
}

// Costs are kept for the layers of rectified images only.
IVelumoVectorsImp& RectifiedVectors(IVelumoProjectImp& p) {
  return *p.CmpImageRecAt(0)->Vectors.get();
}

void EditLayer(IVelumoProjectImp& p, const std::function<void(VelumoLayerSettings&)>& edit) {
  IVelumoLayersImp& layers = *RectifiedVectors(p).LayersImp();
  VelumoLayerSettings l = *layers.LayerAt(1);
  edit(l);
  ASSERT_EQ(layers.SetLayer(1, &l), 0u);
}

const std::vector<NamedField>& Fields() {
  static const std::vector<NamedField> fields = {
      {"photograph's file", 256,
       [](IVelumoProjectImp& p, std::u16string_view t) {
         SetField(p.SrcImageRecAt(0)->FileName, t);
       },
       [](IVelumoProjectImp& p) { return GetField(p.SrcImageRecAt(0)->FileName); }},
      {"rectified image's file", 256,
       [](IVelumoProjectImp& p, std::u16string_view t) {
         SetField(p.CmpImageRecAt(0)->FileName, t);
       },
       [](IVelumoProjectImp& p) { return GetField(p.CmpImageRecAt(0)->FileName); }},
      {"mosaic's file", 256,
       [](IVelumoProjectImp& p, std::u16string_view t) {
         SetField(p.CmpImageRecAt(1)->FileName, t);
       },
       [](IVelumoProjectImp& p) { return GetField(p.CmpImageRecAt(1)->FileName); }},
      {"image subject", 120,
       [](IVelumoProjectImp& p, std::u16string_view t) {
         SetField(p.SrcImageRecAt(0)->Info.Subject, t);
       },
       [](IVelumoProjectImp& p) { return GetField(p.SrcImageRecAt(0)->Info.Subject); }},
      {"control point code", 64,
       [](IVelumoProjectImp& p, std::u16string_view t) {
         SetField(p.SrcImageRecAt(0)->GCPoints.Items()[0].Code, t);
       },
       [](IVelumoProjectImp& p) { return GetField(p.SrcImageRecAt(0)->GCPoints.Items()[0].Code); }},
      {"vector code", 64,
       [](IVelumoProjectImp& p, std::u16string_view t) {
         SourceVectors(p).RecordByIndex(0)->Code = t;
       },
       [](IVelumoProjectImp& p) { return SourceVectors(p).RecordByIndex(0)->Code; }},
      {"vector line style", 128,
       [](IVelumoProjectImp& p, std::u16string_view t) {
         SourceVectors(p).RecordByIndex(0)->LineStyleName = t;
       },
       [](IVelumoProjectImp& p) { return SourceVectors(p).RecordByIndex(0)->LineStyleName; }},
      {"text font", 256,
       [](IVelumoProjectImp& p, std::u16string_view t) {
         SetField(SourceVectors(p).RecordByIndex(8)->Font->Face, t);
       },
       [](IVelumoProjectImp& p) {
         return GetField(SourceVectors(p).RecordByIndex(8)->Font->Face);
       }},
      {"hatch pattern", 64,
       [](IVelumoProjectImp& p, std::u16string_view t) {
         std::get<VectorHatchData>(SourceVectors(p).RecordByIndex(11)->KindData).PatternName = t;
       },
       [](IVelumoProjectImp& p) {
         return std::get<VectorHatchData>(SourceVectors(p).RecordByIndex(11)->KindData).PatternName;
       }},
      {"layer name", 256,
       [](IVelumoProjectImp& p, std::u16string_view t) {
         EditLayer(p, [t](VelumoLayerSettings& l) { SetField(l.Name, t); });
       },
       [](IVelumoProjectImp& p) {
         return GetField(RectifiedVectors(p).LayersImp()->LayerAt(1)->Name);
       }},
      {"layer cost unit", 8,
       [](IVelumoProjectImp& p, std::u16string_view t) {
         EditLayer(p, [t](VelumoLayerSettings& l) { SetField(l.CostUnit, t); });
       },
       [](IVelumoProjectImp& p) {
         return GetField(RectifiedVectors(p).LayersImp()->LayerAt(1)->CostUnit);
       }},
      {"acquisition preset", 64,
       [](IVelumoProjectImp& p, std::u16string_view t) {
         SetField(p.CmpImageRecAt(0)->Rctfd->AcqSettings.Presets[0].Name, t);
       },
       [](IVelumoProjectImp& p) {
         return GetField(p.CmpImageRecAt(0)->Rctfd->AcqSettings.Presets[0].Name);
       }},
  };
  return fields;
}

// The bytes of the text in UTF-8.
size_t Utf8Size(std::u16string_view text) {
  size_t n = 0;
  for (char16_t c : text) n += c < 0x80 ? 1 : c < 0x800 ? 2 : (c >= 0xD800 && c < 0xE000) ? 2 : 3;
  return n;
}

// The text cut to what a field of that many units holds in memory.
std::u16string Fitting(std::u16string_view text, size_t bytes) {
  return std::u16string(text.substr(0, std::min(text.size(), bytes - 1)));
}

TEST(ProjectFileNames, EveryFieldKeepsAccentsCjkQuotesAndSpaces) {
  const std::u16string texts[] = {u"/rilievi/foto \"q\" été 日本.jpg", u"m²", u"Œuvre €5 ‘x’",
                                  u"\U0001F3DB façade"};
  for (const NamedField& f : Fields()) {
    for (const std::u16string& text : texts) {
      SCOPED_TRACE(f.what);
      const std::u16string want = Fitting(text, f.bytes);
      if (Utf8Size(want) >= f.bytes) continue;  // too long for the field: below
      ScratchDir dir;
      PrjRef first = FullProject();
      f.set(*first, want);
      ASSERT_EQ(f.get(*first), want);
      const std::u16string name = dir.File("names.vwk");
      ASSERT_EQ(SaveProjectToFile(first.get(), name.c_str(), 7, 0), 0u);
      PrjRef again = NewProject();
      ASSERT_EQ(LoadProjectFromFile(again.get(), name.c_str(), nullptr), 0u);
      EXPECT_EQ(f.get(*again), want);
    }
  }
}

// Files written before held 8-bit names in the Windows code page (Latin-1
// apart from 0x80 to 0x9F); they read as they always did.
TEST(ProjectFileNames, OlderFilesWithCodePageNamesStillRead) {
  ScratchDir dir;
  PrjRef project = FullProject();
  Lintra::CopyToField(project->SrcImageRecAt(0)->FileName, kFileNameChars, u"/foto/fa#ade #.jpg");
  // The same file with the name's two marks as the older writer put them.
  const std::string mark = "/foto/fa#ade #.jpg";
  Bytes older = SaveToFileBytes(project.get(), dir);
  const auto at = std::search(older.begin(), older.end(), mark.begin(), mark.end());
  ASSERT_NE(at, older.end());
  at[8] = 0xE7;   // ç in Latin-1 and Windows-1252
  at[13] = 0x80;  // € in Windows-1252
  unsigned rc = 99;
  PrjRef loaded = LoadBytes(older, &rc);
  ASSERT_EQ(rc, 0u);
  EXPECT_EQ(PrjBytes::WideField(loaded->SrcImageRecAt(0)->FileName, kFileNameChars),
            u"/foto/façade €.jpg");
}

// A text whose UTF-8 does not fit its field would come back cut, naming
// another file: the save is refused and the previous file stays.
TEST(ProjectFileNames, ATextTooLongForItsFieldRefusesTheSave) {
  for (const NamedField& f : Fields()) {
    SCOPED_TRACE(f.what);
    ScratchDir dir;
    PrjRef project = FullProject();
    const std::u16string name = dir.File("kept.vwk");
    ASSERT_EQ(SaveProjectToFile(project.get(), name.c_str(), 7, 0), 0u);
    const Bytes before = ReadAll(name);
    // As many CJK characters as the field has bytes: each takes three.
    const std::u16string text = Fitting(std::u16string(f.bytes, u'日'), f.bytes);
    f.set(*project, text);
    EXPECT_EQ(SaveProjectToFile(project.get(), name.c_str(), 7, 0), ProjectResult::kTextTooLong);
    EXPECT_EQ(LastUnfitSaveText(), text);
    EXPECT_EQ(ReadAll(name), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "a temporary file was left";
    // A shorter one saves, and the answer forgets the refused text.
    f.set(*project, text.substr(0, (f.bytes - 1) / 3));
    EXPECT_EQ(SaveProjectToFile(project.get(), name.c_str(), 7, 0), 0u);
    EXPECT_EQ(LastUnfitSaveText(), u"");
  }
}

}  // namespace
}  // namespace VelumoLib::testing

/*
 * Checks how entity records are allocated, initialised, given an interface object, cloned and
 * freed. Records taken straight from the creator stand outside the drawing, with no ID and no
 * interface object, and each test hands them back through FreeEntityData. Entities made with New
 * belong to the drawing, and Rec reaches the record behind them. Line styles and font faces are
 * held in records as references to shared copies, so several tests compare the Shared pointers as
 * well as the values read back.
 */
#include "dravio/model/entity_creator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "dravio/model/entity_text.h"
#include "drawing_fixture.h"

namespace Dravio::testing {
namespace {

class CreatorTest : public DrawingTest {
 protected:
  // Returns a borrowed pointer: the reference that GetEntityCreator adds is given up at once, so
  // callers must not release the result or use it after the drawing is gone.
  ICADEntityCreator* Creator() {
    ICADEntityCreator* c = nullptr;
    drawing->GetEntityCreator(&c);
    c->Release();  // the drawing keeps it alive
    return c;
  }
};

// The defaults matter to other tests as well: the end point at (1, 1) is what gives a fresh line
// its box up to (1, 1).
TEST_F(CreatorTest, FreshLineHasTheHeaderDefaults) {
  CADEntityDataHdr* r = nullptr;
  ASSERT_EQ(Creator()->AllocEntityData(CAD_ENTITY_LINE, 77, &r), 0);
  EXPECT_EQ(r->IntfID, CAD_ENTITY_LINE);
  EXPECT_EQ(r->AppID, 77u);
  EXPECT_EQ(r->Flags, 0xCu);
  EXPECT_TRUE(r->Color.IsIndex());
  EXPECT_EQ(r->Color.Index(), 7);
  EXPECT_EQ(r->LineStyle.Get().Flags & CAD_LNSTYLE_NAMED, 0u);
  EXPECT_EQ(CADLineStyleNumber(r->LineStyle.Get()), 0u);
  EXPECT_EQ(r->LineStyleSz, -2);
  EXPECT_EQ(r->LineWidth, 0);
  EXPECT_EQ(r->PtSymbolSz, -2);
  EXPECT_EQ(r->LayerIndex, 0u);
  EXPECT_FALSE(r->BBox.IsValid());
  EXPECT_EQ(r->ID, nullptr);
  EXPECT_EQ(r->Entity, nullptr);
  auto* line = static_cast<CADEntityData_Line*>(r);
  EXPECT_EQ(line->Pt[1].x, 1.0);
  EXPECT_EQ(line->Pt[1].y, 1.0);
  EXPECT_EQ(line->Pt[0].flags, 0u);
  // No interface object was built for this record, so it can be freed without the detaching that
  // InterfaceIsBuiltOnceAndCounted needs.
  EXPECT_EQ(Creator()->FreeEntityData(r), 0);
}

// InitEntityDataHdr can be run on a record already in use: it puts Flags back from 0xFFFF to 0xC
// but keeps the kind, the application ID and the pixel box.
TEST_F(CreatorTest, InitLeavesTypeAppIdAndPixelBoxAlone) {
  CADEntityDataHdr* r = nullptr;
  ASSERT_EQ(Creator()->AllocEntityData(CAD_ENTITY_POINT, 5000, &r), 0);
  r->BBox2DPix = {1, 2, 3, 4};
  r->Flags = 0xFFFF;
  EXPECT_EQ(Creator()->InitEntityDataHdr(r), 0);
  EXPECT_EQ(r->IntfID, CAD_ENTITY_POINT);
  EXPECT_EQ(r->AppID, 5000u);
  // The braces make a plain int copy, so EXPECT_EQ binds its reference to that and not to the
  // field itself.
  EXPECT_EQ(int{r->BBox2DPix.bottom}, 4);
  EXPECT_EQ(r->Flags, 0xCu);
  EXPECT_EQ(static_cast<CADEntityData_Point*>(r)->PtSymbolID, -2);
  Creator()->FreeEntityData(r);
  EXPECT_EQ(Creator()->InitEntityDataHdr(nullptr), 10);
}

TEST_F(CreatorTest, UnsupportedKindsAreRefused) {
  for (unsigned type : {0u, 8u, 12u, 13u, 18u, 0xF000u}) {
    // A non-null start value that is never dereferenced; it shows that a refusal sets the output
    // to null. The creator answers 1 for such a kind, NewEntity answers 10.
    CADEntityDataHdr* r = reinterpret_cast<CADEntityDataHdr*>(1);
    EXPECT_EQ(Creator()->AllocEntityData(type, 0, &r), 1) << type;
    EXPECT_EQ(r, nullptr);
    ICADEntity* e = nullptr;
    EXPECT_EQ(drawing->NewEntity(type, 0, &e, 0), 10) << type;
    EXPECT_EQ(e, nullptr);
  }
  // Checked after the loop, so that a refused NewEntity is shown to leave nothing behind in the
  // drawing.
  EXPECT_EQ(drawing->GetEntityCount(), 0u);
}

TEST_F(CreatorTest, SquareUsesTheRectangleRecord) {
  EntityRef square = New(CAD_ENTITY_SQUARE);
  EXPECT_EQ(Rec(square.get())->IntfID, CAD_ENTITY_SQUARE);
  EXPECT_EQ(square->GetPtCount(), 4u);
}

// The first AllocEntityIntf leaves two references, one for the record and one for the caller. The
// second builds nothing and only adds a reference for its caller, making three.
TEST_F(CreatorTest, InterfaceIsBuiltOnceAndCounted) {
  CADEntityDataHdr* r = nullptr;
  ASSERT_EQ(Creator()->AllocEntityData(CAD_ENTITY_LINE, 0, &r), 0);
  ASSERT_EQ(Creator()->AllocEntityIntf(r), 0);
  ICADEntity* first = r->Entity;
  EXPECT_EQ(first->GetRefCount(), 2u);  // the record's and the caller's
  ASSERT_EQ(Creator()->AllocEntityIntf(r), 0);
  EXPECT_EQ(r->Entity, first);
  EXPECT_EQ(first->GetRefCount(), 3u);
  // Gives back the two callers' references, which leaves one.
  first->Release();
  first->Release();
  // The record's own reference goes last, as the drawing does it.
  auto* imp = dynamic_cast<ICADEntityImp*>(first);
  // Detach has to come before the Release, since that drops the last reference and the object may
  // not be touched afterwards. The record is freed only once its object is gone.
  imp->Detach();
  first->Release();
  Creator()->FreeEntityData(r);
}

TEST_F(CreatorTest, CloneIsUnselectedVisibleSelectableAndKeepsAttributes) {
  AddLayers(3);
  EntityRef line = New(CAD_ENTITY_LINE, 12);
  CADEntityDataHdr* src = Rec(line.get());
  line->SetLayerIndex(2);
  GfxColor red{};
  Pixara::GfxColor::SetRGB(&red, 0xFF);
  line->SetColor(&red);
  line->SetZ(4.5);
  line->SetCode(u"L-1");
  line->SetRemark(u"note");
  line->Select(0, 0);
  // The last argument 1 keeps the line selected although it is being hidden. The assertion after
  // it makes sure of that, otherwise the cleared bit in the copy would prove nothing.
  line->ChangeFlag(CADEF_CLOSED | CADEF_DRAWHINT | CADEF_HIDDEN | CADEF_NOTSELECTABLE, 1, 1);
  ASSERT_EQ(src->Flags & CADEF_SELECTED, CADEF_SELECTED);

  CADEntityDataHdr* copy = nullptr;
  ASSERT_EQ(Creator()->CloneEntityData(src, &copy), 0);
  EXPECT_EQ(copy->Flags & (CADEF_SELECTED | CADEF_HIDDEN | CADEF_NOTSELECTABLE), 0u);
  EXPECT_EQ(copy->Flags & (CADEF_CLOSED | CADEF_DRAWHINT), CADEF_CLOSED | CADEF_DRAWHINT);
  EXPECT_EQ(copy->ID, nullptr);
  EXPECT_EQ(copy->Entity, nullptr);
  EXPECT_EQ(copy->PrevSelected, nullptr);
  EXPECT_EQ(copy->LayerIndex, 2u);
  EXPECT_EQ(copy->Color.Value, 0xFFu);
  EXPECT_EQ(copy->Z, 4.5);
  EXPECT_EQ(copy->AppID, 12u);
  // The code must be equal in text but held at another address, so that freeing the copy does not
  // take the source's string with it.
  ASSERT_NE(copy->Code, nullptr);
  EXPECT_NE(copy->Code, src->Code);
  EXPECT_EQ(*copy->Code, u"L-1");
  EXPECT_EQ(*copy->Remark, u"note");
  EXPECT_EQ(static_cast<CADEntityData_Line*>(copy)->Pt[1].x, 1.0);
  Creator()->FreeEntityData(copy);
}

// Records keep their line style as a reference to one shared copy per
// distinct style; each entity still reads back the bytes it was given.
TEST_F(CreatorTest, LineStylesAreSharedPerDistinctStyleAndReadBackWhole) {
  const auto named = [](std::u16string_view name) {
    CADLineStyle s{};
    CADLineStyleSetName(s, name);
    return s;
  };
  // The styles start zeroed because whole structures are compared with memcmp further down,
  // including bytes that the setters may not write.
  CADLineStyle numbered{};
  CADLineStyleSetNumber(numbered, 3);
  CADLineStyle longName{};
  // Ten characters more than CAD_LNSTYLE_NAME_LEN: whatever the setter keeps of the name must
  // still be shared and come back byte for byte.
  CADLineStyleSetName(longName, std::u16string(CAD_LNSTYLE_NAME_LEN + 10, u'x'));
  const struct {
    CADLineStyle a, b;
    bool shared;
  } cases[] = {
      {named(u"DASHED"), named(u"DASHED"), true},
      {named(u"DASHED"), named(u"DOTTED"), false},
      {named(u"DASHED"), named(u"dashed"), false},  // same style, other bytes
      {numbered, numbered, true},
      {numbered, named(u"DASHED"), false},
      {longName, longName, true},
  };
  for (const auto& c : cases) {
    // Two different kinds are used, so the sharing is shown to reach across kinds and not just
    // between lines.
    EntityRef a = New(CAD_ENTITY_LINE), b = New(CAD_ENTITY_POLYLINE);
    ASSERT_EQ(a->SetLineStyle(&c.a), 0);
    ASSERT_EQ(b->SetLineStyle(&c.b), 0);
    CADLineStyle gotA{}, gotB{};
    ASSERT_EQ(a->GetLineStyle(&gotA), 0);
    ASSERT_EQ(b->GetLineStyle(&gotB), 0);
    EXPECT_EQ(std::memcmp(&gotA, &c.a, sizeof gotA), 0);
    EXPECT_EQ(std::memcmp(&gotB, &c.b, sizeof gotB), 0);
    EXPECT_EQ(Rec(a.get())->LineStyle.Shared == Rec(b.get())->LineStyle.Shared, c.shared);
    // A clone shares the source's copy; freeing it leaves the source's intact.
    CADEntityDataHdr* copy = nullptr;
    ASSERT_EQ(Creator()->CloneEntityData(Rec(a.get()), &copy), 0);
    EXPECT_EQ(copy->LineStyle.Shared, Rec(a.get())->LineStyle.Shared);
    Creator()->FreeEntityData(copy);
    // Read again after the copy is freed: the shared style must outlive a user that lets go of it.
    ASSERT_EQ(a->GetLineStyle(&gotA), 0);
    EXPECT_EQ(std::memcmp(&gotA, &c.a, sizeof gotA), 0);
  }
  // The record's own field is a pointer, not the style's 516 bytes.
  EXPECT_LT(sizeof(CADEntityDataHdr), sizeof(CADLineStyle));
}

// Texts keep their font face as a reference to one shared copy per
// distinct face; each reads back the face it was given, a clone shares it.
TEST_F(CreatorTest, TextFacesAreSharedPerDistinctFaceAndReadBackWhole) {
  // The font record is packed and may lie on any byte: its face goes in and
  // out as bytes.
  constexpr std::size_t kFaceAt = offsetof(CADEntityTextFontSettings, Face);
  // Copies at most 255 characters into a zeroed record, so a shorter face is followed by zeros.
  // Size holds the record size, not the font height, which goes into Size1.
  const auto font = [](std::u16string_view face, int size) {
    CADEntityTextFontSettings f{};
    f.Size = kText2PFontSettingsSize;
    std::memcpy(reinterpret_cast<unsigned char*>(&f) + kFaceAt, face.data(),
                std::min<std::size_t>(face.size(), 255) * sizeof(char16_t));
    f.Size1 = size;
    return f;
  };
  // Copies the face into an aligned array first; the length is then found by its terminating zero,
  // which must lie within CAD_TEXT_FACE_LEN.
  const auto faceOf = [](const CADEntityTextFontSettings& f) {
    char16_t chars[CAD_TEXT_FACE_LEN];
    std::memcpy(chars, reinterpret_cast<const unsigned char*>(&f) + kFaceAt, sizeof chars);
    return std::u16string(chars, std::char_traits<char16_t>::length(chars));
  };
  const std::u16string longFace(255, u'F');
  const struct {
    // The sharing depends on the face alone: Arial at 10 and Arial at 30 use one copy, and each
    // text keeps its own size.
    CADEntityTextFontSettings a, b;
    bool shared;
  } cases[] = {
      {font(u"Arial", 10), font(u"Arial", 30), true},
      {font(u"Arial", 10), font(u"DejaVu Sans", 10), false},
      {font(longFace, 10), font(longFace, 12), true},
      {font(u"", 10), font(u"", 10), true},
  };
  for (const auto& c : cases) {
    EntityRef a = New(CAD_ENTITY_TEXT), b = New(CAD_ENTITY_TEXT);
    auto* ta = dynamic_cast<ICADEntityText*>(a.get());
    auto* tb = dynamic_cast<ICADEntityText*>(b.get());
    ASSERT_TRUE(ta && tb);
    ASSERT_EQ(ta->SetFontSettings(&c.a), 0);
    ASSERT_EQ(tb->SetFontSettings(&c.b), 0);
    CADEntityTextFontSettings gotA{}, gotB{};
    gotA.Size = gotB.Size = kText2PFontSettingsSize;
    ASSERT_EQ(ta->GetFontSettings(&gotA), 0);
    ASSERT_EQ(tb->GetFontSettings(&gotB), 0);
    EXPECT_EQ(faceOf(gotA), faceOf(c.a));
    EXPECT_EQ(faceOf(gotB), faceOf(c.b));
    // Copied to locals because EXPECT_EQ takes references, which must not be bound to fields of a
    // packed record.
    const int32_t sizeGot = gotB.Size1, sizeGiven = c.b.Size1;
    EXPECT_EQ(sizeGot, sizeGiven);
    const auto* ra = static_cast<const CADEntityData_Text*>(Rec(a.get()));
    const auto* rb = static_cast<const CADEntityData_Text*>(Rec(b.get()));
    EXPECT_EQ(ra->Face.Shared == rb->Face.Shared, c.shared);
    CADEntityDataHdr* copy = nullptr;
    ASSERT_EQ(Creator()->CloneEntityData(Rec(a.get()), &copy), 0);
    EXPECT_EQ(static_cast<const CADEntityData_Text*>(copy)->Face.Shared, ra->Face.Shared);
    Creator()->FreeEntityData(copy);
  }
  // A new text has the default face.
  EntityRef fresh = New(CAD_ENTITY_TEXT);
  EXPECT_EQ(
      std::u16string_view(static_cast<const CADEntityData_Text*>(Rec(fresh.get()))->Face.Get()),
      u"Arial");
}

// A bare header on the stack is enough here, since the kind is refused with 21 before anything is
// copied. The output is set to null all the same.
TEST_F(CreatorTest, CloneOfAnUnknownKindAnswers21) {
  CADEntityDataHdr fake{};
  fake.IntfID = CAD_ENTITY_ELLIPSE;
  CADEntityDataHdr* copy = reinterpret_cast<CADEntityDataHdr*>(1);
  EXPECT_EQ(Creator()->CloneEntityData(&fake, &copy), 21);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(Creator()->CloneEntityData(nullptr, &copy), 10);
}

TEST_F(CreatorTest, FreeingASelectedRecordLeavesTheSelectionFirst) {
  EntityRef a = New(CAD_ENTITY_POINT);
  EntityRef b = New(CAD_ENTITY_POINT);
  a->Select(0, 0);
  b->Select(0, 0);
  unsigned count = 0;
  drawing->GetSelectedCount(&count);
  ASSERT_EQ(count, 2u);
  // Drops the test's own reference before the drawing deletes the entity at index 0, which is the
  // one created first.
  a.reset();
  ASSERT_EQ(drawing->DeleteEntityAt(0), 0);
  drawing->GetSelectedCount(&count);
  EXPECT_EQ(count, 1u);
  // With the first entity gone from the selection, the second moves up from selected index 1 to 0.
  ICADEntity* first = nullptr;
  ASSERT_EQ(drawing->GetSelectedEntity(0, &first), 0);
  EXPECT_EQ(first, b.get());
  first->Release();
}

}  // namespace
}  // namespace Dravio::testing

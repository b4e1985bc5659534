// Cut, copy and paste through the program's clipboard in the real windows:
// objects between a photograph's window and a rectified image's, a picture
// into the raster paste tool, and damaged clipboard content refused.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/pixara/roto_trans_imp.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/clipboard_codec.h"
#include "velumo/foundation/fenzo_cmd_set.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/source_entities.h"
#include "velumo/imagewin/velumo_clipboard.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rctfd_raster_edit.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/src_img_undo_handler.h"

namespace velumo::harness {
namespace {

// Command numbers sent through s.Command, the same ones Enabled looks up in the window's command
// sets, so a test can check that an item is offered before running it.
constexpr std::uint16_t kUndo = 201, kRedo = 202, kCut = 203, kCopy = 204, kPaste = 205;
constexpr std::uint16_t kSelectAll = 208;

// Builds the zeroed record the image's Add calls are given here: Size holds the record's own byte
// count and ID starts with every bit set. Fields a test leaves alone therefore stay zero. Records
// that are only read into are made without it, but their Size is still set before each Get call.
template <class Rec>
Rec NewRec() {
  Rec r{};
  r.Size = sizeof r;
  r.ID = 0xFFFFFFFF;
  return r;
}

// A plumb line, a control point, a marker and a construction line on the
// photograph, shown in its window.
void PopulateSource(TSourceImageForm& w) {
  // The order matters: records go into the image first, the drawing is then filled from them, and
  // the undo stack is reset last, so that the step counts the tests check start from the finished
  // scene.
  auto* image = w.SourceImage();
  std::uint32_t index = 0;
  auto c = NewRec<VelumoLib::VelumoSrcCadente>();
  // The count takes in the closing zero: two characters and the terminator make 3.
  std::copy_n(u"V1", 3, c.Code);
  c.P1 = {100, 50};
  c.P2 = {102, 400};
  image->AddCadente(&c, &index);
  auto p = NewRec<VelumoLib::VelumoSrcGCPoint>();
  std::copy_n(u"P1", 3, p.Code);
  p.Position = {200, 210};
  p.X = 10, p.Y = 20, p.Z = 3;
  // Deliberately not 1.0: the paste test expects the copy's weight to come back as 1.0, which
  // shows that the value was reset rather than carried over.
  p.Weight = 0.5;
  p.Flags = 0x1A;  // bits 1, 3 and 4: cleared by a paste
  image->AddGCPoint(&p, &index);
  auto m = NewRec<VelumoLib::VelumoSrcDistortionMarker>();
  m.Points[0] = {10, 10}, m.Points[1] = {110, 10}, m.Points[2] = {60, 30};
  image->AddDistortionMarker(&m, &index);
  const VelumoLib::VelumoVectorKind kind{VelumoLib::VVK_XLINE, 0};
  VelumoLib::IVelumoVector* raw = nullptr;
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  w.Vectors()->NewVectorEx(&kind, &raw, VelumoLib::kNoVectorUniqueID, u"XL", &runtime);
  // Adopt takes over the reference the call handed out, so it is released with v at the end of the
  // function.
  const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  // Gives the line the vertices (20, 10) and (300, 150), with the world point equal to the image
  // point since this scene sets up no georeference.
  for (double x : {20.0, 300.0}) {
    VelumoLib::VelumoVectorVertex vtx{};
    vtx.Size = sizeof vtx;
    vtx.ImagePt = vtx.WorldPt = {x, x / 2};
    v->AddVtx(&vtx, nullptr);
  }
  // Emptied before loading, so that entities already in the drawing do not stand beside a second
  // set built from the same records.
  w.Drawing()->Clear();
  LoadDrawingEntities(w.Drawing(), image);
  w.ReloadDrawing(false);
  if (auto* undo = SrcImgUndo()) undo->SetForm(&w);
  // Forgets any steps of the set-up under this window's key; the first paste can then be expected
  // to be step 1.
  AppUndoStack->ResetForDocument(w.DocKey());
}

// Control point PR1 at (10, 10) of the rectified image.
void AddPointPR1(VelumoLib::IVelumoRectifiedImage* image) {
  auto p = NewRec<VelumoLib::VelumoRctfdGCPoint>();
  std::copy_n(u"PR1", 4, p.Code);
  p.ImagePt = {10, 10};
  std::uint32_t index = 0;
  ASSERT_EQ(image->AddGCPoint(&p, &index), 0u);
}

// Asks the window for fresh command sets on each call instead of reading a menu's state. The
// checked set is filled as well but not looked at.
bool Enabled(TBaseImageForm& w, std::uint16_t id) {
  TFenzoCmdSet enabled, checked;
  w.UpdateSets(enabled, checked);
  return enabled.Contains(id);
}

// Selects every entity of the pair.
void PickEntities(TBaseImageForm& w, const TEntityAppID& pair) {
  auto* drawing = w.Drawing();
  for (unsigned i = 0; i < drawing->GetEntityCount(); ++i) {
    Dravio::ICADEntity* raw = nullptr;
    drawing->GetEntityAt(i, &raw);
    const auto e = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
    TEntityAppID p;
    e->GetIntfID(&p.Type);
    e->GetAppID(&p.AppId);
    // This adds to whatever is selected, as nothing here clears the selection first. A caller that
    // wants the pair alone unselects everything before calling, as the cut below does.
    if (p == pair) e->Select(0, 1);
  }
  w.ReloadDrawing(false);
}

unsigned SelectedCount(TBaseImageForm& w) {
  unsigned n = 0;
  w.Drawing()->GetSelectedCount(&n);
  return n;
}

// The counter is passed as a pointer to member, so one helper serves plumb lines, control points
// and markers alike. The status is not checked: n starts at 0, and a test expecting some other
// number fails if nothing was written.
std::uint32_t SrcCount(TSourceImageForm& w,
                       unsigned (VelumoLib::IVelumoSrcImage::*count)(std::uint32_t*)) {
  std::uint32_t n = 0;
  (w.SourceImage()->*count)(&n);
  return n;
}

// Replaces the whole clipboard with a single format. The clipboard takes ownership of the
// QMimeData, so it must not be deleted here.
void PutOnClipboard(const QString& mime, const QByteArray& bytes) {
  auto* data = new QMimeData();
  data->setData(mime, bytes);
  QGuiApplication::clipboard()->setMimeData(data);
}

class ClipboardSessionTest : public SessionTest {
 protected:
  // The base set-up runs first, then the backend is switched. The tests read and write
  // QGuiApplication's clipboard directly, and the clipboard manager has to work on that same
  // content for their checks to mean anything.
  void SetUp() override {
    SessionTest::SetUp();
    SetClipboardBackendForTesting(MakeSystemClipboardBackend());
  }
};

TEST_F(ClipboardSessionTest, CopyAndPasteInAPhotographWindowMakeNewObjectsInOneStep) {
  RunSession([](TSession& s) {
    const auto id = s.NewProjectWithImage(s.WriteGridPicture());
    TSourceImageForm* w = s.OpenSourceFromTree(id);
    ASSERT_NE(w, nullptr);
    PopulateSource(*w);
    s.Target(w);
    EXPECT_FALSE(Enabled(*w, kCopy)) << "nothing selected";
    w->DoCmd_SelectAll();
    s.Settle();
    ASSERT_TRUE(s.Command(kCopy));
    // 1 is the answer for objects; the picture test further down gets 2 for an image.
    EXPECT_EQ(ClipboardMgr()->CanPaste(), 1);
    // Taken after the copy and right before the paste, so that the comparison after Undo covers
    // the paste alone.
    const std::string before = s.ProjectSnapshot();
    ASSERT_TRUE(s.Command(kPaste));
    const std::string after = s.ProjectSnapshot();
    EXPECT_EQ(AppUndoStack->StepCount(w->DocKey(), false), 1u);
    // One plumb line, one control point, one marker and one construction line, with the originals
    // no longer selected.
    EXPECT_EQ(SelectedCount(*w), 4u) << "the pasted objects are the selection";
    ASSERT_TRUE(s.Command(kUndo));
    EXPECT_EQ(s.ProjectSnapshot(), before);
    ASSERT_TRUE(s.Command(kRedo));
    EXPECT_EQ(s.ProjectSnapshot(), after);
    EXPECT_EQ(SrcCount(*w, &VelumoLib::IVelumoSrcImage::GetCadentiCount), 2u);
    EXPECT_EQ(SrcCount(*w, &VelumoLib::IVelumoSrcImage::GetGCPointCount), 2u);
    EXPECT_EQ(SrcCount(*w, &VelumoLib::IVelumoSrcImage::GetDistortionMarkerCount), 2u);
    std::uint32_t vectors = 0;
    w->Vectors()->GetCount(&vectors);
    EXPECT_EQ(vectors, 2u);
    VelumoLib::VelumoSrcGCPoint first{}, pasted{};
    first.Size = pasted.Size = sizeof first;
    w->SourceImage()->GetGCPoint(0, &first);
    w->SourceImage()->GetGCPoint(1, &pasted);
    EXPECT_NE(pasted.ID, first.ID);
    EXPECT_NE(std::u16string(pasted.Code), std::u16string(first.Code));
    // The original has weight 0.5 and flags 0x1A, and neither is carried over. The position is
    // kept, so the new point lies exactly on the old one.
    EXPECT_EQ(pasted.Weight, 1.0);
    EXPECT_EQ(pasted.Flags, 0u);
    EXPECT_EQ(pasted.Position.x, 200.0);

    // Cut: the copy, then the selection's deletion as its own step.
    w->DoCmd_UnselectAll();
    // There are two control points by now, the original and the pasted one, and both are picked.
    // The cut must therefore bring their count from 2 to 0 while the two plumb lines stay.
    PickEntities(*w, kSrcGCPointEntity);
    ASSERT_TRUE(s.Command(kCut));
    EXPECT_EQ(SrcCount(*w, &VelumoLib::IVelumoSrcImage::GetGCPointCount), 0u);
    EXPECT_EQ(SrcCount(*w, &VelumoLib::IVelumoSrcImage::GetCadentiCount), 2u);
    // The paste that was redone is step 1 and the cut is step 2; writing to the clipboard adds no
    // step.
    EXPECT_EQ(AppUndoStack->StepCount(w->DocKey(), false), 2u);
    ASSERT_TRUE(s.Command(kPaste));
    EXPECT_EQ(SrcCount(*w, &VelumoLib::IVelumoSrcImage::GetGCPointCount), 2u);
  });
}

TEST_F(ClipboardSessionTest, ObjectsOfAPhotographGoIntoARectifiedImage) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TSourceImageForm* src = s.OpenSourceFromTree(scene.srcId);
    ASSERT_NE(src, nullptr);
    PopulateSource(*src);
    src->DoCmd_SelectAll();
    // Called on the manager directly, without the command, so the photograph's window need not be
    // the target here.
    ClipboardMgr()->Copy(*src);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    s.Target(w);
    s.Settle();
    EXPECT_TRUE(Enabled(*w, kPaste));
    ASSERT_TRUE(s.Command(kPaste));
    std::uint32_t n = 0;
    w->RectifiedImage()->GetGCPointCount(&n);
    ASSERT_EQ(n, 1u) << "the control point";
    VelumoLib::VelumoRctfdGCPoint p{};
    p.Size = sizeof p;
    w->RectifiedImage()->GetGCPoint(0, &p);
    // rfind with start 0 can match only at the beginning, so a result of 0 means that the new code
    // starts with the prefix from the message table. The rest of the code is left open.
    EXPECT_EQ(std::u16string(p.Code).rfind(GetMsg(msg::m5501).toStdU16String(), 0), 0u);
    EXPECT_EQ(p.Flags & 0x1Fu, 0u);
    EXPECT_EQ(p.ImagePt.x, 200.0) << "no georeference: the image position is kept";
    EXPECT_EQ(p.Z, 3.0);
    std::uint32_t vectors = 0;
    w->Vectors()->GetCount(&vectors);
    EXPECT_EQ(vectors, 1u) << "the construction line; plumb line and marker stay behind";
    EXPECT_EQ(SelectedCount(*w), 2u);
  });
}

// Objects of a rectified image pasted into a rectified image: placed by
// their world coordinates when the image is georeferenced, measures
// measured again, all in one step that Undo takes away.
TEST_F(ClipboardSessionTest, RectifiedObjectsArePlacedByTheirWorldCoordinates) {
  for (const bool georef : {false, true}) {
    SCOPED_TRACE(georef ? "georeferenced" : "pixels only");
    RunSession([&](TSession& s) {
      const TScene scene = MakeScene(s);
      VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
      if (georef) {
        // World = (1000, 2000) + 0.01 * drawing.
        Pixara::GfxRotoTransStreamableCoeffs c = Pixara::IdentityRotoTransCoeffs();
        // Drawing units are a hundredth of a world unit here, so going back from world to image
        // subtracts the origin and divides by 0.01.
        c.SpaceOrigin = {1000, 2000};
        c.ScaleX = c.ScaleY = 0.01;
        auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(new Pixara::IGfxRotoTransImp());
        ASSERT_EQ(rt->SetCoeffs(&c), 0);
        ASSERT_EQ(image->SetRotoTrans(rt.get()), 0u);
      }
      std::uint32_t index = 0;
      auto p = NewRec<VelumoLib::VelumoRctfdGCPoint>();
      std::copy_n(u"PR1", 4, p.Code);
      // The image position disagrees with the world position on purpose. World (1005, 2006) gives
      // (5 / 0.01, 6 / 0.01) = (500, 600) in the georeferenced image, so the pasted point's place
      // shows which of the two was used.
      p.ImagePt = {10, 10};
      p.X = 1005, p.Y = 2006, p.Z = 7;
      p.Flags = 0x1B;  // every bit a paste clears but "not placed"
      ASSERT_EQ(image->AddGCPoint(&p, &index), 0u);
      auto m = NewRec<VelumoLib::VelumoRctfdComputedMeasure>();
      // A 3-4-5 triangle: the measure is 500 long in pixels and 500 * 0.01 = 5 in world units.
      // Length is left at zero in the record, so the value read after the paste must have been
      // computed.
      m.P1 = {0, 0}, m.P2 = {300, 400};
      m.Flags = 1;
      ASSERT_EQ(image->AddComputedMeasure(&m, &index), 0u);
      auto k = NewRec<VelumoLib::VelumoRctfdKnownMeasure>();
      k.P1 = {20, 20}, k.P2 = {20, 220};
      k.Length = 2;
      ASSERT_EQ(image->AddKnownMeasure(&k, &index), 0u);
      AddVector(image, VelumoLib::VVK_LINE, {{5, 5}, {6, 6}});
      {
        // The line's world points say where it belongs.
        VelumoLib::IVelumoVectors* raw = nullptr;
        image->GetVectors(&raw);
        const auto set = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(raw);
        VelumoLib::IVelumoVector* rawV = nullptr;
        set->GetVectorByIndex(0, &rawV);
        const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(rawV);
        VelumoLib::VelumoVectorVertex vx{};
        vx.Size = sizeof vx;
        v->GetVtx(0, &vx);
        // Again at odds with the image point (5, 5): 1 / 0.01 puts the pasted vertex at x = 100
        // when the image is georeferenced, and without a georeference it stays at 5.
        vx.WorldPt = {1001, 2001};
        v->SetVtx(0, &vx);
      }
      TRectifiedImageForm* w = Open(s, scene);
      ASSERT_NE(w, nullptr);
      s.Target(w);
      ASSERT_TRUE(s.Command(kSelectAll));
      ASSERT_TRUE(s.Command(kCopy));
      ASSERT_TRUE(s.Command(kPaste));
      // The control point, the computed measure, the known measure and the line, each pasted once.
      EXPECT_EQ(SelectedCount(*w), 4u);
      std::uint32_t n = 0;
      image->GetGCPointCount(&n);
      ASSERT_EQ(n, 2u);
      VelumoLib::VelumoRctfdGCPoint q{};
      q.Size = sizeof q;
      image->GetGCPoint(1, &q);
      EXPECT_EQ(q.Flags & 0x1Fu, 0u);
      EXPECT_NE(q.ID, p.ID);
      EXPECT_DOUBLE_EQ(q.ImagePt.x, georef ? 500.0 : 10.0);
      EXPECT_DOUBLE_EQ(q.ImagePt.y, georef ? 600.0 : 10.0);
      VelumoLib::VelumoRctfdComputedMeasure cm{};
      cm.Size = sizeof cm;
      image->GetComputedMeasure(1, &cm);
      EXPECT_DOUBLE_EQ(cm.Length, georef ? 5.0 : 500.0);
      // The source measure has this bit set in both rounds, yet the pasted one keeps it only with
      // a georeference, so the bit follows the target image and is not simply copied.
      EXPECT_EQ(cm.Flags & 1u, georef ? 1u : 0u);
      VelumoLib::IVelumoVector* rawV = nullptr;
      w->Vectors()->GetVectorByIndex(1, &rawV);
      const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(rawV);
      ASSERT_TRUE(v);
      VelumoLib::VelumoVectorVertex vx{};
      vx.Size = sizeof vx;
      v->GetVtx(0, &vx);
      EXPECT_DOUBLE_EQ(vx.ImagePt.x, georef ? 100.0 : 5.0);
      // One step takes the whole paste away and brings it back.
      EXPECT_EQ(AppUndoStack->StepCount(w->DocKey(), false), 1u);
      ASSERT_TRUE(s.Command(kUndo));
      image->GetGCPointCount(&n);
      EXPECT_EQ(n, 1u);
      std::uint32_t vectors = 0;
      w->Vectors()->GetCount(&vectors);
      EXPECT_EQ(vectors, 1u);
      ASSERT_TRUE(s.Command(kRedo));
      image->GetComputedMeasureCount(&n);
      EXPECT_EQ(n, 2u);
      // Pasting again gives new codes again.
      ASSERT_TRUE(s.Command(kPaste));
      // Index 2 is the third point: the original is 0, the redone paste 1 and this paste 2. Its
      // code is compared with the first paste's, since both came from the same clipboard content.
      VelumoLib::VelumoRctfdGCPoint r{};
      r.Size = sizeof r;
      image->GetGCPoint(2, &r);
      EXPECT_NE(std::u16string(r.Code), std::u16string(q.Code));
    });
  }
}

// A rectified image's vectors and measures have no place in a photograph:
// the paste takes what it can and says how many objects it left out.
TEST_F(ClipboardSessionTest, APhotographSaysWhatItCannotTakeFromARectifiedImage) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
    std::uint32_t index = 0;
    AddPointPR1(image);
    auto m = NewRec<VelumoLib::VelumoRctfdComputedMeasure>();
    m.P1 = {0, 0}, m.P2 = {300, 400};
    ASSERT_EQ(image->AddComputedMeasure(&m, &index), 0u);
    AddVector(image, VelumoLib::VVK_POLYGON, {{100, 100}, {300, 100}, {300, 200}});
    AddVector(image, VelumoLib::VVK_LINE, {{5, 5}, {6, 6}});
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    s.Target(w);
    ASSERT_TRUE(s.Command(kSelectAll));
    ASSERT_TRUE(s.Command(kCopy));
    TSourceImageForm* src = s.OpenSourceFromTree(scene.srcId);
    ASSERT_NE(src, nullptr);
    s.Target(src);
    s.Settle();
    // The expected box is announced before the command, because the answer must be ready while the
    // paste is still running. The 3 counts the computed measure, the polygon and the line; the
    // control point is the one object that goes in.
    s.ExpectBox(TMsgAnswer::kOk, FormatMsg(msg::m6515, 3));
    ASSERT_TRUE(s.Command(kPaste));
    EXPECT_EQ(s.Boxes().size(), 1);
    EXPECT_EQ(SrcCount(*src, &VelumoLib::IVelumoSrcImage::GetGCPointCount), 1u);
    std::uint32_t vectors = 0;
    src->Vectors()->GetCount(&vectors);
    EXPECT_EQ(vectors, 0u);
  });
}

TEST_F(ClipboardSessionTest, DamagedObjectBlocksAreRefusedAndAddNothing) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TSourceImageForm* src = s.OpenSourceFromTree(scene.srcId);
    ASSERT_NE(src, nullptr);
    PopulateSource(*src);
    src->DoCmd_SelectAll();
    ClipboardMgr()->Copy(*src);
    // The block just copied serves as the base of the damaged ones. It must be longer than 16
    // bytes, so that cutting off 9 still leaves something to decode.
    const QByteArray good = QGuiApplication::clipboard()->mimeData()->data(kClipNativeMime);
    ASSERT_GT(good.size(), 16);
    QByteArray hostile = good;
    // The construction line's length field: far past the end.
    std::vector<TClipRecord> records;
    // Shows that the untouched block decodes, so the refusals below come from the damage and not
    // from a block that was unreadable from the start.
    ASSERT_EQ(DecodeClipNative({reinterpret_cast<const std::uint8_t*>(good.constData()),
                                std::size_t(good.size())},
                               records),
              TClipDecodeError::kNone);
    // Three kinds of damage: the last 9 bytes missing, the second half missing, and 68 bytes that
    // were never a copy, four of 0x05 followed by sixty-four of 0xFF.
    const QByteArray cases[] = {good.left(good.size() - 9), good.left(good.size() / 2),
                                QByteArray(64, '\xFF').prepend(QByteArray(4, '\x05'))};
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    // Each block is tried on both kinds of window, six refusals in all. The casts give the list
    // one common element type, which the two form pointers lack by themselves.
    for (TBaseImageForm* target :
         {static_cast<TBaseImageForm*>(src), static_cast<TBaseImageForm*>(w)}) {
      for (const QByteArray& block : cases) {
        const std::string before = s.ProjectSnapshot();
        PutOnClipboard(kClipNativeMime, block);
        s.Target(target);
        s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6503));
        // The branch keeps the concrete window type for the Paste call, which the base pointer of
        // the loop has lost.
        if (target == src)
          ClipboardMgr()->Paste(*src);
        else
          ClipboardMgr()->Paste(*w);
        EXPECT_EQ(s.ProjectSnapshot(), before) << block.size();
      }
    }
    // PopulateSource emptied this window's undo stack, so any step found here would have been left
    // by a refused paste.
    EXPECT_FALSE(AppUndoStack->CanUndo(src->DocKey()));
  });
}

TEST_F(ClipboardSessionTest, APictureGoesIntoTheRasterPasteToolOfARectifiedImageOnly) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    QGuiApplication::clipboard()->setImage(picture);
    TSourceImageForm* src = s.OpenSourceFromTree(scene.srcId);
    ASSERT_NE(src, nullptr);
    s.Target(src);
    s.Settle();
    // The clipboard does hold something that can be pasted. The command is disabled because of the
    // kind of window, not because the clipboard is empty.
    EXPECT_EQ(ClipboardMgr()->CanPaste(), 2);
    EXPECT_FALSE(Enabled(*src, kPaste)) << "a photograph takes objects only";
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    s.Target(w);
    s.Settle();
    EXPECT_TRUE(Enabled(*w, kPaste));
    ASSERT_TRUE(s.Command(kPaste));
    EXPECT_TRUE(w->IsActiveTool(u"_rpaste"));
    TRctfdRasterEdit* edit = w->RasterEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->SelectionPresent());
    double px[4];
    edit->SelectionPixelBox(px);
    // The box names the first and last pixel, both included: a picture 40 wide and 30 high gives 0
    // to 39 and 0 to 29. The centre is halfway between the outer pixels, (0 + 39) / 2 = 19.5, and
    // not 20.
    EXPECT_EQ(std::vector<double>(px, px + 4), (std::vector<double>{0, 0, 39, 29}));
    EXPECT_EQ(edit->Centre().x, 19.5);
    // Another tool drops the selection.
    w->ActivateTool(u"_select", 0);
    EXPECT_FALSE(edit->SelectionPresent());
  });
}

TEST_F(ClipboardSessionTest, CutInARectifiedImageCopiesThenDeletesInOneStep) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
    AddPointPR1(image);
    AddVector(image, VelumoLib::VVK_LINE, {{5, 5}, {60, 60}});
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    s.Target(w);
    // Taken before the selection is made, and Undo must lead back to exactly this state although
    // the selection has changed in between.
    const std::string before = s.ProjectSnapshot();
    ASSERT_TRUE(s.Command(kSelectAll));
    ASSERT_TRUE(s.Command(kCut));
    std::uint32_t points = 0, vectors = 0;
    image->GetGCPointCount(&points);
    w->Vectors()->GetCount(&vectors);
    // Both counts are unsigned, so their sum is zero only if each of them is.
    EXPECT_EQ(points + vectors, 0u) << "cut takes the selection away";
    EXPECT_EQ(ClipboardMgr()->CanPaste(), 1) << "and leaves it on the clipboard";
    EXPECT_EQ(AppUndoStack->StepCount(w->DocKey(), false), 1u);
    ASSERT_TRUE(s.Command(kUndo));
    EXPECT_EQ(s.ProjectSnapshot(), before);
    // Undo has put the originals back and the clipboard still holds the cut objects, so the paste
    // brings the point and the line to two each.
    ASSERT_TRUE(s.Command(kPaste));
    image->GetGCPointCount(&points);
    w->Vectors()->GetCount(&vectors);
    EXPECT_EQ(points, 2u);
    EXPECT_EQ(vectors, 2u);
  });
}

// Repaints at once instead of waiting for the event loop, then grabs what is shown. The fixed
// format makes two pictures comparable pixel by pixel with ==.
QImage ViewPicture(TRectifiedImageForm& w) {
  w.PaintBox()->viewport()->repaint();
  return w.PaintBox()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Selects the entity at `index` alone.
void SelectOnly(TRectifiedImageForm& w, unsigned index) {
  // The selection is changed on the drawing itself, so the window has to be told afterwards: the
  // three calls at the end show the change, handle it and refresh the commands. A failed assertion
  // leaves only this helper, not the test that called it.
  w.Drawing()->UnselectAll(nullptr, nullptr);
  Dravio::ICADEntity* raw = nullptr;
  ASSERT_EQ(w.Drawing()->GetEntityAt(index, &raw), 0);
  const auto e = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
  e->Select(0, 1);
  w.ShowSelectionChange();
  w.HandleSelectionChange();
  w.InvalidateCommands(false);
}

// The paste shows only what it adds and what its selection changes: the
// window must look as when the whole drawing is shown again.
TEST_F(ClipboardSessionTest, APasteShowsTheWindowAsAWholeRebuildWould) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
    // A square with a hatch over it and a polyline at the left, a line
    // at the right.
    AddVector(image, VelumoLib::VVK_POLYGON, {{100, 100}, {300, 100}, {300, 300}, {100, 300}});
    const auto set = VectorsOf(image);
    // The hatch is tied to the square by this unique id, so the square must be in the set before
    // the hatch is added.
    VelumoLib::VelumoVectorUniqueID square = 0;
    set->UniqueIDByIndex(0, &square);
    AddFollowingHatch(set.get(), square, u"LINES45");
    AddVector(image, VelumoLib::VVK_POLYLINE, {{120, 400}, {200, 450}, {280, 400}});
    AddLineVector(image, {700, 100}, {900, 500});
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    s.Target(w);
    // The left objects copied, then the line alone selected.
    w->Drawing()->UnselectAll(nullptr, nullptr);
    // Entities 0 to 2 are the square, its hatch and the polyline, in the order they were added;
    // the line is number 3 and is picked by that index below.
    for (unsigned i = 0; i < 3; ++i) {
      Dravio::ICADEntity* e = nullptr;
      ASSERT_EQ(w->Drawing()->GetEntityAt(i, &e), 0);
      e->Select(0, 1);
      // The raw reference from GetEntityAt is given back by hand here, as no StdRef has adopted
      // it.
      e->Release();
    }
    w->ShowSelectionChange();
    w->HandleSelectionChange();
    w->InvalidateCommands(false);
    ASSERT_TRUE(s.Command(kCopy));
    // The line lies at the right, away from everything that is pasted. The paste unselects it, so
    // a window that refreshed only the area of the new objects would still show it as selected.
    SelectOnly(*w, 3);
    const QImage before = ViewPicture(*w);
    ASSERT_TRUE(s.Command(kPaste));
    // Four entities were there and three are added.
    ASSERT_EQ(w->Drawing()->GetEntityCount(), 7u);
    EXPECT_EQ(SelectedCount(*w), 3u);
    // Must be grabbed before ReloadDrawing; afterwards both pictures would show a rebuilt window
    // and the comparison would prove nothing.
    const QImage pasted = ViewPicture(*w);
    w->ReloadDrawing(false);
    const QImage rebuilt = ViewPicture(*w);
    // Guards the comparison after it: if the paste had changed nothing on screen, two equal
    // pictures could still be equally out of date.
    EXPECT_NE(pasted, before) << "the pasted objects and the line unselected are shown";
    EXPECT_EQ(pasted, rebuilt);
    pasted.save(QString(VELUMO_RCTFDIMG_PICTURE_DIR) + "/paste_shown.png");
  });
}

}  // namespace
}  // namespace velumo::harness

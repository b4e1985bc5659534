/*
 * Drives a source-image window through its commands, tools and dialogs, and checks that what they
 * commit can be undone and redone. The scene helpers place objects with clicks or write them
 * straight into the project, then reload the drawing so that both agree. ReloadRoundTrip compares
 * text snapshots of project and drawing taken before and after an act, its undo and its redo. The
 * snapshots are first brought into a canonical form, so that differences in entity order,
 * selection or vector ids do not count.
 */
#include "tests/velumo/srcimg/commits/commit_helpers.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <algorithm>
#include <regex>
#include <sstream>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/ferrux/edit_tools.h"
#include "platform/fondix/std_ref.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/source_entities.h"
#include "velumo/srcimg/gcpoint_edit_dlg.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/src_img_undo_handler.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {

TSourceImageForm* OpenCommitWindow(TSession& s) {
  TSourceImageForm* w = s.OpenSourceFromTree(s.NewProjectWithImage(s.WriteGridPicture()));
  if (!w) return nullptr;
  // Does not end the function: a missing handler fails the test, but the window is still returned.
  EXPECT_NE(SrcImgUndo(), nullptr) << "the program makes the source-image undo handler";
  s.SetView(*w, 1.0, {400, 300});
  return w;
}

void AnswerPointDialog(TSession& s, const QString& code, const QString& x, const QString& y,
                       const QString& z, bool ok) {
  // Only registers the answer, so it must be called before the click that opens the dialog. The
  // texts are captured by value because the caller's strings may be gone when the answer runs.
  // With an empty code, the one the dialog shows is left as it is.
  s.Answer<TGCPointEditDlg>([=](TGCPointEditDlg& d) {
    d.show();
    if (!code.isEmpty()) d.findChild<QComboBox*>("CodeComboBox")->setEditText(code);
    d.findChild<QLineEdit*>("O_X_Edit")->setText(x);
    d.findChild<QLineEdit*>("O_Y_Edit")->setText(y);
    d.findChild<QLineEdit*>("O_Z_Edit")->setText(z);
    QTest::mouseClick(d.findChild<QPushButton*>(ok ? "OkBtn" : "CancelButton"), Qt::LeftButton);
  });
}

void ReloadFromProject(TSession& s, TSourceImageForm& w) {
  w.ReloadDrawing(true);
  s.Settle();
}

// A failed ASSERT returns from this function only, so the caller goes on with a partly built scene
// and the test is marked as failed.
void BuildScene(TSession& s, TSourceImageForm& w) {
  using S = TScene;
  ASSERT_TRUE(s.Command(srccmd::kVCad));
  s.Click(S::kPlumb1);
  s.Click(S::kPlumb2);
  ASSERT_TRUE(s.Command(srccmd::kGCPoint));
  AnswerPointDialog(s, {}, "10", "20", "3");
  s.Click(S::kPoint);
  ASSERT_TRUE(s.Command(srccmd::kMarkerArc));
  s.Click(S::kArc1);
  s.Click(S::kArc2);
  s.Click(S::kArc3);
  ASSERT_TRUE(s.Command(srccmd::kXLine));
  s.Click(S::kXLine1);
  s.Click(S::kXLine2);
  ASSERT_TRUE(s.Command(srccmd::kSelect));

  VelumoLib::VelumoSrcGCPoint listed{};
  listed.Size = sizeof listed;
  listed.ID = 0xFFFFFFFFu;
  // Copies the letters without a terminator; the zeroed struct supplies it.
  std::copy_n(S::kListedCode, std::char_traits<char16_t>::length(S::kListedCode), listed.Code);
  listed.X = 31.5;
  listed.Y = 42.25;
  listed.Z = 5;
  listed.Weight = 1;
  listed.Flags = kGCPointNotPlaced;
  std::uint32_t index = 0;
  // Goes straight to the project, past the tools, so the drawing learns of the point only through
  // the reload below.
  ASSERT_EQ(w.SourceImage()->AddGCPoint(&listed, &index), 0u);
  ReloadFromProject(s, w);
}

// Types 1 and 2 count with app 5000 and type 7 with app 5001; type 7 with app 5000, for example,
// is not a source pair.
bool SourcePair(unsigned type, unsigned app) {
  return (app == 5000 && (type == 1 || type == 2)) || (app == 5001 && type == 7);
}

void AddVector(TSession& s, TSourceImageForm& w, std::uint32_t kind,
               std::initializer_list<Kartex::T_POINT2D> points) {
  const VelumoLib::VelumoVectorKind k{kind, 0};
  VelumoLib::IVelumoVector* raw = nullptr;
  VelumoLib::VelumoVectorUniqueID unique = 0;
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  ASSERT_EQ(w.Vectors()->NewVector(&k, &raw, &unique, &runtime), 0u);
  // Takes over the reference NewVector handed out, so it is released on the early returns of the
  // ASSERTs too.
  const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  for (const Kartex::T_POINT2D& p : points) {
    VelumoLib::VelumoVectorVertex vertex{};
    vertex.Size = sizeof vertex;
    vertex.ImagePt = vertex.WorldPt = p;
    ASSERT_EQ(v->AddVtx(&vertex, nullptr), 0u);
  }
  ReloadFromProject(s, w);
}

Dravio::ICADEntity* EntityOf(TSourceImageForm& w, unsigned short type, unsigned app,
                             std::uint32_t id) {
  Dravio::ICADEntity* e = FindObjectEntity(w.Drawing(), {type, app}, id);
  if (e) e->Release();  // the drawing keeps it
  return e;
}

Dravio::ICADEntity* FirstEntityOf(TSourceImageForm& w, unsigned short type, unsigned app) {
  Dravio::ICADDrawing* drawing = w.Drawing();
  for (unsigned i = 0; drawing && i < drawing->GetEntityCount(); ++i) {
    Dravio::ICADEntity* e = nullptr;
    if (drawing->GetEntityAt(i, &e) != 0 || !e) continue;
    unsigned short t = 0;
    unsigned a = 0;
    e->GetIntfID(&t);
    e->GetAppID(&a);
    // Released before the test, so matching and skipped entities alike give back their reference.
    // The returned pointer is borrowed and good only while the drawing holds the entity.
    e->Release();
    if (t == type && a == app) return e;
  }
  return nullptr;
}

void DragGrip(TSession& s, TSourceImageForm& w, Dravio::ICADEntity* entity, std::uint32_t grip,
              const Kartex::T_POINT2D& from, const Kartex::T_POINT2D& to) {
  ASSERT_NE(entity, nullptr);
  Dravio::CADEntityRuntimeID_Dummy* id = nullptr;
  ASSERT_EQ(entity->GetID(&id), 0);
  auto* mover = dynamic_cast<Ferrux::ICADToolHandleDrag*>(w.ToolHost()->Tool(u"_handlemover"));
  ASSERT_NE(mover, nullptr);
  // What the host does for a press on a grip under the selection tool.
  mover->SetHandle(reinterpret_cast<std::uintptr_t>(id), grip);
  // The mover must know its entity and grip before it becomes active and the drag begins.
  ASSERT_EQ(w.ActivateTool(u"_handlemover", 0), 0u);
  s.Drag(from, to);
}

namespace {

// Turns a head such as "entity 12 type 1 app 5000 slot0 3 selected 1" into "type 1 app 5000 slot0
// 3", dropping the position and the selection. For pairs that are not the image's own, the slot0
// number becomes the word "vector", since that id is renewed when a vector is made again.
std::string CanonicalDrawing(const std::string& text) {
  static const std::regex head(
      R"(^entity \d+ type (\d+) app (\d+) slot0 (\d+)(.*?)(?: selected \d)?$)");
  std::istringstream in(text);
  std::string line, header;
  std::vector<std::string> blocks;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, head)) {
      const bool own = SourcePair(std::stoul(m[1]), std::stoul(m[2]));
      blocks.push_back("type " + m[1].str() + " app " + m[2].str() + " slot0 " +
                       (own ? m[3].str() : std::string("vector")) + m[4].str() + "\n");
    } else if (!blocks.empty() && line.rfind("  ", 0) == 0) {
      // Lines indented by two spaces belong to the entity above and are kept in its block, so
      // sorting moves them along with their head.
      blocks.back() += line + "\n";
    } else {
      header += line + "\n";
    }
  }
  // Whole blocks are sorted, so equal entities in another order give equal text.
  std::sort(blocks.begin(), blocks.end());
  for (const auto& b : blocks) header += b;
  return header;
}

unsigned Steps(TSourceImageForm& w, bool redo) {
  return AppUndoStack ? AppUndoStack->StepCount(w.DocKey(), redo) : 0;
}

// The drawing rebuilt from the project must read as the drawing before.
void ExpectDrawingFollowsModel(TSession& s, TSourceImageForm& w, const char* when) {
  // Taken before the reload, which replaces the drawing that is to be judged.
  const std::string kept = CanonicalModel(s);
  ReloadFromProject(s, w);
  const std::string rebuilt = CanonicalModel(s);
  EXPECT_EQ(kept, rebuilt) << when << ":\n" << LineDiff(rebuilt, kept);
}

// Undo or Redo through the main window. The stack does not yet tell the
// main window that its command states changed, so they are marked stale
// first, as the stack-change notice will.
bool UndoCommand(TSession& s, TSourceImageForm& w, std::uint16_t id) {
  w.InvalidateCommands(false);
  return s.Command(id);
}

}  // namespace

std::string CanonicalModel(const TSession& s) {
  return s.ProjectSnapshot() + CanonicalDrawing(s.DrawingSnapshot());
}

std::string ReloadRoundTrip(TSession& s, TSourceImageForm& w, const std::function<void()>& act,
                            bool reload, unsigned expectedSteps) {
  const std::string s0 = CanonicalModel(s);
  const unsigned before = Steps(w, false);
  act();
  s.Settle();
  const std::string s1 = CanonicalModel(s);
  // Without a change, the comparisons after undo and redo would prove nothing.
  EXPECT_NE(s1, s0) << "the act changed nothing";
  const unsigned steps = Steps(w, false) - before;
  EXPECT_EQ(steps, expectedSteps);
  if (reload) ExpectDrawingFollowsModel(s, w, "after the act");
  // Counts the steps really stored, not the expected ones, so a wrong count is reported once and
  // the undo still goes back to the start.
  for (unsigned i = 0; i < steps; ++i) EXPECT_TRUE(UndoCommand(s, w, srccmd::kEditUndo)) << i;
  const std::string undone = CanonicalModel(s);
  EXPECT_EQ(undone, s0) << "after undo:\n" << LineDiff(s0, undone);
  // This check also reloads the drawing, so the redo below works on rebuilt entities, not on those
  // the undo left.
  ExpectDrawingFollowsModel(s, w, "after undo");
  for (unsigned i = 0; i < steps; ++i) EXPECT_TRUE(UndoCommand(s, w, srccmd::kEditRedo)) << i;
  const std::string redone = CanonicalModel(s);
  EXPECT_EQ(redone, s1) << "after redo:\n" << LineDiff(s1, redone);
  ExpectDrawingFollowsModel(s, w, "after redo");
  return s1;
}

}  // namespace velumo::harness

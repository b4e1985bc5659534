// Deleting thousands of selected objects in the real rectified window,
// then Undo and Redo: every vector comes back where it stood, with its
// code, id and points, and work that lasts over a second shows its
// progress.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/long_work.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/velumo_clipboard.h"
#include "velumo/project/project_save.h"
#include "velumo/project/silent_file_work.h"
#include "velumo/rctfdimg/rctfd_clipboard.h"
#include "velumo/rctfdimg/rctfd_edit_undo.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumo/shell/main_form.h"
#include "velumolib/project/project.h"
#include "velumolib/project/project_fixture.h"
#include "velumolib/project/rectified_image.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {
namespace {

constexpr std::uint16_t kFileSave = 113, kUndo = 201, kRedo = 202, kCut = 203, kCopy = 204,
                        kPaste = 205, kSelectAll = 208;

using VectorRef = Fondix::StdRef<VelumoLib::IVelumoVector>;
using SetRef = Fondix::StdRef<VelumoLib::IVelumoVectors>;

// Each vector in order as one line: code, unique id, kind and points.
std::vector<std::string> Listing(VelumoLib::IVelumoRectifiedImage* image) {
  const SetRef set = VectorsOf(image);
  std::uint32_t n = 0;
  set->GetCount(&n);
  std::vector<std::string> out;
  for (std::uint32_t i = 0; i < n; ++i) {
    VelumoLib::IVelumoVector* raw = nullptr;
    set->GetVectorByIndex(i, &raw);
    const VectorRef v = VectorRef::Adopt(raw);
    char16_t code[64] = {};
    std::uint32_t length = 64;
    v->GetCode(code, &length);
    VelumoLib::VelumoVectorUniqueID id = 0;
    v->GetUniqueID(&id);
    VelumoLib::VelumoVectorKind kind{};
    v->GetKind(&kind);
    std::string line = QString::fromStdU16String(code).toStdString() + " #" + std::to_string(id) +
                       " k" + std::to_string(kind.Kind);
    for (const VelumoLib::VelumoVectorVertex& vx : VerticesOf(v.get())) {
      line += ' ';
      line += std::to_string(vx.ImagePt.x);
      line += ',';
      line += std::to_string(vx.ImagePt.y);
    }
    out.push_back(line);
  }
  return out;
}

// Lines and polylines over the image; every seventh shares the code "DUP",
// as pasted copies do.
void AddFigures(VelumoLib::IVelumoRectifiedImage* image, int count) {
  for (int i = 0; i < count; ++i) {
    const double x = 5 + (i * 7) % 980, y = 5 + (i / 140) % 680;
    if (i % 3 == 0)
      AddVector(image, VelumoLib::VVK_POLYLINE, {{x, y}, {x + 4, y + 1}, {x + 6, y + 5}});
    else
      AddLineVector(image, {x, y}, {x + 3, y + 2});
  }
  const SetRef set = VectorsOf(image);
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); i += 7) {
    VelumoLib::IVelumoVector* raw = nullptr;
    set->GetVectorByIndex(i, &raw);
    VectorRef::Adopt(raw)->SetCode(u"DUP");
  }
}

// The scene's window with `count` figures, the session's target.
void OpenFigures(TSession& s, const TScene& scene, int count, TRectifiedImageForm*& form) {
  AddFigures(scene.image.get(), count);
  form = Open(s, scene);
  ASSERT_NE(form, nullptr);
  s.Target(form);
}

// Selects every entity whose index `pick` takes.
template <class Pick>
void SelectEntities(TRectifiedImageForm& form, Pick pick) {
  Dravio::ICADDrawing* drawing = form.Drawing();
  for (unsigned i = 0; i < drawing->GetEntityCount(); ++i) {
    if (!pick(i)) continue;
    Dravio::ICADEntity* raw = nullptr;
    drawing->GetEntityAt(i, &raw);
    Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw)->Select(0, 1);
  }
  form.ReloadDrawing(false);
  form.HandleSelectionChange();
}

struct TSelectionCase {
  const char* name;
  int figures;
  int every;  // every n-th entity selected; 1: Select all
};

class LargeSelectionTest : public SessionTest,
                           public ::testing::WithParamInterface<TSelectionCase> {};

TEST_P(LargeSelectionTest, DeleteThenUndoAndRedoRestoreEveryVectorInItsPlace) {
  const TSelectionCase c = GetParam();
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenFigures(s, scene, c.figures, form));
    const std::vector<std::string> before = Listing(scene.image.get());
    const unsigned entities = form->Drawing()->GetEntityCount();
    if (c.every == 1) {
      s.Command(kSelectAll);
      ASSERT_TRUE(s.Command(rctcmd::kEditDelete));
    } else {
      SelectEntities(*form, [&](unsigned i) { return i % c.every == 0; });
      // Delete with the tool kept: the selection made here belongs to none.
      form->DoCmd_DeleteSelected(false);
    }
    const std::vector<std::string> after = Listing(scene.image.get());
    ASSERT_LT(after.size(), before.size());
    if (c.every == 1) {
      EXPECT_TRUE(after.empty());
    }

    s.Command(kUndo);
    EXPECT_EQ(Listing(scene.image.get()), before);
    EXPECT_EQ(form->Drawing()->GetEntityCount(), entities);
    s.Command(kRedo);
    EXPECT_EQ(Listing(scene.image.get()), after);
    s.Command(kUndo);
    EXPECT_EQ(Listing(scene.image.get()), before);
  });
}

INSTANTIATE_TEST_SUITE_P(Selections, LargeSelectionTest,
                         ::testing::Values(TSelectionCase{"All", 3000, 1},
                                           TSelectionCase{"EveryOther", 3000, 2},
                                           TSelectionCase{"EveryFifth", 2000, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program's recorder, which notes every record of a vector deleted or
// changed as it is handed over: written in runs, or one at a time as a
// recorder that takes no runs gets them.
class TNotingRecorder : public IRctfdEditRecorder {
 public:
  TNotingRecorder(IRctfdEditRecorder* inner, bool runs) : inner_(inner), runs_(runs) {}
  bool IsStepOpen() const override { return inner_->IsStepOpen(); }
  void BeginUndo() override { inner_->BeginUndo(); }
  void EndUndo() override { inner_->EndUndo(); }
  void FlushUndo() override { inner_->FlushUndo(); }
  // The drawings here hold vectors alone.
  void StoreGCPModified(std::uint32_t, const VelumoLib::VelumoRctfdGCPoint&,
                        const VelumoLib::VelumoRctfdGCPoint&, std::uint32_t) override {
    Unexpected();
  }
  void StoreGCPDeleted(std::uint32_t, const VelumoLib::VelumoRctfdGCPoint&,
                       std::uint32_t) override {
    Unexpected();
  }
  void StoreKMeasureModified(std::uint32_t, const VelumoLib::VelumoRctfdKnownMeasure&,
                             const VelumoLib::VelumoRctfdKnownMeasure&, std::uint32_t) override {
    Unexpected();
  }
  void StoreKMeasureDeleted(std::uint32_t, const VelumoLib::VelumoRctfdKnownMeasure&,
                            std::uint32_t) override {
    Unexpected();
  }
  void StoreCMeasureModified(std::uint32_t, const VelumoLib::VelumoRctfdComputedMeasure&,
                             const VelumoLib::VelumoRctfdComputedMeasure&, std::uint32_t) override {
    Unexpected();
  }
  void StoreCMeasureDeleted(std::uint32_t, const VelumoLib::VelumoRctfdComputedMeasure&,
                            std::uint32_t) override {
    Unexpected();
  }
  void StoreVectorAdded(std::uint32_t, VelumoLib::IVelumoVector*, std::uint32_t) override {
    Unexpected();
  }
  void StoreVectorDeleted(std::uint32_t i, VelumoLib::IVelumoVector* v, std::uint32_t e) override {
    Note({v, nullptr, i, e});
    inner_->StoreVectorDeleted(i, v, e);
  }
  void StoreVectorModified(std::uint32_t i, const TRctfdVectorState& b, VelumoLib::IVelumoVector* a,
                           std::uint32_t e) override {
    Note({a, &b, i, e});
    inner_->StoreVectorModified(i, b, a, e);
  }
  bool TakesRuns() const override { return runs_; }
  void StoreVectorRecords(std::span<const TVectorRecord> records) override {
    for (const TVectorRecord& r : records) Note(r);
    inner_->StoreVectorRecords(records);
  }

  // Each record: deleted or changed, its indices and its vector's bytes
  // (before and after a change).
  struct TNote {
    bool changed;
    std::uint32_t index, entityIndex;
    std::vector<std::uint8_t> bytes, before;
    bool operator==(const TNote&) const = default;
  };
  std::vector<TNote> notes;

 private:
  static void Unexpected() { ADD_FAILURE() << "a delete of vectors wrote another record"; }
  void Note(const TVectorRecord& r) {
    notes.push_back({r.before != nullptr, r.index, r.entityIndex,
                     TRctfdVectorState::Of(r.vector).bytes,
                     r.before ? r.before->bytes : std::vector<std::uint8_t>()});
  }
  IRctfdEditRecorder* inner_;
  bool runs_;
};

// Every vector's whole saved state (hatches' boundary lists included), in
// the set's order, then the drawing's entities as the unique ids of their
// vectors.
struct TDrawingState {
  std::vector<TRctfdVectorState> vectors;
  std::vector<VelumoLib::VelumoVectorUniqueID> entities;
  static TDrawingState Of(TRectifiedImageForm& form) {
    TDrawingState out;
    std::uint32_t n = 0;
    form.Vectors()->GetCount(&n);
    for (std::uint32_t i = 0; i < n; ++i) {
      VelumoLib::IVelumoVector* raw = nullptr;
      form.Vectors()->GetVectorByIndex(i, &raw);
      out.vectors.push_back(TRctfdVectorState::Of(VectorRef::Adopt(raw).get()));
    }
    Dravio::ICADDrawing* drawing = form.Drawing();
    for (unsigned i = 0; i < drawing->GetEntityCount(); ++i) {
      Dravio::ICADEntity* raw = nullptr;
      drawing->GetEntityAt(i, &raw);
      const auto vector = RctfdVectorOf(form, Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw).get());
      VelumoLib::VelumoVectorUniqueID id = VelumoLib::kNoVectorUniqueID;
      if (vector) vector->GetUniqueID(&id);
      out.entities.push_back(id);
    }
    return out;
  }
  bool operator==(const TDrawingState& o) const {
    if (entities != o.entities || vectors.size() != o.vectors.size()) return false;
    for (std::size_t i = 0; i < vectors.size(); ++i)
      if (vectors[i].uniqueId != o.vectors[i].uniqueId || !vectors[i].Same(o.vectors[i]))
        return false;
    return true;
  }
};

// A new scene's window alone, with 3000 objects of the mix (a hatch over
// its boundary every 40), targeted; null when it did not open.
TRectifiedImageForm* OpenMixAlone(TSession& s, TScene& scene) {
  if (MainForm) MainForm->CloseAllWindows();
  s.Settle();
  scene = MakeScene(s);
  AddVectorMix(scene.image.get(), 3000, false, 40);
  TRectifiedImageForm* form = Open(s, scene);
  EXPECT_NE(form, nullptr);
  if (form) s.Target(form);
  return form;
}

struct TRunCase {
  const char* name;
  bool reversed;  // the selection made from the last entity to the first
};

class DeleteRunTest : public SessionTest, public ::testing::WithParamInterface<TRunCase> {};

// Two thirds of a mix of lines, polylines, texts and hatches over their
// boundaries selected (hatches kept with their boundary gone, and the
// other way round): the delete that writes its records in runs hands over
// the records the delete of one object at a time writes, in the same
// order, and leaves the same drawing; Undo and Redo give the same
// drawings back.
TEST_P(DeleteRunTest, ADeleteInRunsRecordsWhatADeleteOfOneObjectAtATimeRecords) {
  const TRunCase c = GetParam();
  RunSession([&](TSession& s) {
    struct TResult {
      TDrawingState before, deleted, undone, redone;
      std::vector<TNotingRecorder::TNote> notes;
      std::size_t records = 0;
    };
    const auto run = [&](bool runs) {
      TResult r;
      TScene scene;
      TRectifiedImageForm* form = OpenMixAlone(s, scene);
      if (!form) return r;
      r.before = TDrawingState::Of(*form);
      Dravio::ICADDrawing* drawing = form->Drawing();
      const unsigned n = drawing->GetEntityCount();
      for (unsigned k = 0; k < n; ++k) {
        const unsigned i = c.reversed ? n - 1 - k : k;
        if (i % 3 == 1) continue;
        Dravio::ICADEntity* raw = nullptr;
        drawing->GetEntityAt(i, &raw);
        Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw)->Select(0, 1);
      }
      form->ReloadDrawing(false);
      form->HandleSelectionChange();
      TNotingRecorder recorder(RctfdEditRecorder(form), runs);
      IRctfdEditRecorder* previous = SetRctfdEditRecorder(&recorder);
      form->DoCmd_DeleteSelected(false);
      SetRctfdEditRecorder(previous);
      r.notes = std::move(recorder.notes);
      r.deleted = TDrawingState::Of(*form);
      r.records = AppUndoStack->NextStepRecords(form->DocKey(), false);
      s.Command(kUndo);
      r.undone = TDrawingState::Of(*form);
      s.Command(kRedo);
      r.redone = TDrawingState::Of(*form);
      return r;
    };
    const TResult runs = run(true), oneByOne = run(false);
    // The selection cut hatches off their boundaries.
    EXPECT_GT(std::count_if(oneByOne.notes.begin(), oneByOne.notes.end(),
                            [](const auto& note) { return note.changed; }),
              10);
    EXPECT_LT(runs.deleted.vectors.size(), 1100u);
    EXPECT_GT(oneByOne.notes.size(), 1900u);
    EXPECT_TRUE(runs.notes == oneByOne.notes);
    EXPECT_EQ(runs.records, oneByOne.records);
    EXPECT_TRUE(runs.deleted == oneByOne.deleted);
    EXPECT_TRUE(runs.undone == runs.before);
    EXPECT_TRUE(oneByOne.undone == oneByOne.before);
    EXPECT_TRUE(runs.redone == runs.deleted);
    EXPECT_TRUE(oneByOne.redone == oneByOne.deleted);
  });
}

INSTANTIATE_TEST_SUITE_P(Orders, DeleteRunTest,
                         ::testing::Values(TRunCase{"DrawingOrder", false},
                                           TRunCase{"Reversed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TReplayCase {
  const char* name;
  bool clash;             // a vector made under a deleted one's unique id before Undo
  std::size_t batch = 0;  // records prepared together (0: the default)
};

class RunReplayTest : public SessionTest, public ::testing::WithParamInterface<TReplayCase> {};

// Two thirds of a mix with hatches over their boundaries deleted, then
// undone with the vectors re-created in runs and one record at a time: the
// same vectors in the same order with the same codes and unique ids (and
// the set's indexes and counter agreeing), the same entities, showing the
// same, in the same drawing order. A record whose unique id a vector took
// meanwhile is missed the same way by both; Redo gives the same drawing
// again.
TEST_P(RunReplayTest, UndoInRunsRecreatesWhatUndoOfOneRecordAtATimeRecreates) {
  const TReplayCase c = GetParam();
  RunSession([&](TSession& s) {
    struct TResult {
      TDrawingState before, undone, redone;
      // What each entity shows: kind, link, layer, colour, style, points.
      std::string undoneEntities, redoneEntities;
      std::vector<std::uint32_t> byCode, byId;
      std::uint32_t next = 0;
      std::uint64_t inRuns = 0;
    };
    const auto run = [&](bool runs) {
      TResult r;
      TScene scene;
      TRectifiedImageForm* form = OpenMixAlone(s, scene);
      if (!form) return r;
      r.before = TDrawingState::Of(*form);
      SelectEntities(*form, [](unsigned i) { return i % 3 != 1; });
      form->DoCmd_DeleteSelected(false);
      auto* set = dynamic_cast<VelumoLib::IVelumoVectorsImp*>(form->Vectors());
      EXPECT_NE(set, nullptr);
      if (!set) return r;
      if (c.clash) {
        std::uint32_t at = 0;
        set->IndexByUniqueID(r.before.vectors[1500].uniqueId, &at);
        EXPECT_EQ(at, VelumoLib::kNoIndex) << "the vector was deleted";
        VelumoLib::IVelumoVector* raw = nullptr;
        const VelumoLib::VelumoVectorKind line{VelumoLib::VVK_LINE, 0};
        EXPECT_EQ(set->NewVectorEx(&line, &raw, r.before.vectors[1500].uniqueId, u"CLASH", nullptr),
                  0u);
        VectorRef::Adopt(raw);
      }
      const bool setting = IRctfdImg_UndoRedo_Handler::SetReplayInRuns(runs);
      const std::size_t batch = IRctfdImg_UndoRedo_Handler::SetReplayBatch(c.batch);
      const std::uint64_t inRuns = IRctfdImg_UndoRedo_Handler::RecordsReplayedInRuns();
      s.Command(kUndo);
      r.inRuns = IRctfdImg_UndoRedo_Handler::RecordsReplayedInRuns() - inRuns;
      IRctfdImg_UndoRedo_Handler::SetReplayInRuns(setting);
      IRctfdImg_UndoRedo_Handler::SetReplayBatch(batch);
      r.undone = TDrawingState::Of(*form);
      r.undoneEntities = s.DrawingSnapshot();
      r.next = set->GetNextUniqueID();
      for (std::uint32_t i = 0; i < r.undone.vectors.size(); ++i) {
        VelumoLib::IVelumoVector* raw = nullptr;
        set->GetVectorByIndex(i, &raw);
        char16_t code[64] = {};
        std::uint32_t length = 64, at = 0;
        VectorRef::Adopt(raw)->GetCode(code, &length);
        set->IndexOfVectorByCode(code, &at);
        r.byCode.push_back(at);
        set->IndexByUniqueID(r.undone.vectors[i].uniqueId, &at);
        r.byId.push_back(at);
      }
      s.Command(kRedo);
      r.redone = TDrawingState::Of(*form);
      r.redoneEntities = s.DrawingSnapshot();
      return r;
    };
    const TResult runs = run(true), oneByOne = run(false);
    EXPECT_GT(runs.inRuns, 1500u);
    EXPECT_EQ(oneByOne.inRuns, 0u);
    EXPECT_TRUE(runs.undone == oneByOne.undone);
    EXPECT_EQ(runs.next, oneByOne.next);
    EXPECT_EQ(runs.byCode, oneByOne.byCode);
    EXPECT_EQ(runs.byId, oneByOne.byId);
    EXPECT_TRUE(runs.redone == oneByOne.redone);
    EXPECT_TRUE(runs.undoneEntities == oneByOne.undoneEntities);
    EXPECT_TRUE(runs.redoneEntities == oneByOne.redoneEntities);
    if (c.clash) {
      EXPECT_FALSE(runs.undone == runs.before);
    } else {
      EXPECT_TRUE(runs.undone == runs.before);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Records, RunReplayTest,
                         ::testing::Values(TReplayCase{"AllFit", false},
                                           TReplayCase{"OneClashes", true},
                                           // Each batch played while the next is prepared.
                                           TReplayCase{"InSmallBatches", false, 100},
                                           TReplayCase{"InSmallBatchesOneClashes", true, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the user sees while the work lasts: every paint of a progress bar.
class TBarWatch : public QObject {
 public:
  TBarWatch() { qApp->installEventFilter(this); }
  ~TBarWatch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      if (auto* bar = qobject_cast<QProgressDialog*>(object)) {
        ++paints;
        if (onPaint) onPaint();
        highest = std::max(highest, bar->value());
        maximum = bar->maximum();
      }
    return false;
  }
  std::function<void()> onPaint;
  int paints = 0;
  int highest = -1;
  int maximum = 0;
};

QProgressDialog* VisibleBar() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* bar = qobject_cast<QProgressDialog*>(w); bar && bar->isVisible()) return bar;
  return nullptr;
}

class LongWorkProgressTest : public SessionTest {};

// Paints of the rectified windows' views; whether a bar showed at the
// first.
class TViewPaintWatch : public QObject {
 public:
  TViewPaintWatch() { qApp->installEventFilter(this); }
  ~TViewPaintWatch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* view = qobject_cast<QWidget*>(object);
    if (event->type() != QEvent::Paint || !view || !view->parentWidget() ||
        !qobject_cast<TScrollPaintBox*>(view->parentWidget()))
      return false;
    if (paints++ == 0) firstWithBar = VisibleBar() != nullptr;
    return false;
  }
  int paints = 0;
  bool firstWithBar = false;
};

// The scene's window with 3000 figures, all selected.
void OpenAllSelected(TSession& s, const TScene& scene) {
  TRectifiedImageForm* form = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFigures(s, scene, 3000, form));
  s.Command(kSelectAll);
}

TEST_F(LongWorkProgressTest, ADeleteAndItsUndoThatLastShowTheirProgressThenCloseIt) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_NO_FATAL_FAILURE(OpenAllSelected(s, scene));
    for (const std::uint16_t command : {rctcmd::kEditDelete, kUndo, kRedo}) {
      SCOPED_TRACE(command);
      // Each look at the clock finds a quarter of a second gone.
      TBarWatch watch;
      std::int64_t now = 0;
      int looks = 0;
      const TClock::THandler previous = TClock::Install([&] {
        ++looks;
        return now += 250;
      });
      s.Command(command);
      TClock::Install(previous);
      EXPECT_GT(watch.paints, 1) << looks;
      EXPECT_GT(watch.highest, watch.maximum / 2);
      EXPECT_EQ(VisibleBar(), nullptr);
    }
  });
}

TEST_F(LongWorkProgressTest, ACopyAndAPasteThatLastShowTheirProgressThenCloseIt) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_NO_FATAL_FAILURE(OpenAllSelected(s, scene));
    for (const std::uint16_t command : {kCopy, kPaste}) {
      SCOPED_TRACE(command);
      TBarWatch watch;
      std::int64_t now = 0;
      const TClock::THandler previous = TClock::Install([&] { return now += 250; });
      ASSERT_TRUE(s.Command(command));
      TClock::Install(previous);
      EXPECT_GT(watch.paints, 1);
      EXPECT_GT(watch.highest, watch.maximum / 2);
      EXPECT_EQ(VisibleBar(), nullptr);
    }
    EXPECT_EQ(Listing(scene.image.get()).size(), 6000u);
  });
}

TEST_F(LongWorkProgressTest, WorkThatEndsWithinASecondShowsNoBar) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_NO_FATAL_FAILURE(OpenAllSelected(s, scene));
    TBarWatch watch;
    const TClock::THandler previous = TClock::Install([] { return std::int64_t{5000}; });
    s.Command(rctcmd::kEditDelete);
    s.Command(kUndo);
    TClock::Install(previous);
    EXPECT_EQ(watch.paints, 0);
    EXPECT_EQ(Listing(scene.image.get()).size(), 3000u);
  });
}

// The Cancel button of a bar, when it shows one.
QPushButton* CancelOf(QProgressDialog* bar) {
  QPushButton* cancel = bar ? bar->findChild<QPushButton*>() : nullptr;
  return cancel && cancel->isVisible() ? cancel : nullptr;
}

// Runs the user's action with a quarter of a second gone at each look at
// the clock; `onPaint(bar)` at every paint of its bar.
void RunLongAction(const std::function<void()>& action,
                   const std::function<void(QProgressDialog*)>& onPaint) {
  TBarWatch watch;
  watch.onPaint = [&] { onPaint(VisibleBar()); };
  std::int64_t now = 0;
  const TClock::THandler previous = TClock::Install([&] { return now += 250; });
  action();
  TClock::Install(previous);
  EXPECT_GT(watch.paints, 0);
  EXPECT_EQ(VisibleBar(), nullptr);
}

void RunLong(TSession& s, std::uint16_t command,
             const std::function<void(QProgressDialog*)>& onPaint) {
  RunLongAction([&] { s.Command(command); }, onPaint);
}

QByteArray ClipboardBlock() {
  return ClipboardMgr()->Backend().Data(kClipNativeMime);
}

// The user cancels a long copy or cut of all the figures at the bar's first
// paint: the clipboard keeps the block of the one figure copied before, and
// the cut deletes nothing.
TEST_F(LongWorkProgressTest, ACancelledCopyOrCutLeavesTheClipboardAndTheDrawing) {
  for (const std::uint16_t command : {kCopy, kCut}) {
    SCOPED_TRACE(command);
    RunSession([&](TSession& s) {
      const TScene scene = MakeScene(s);
      TRectifiedImageForm* form = nullptr;
      ASSERT_NO_FATAL_FAILURE(OpenFigures(s, scene, 3000, form));
      SelectEntities(*form, [](unsigned i) { return i == 0; });
      form->DoCmd_Copy();
      const QByteArray before = ClipboardBlock();
      ASSERT_FALSE(before.isEmpty());
      const std::vector<std::string> drawing = Listing(scene.image.get());
      s.Command(kSelectAll);
      int clicks = 0;
      RunLong(s, command, [&](QProgressDialog* bar) {
        if (QPushButton* cancel = CancelOf(bar); cancel && clicks++ == 0) cancel->click();
      });
      EXPECT_EQ(clicks, 1);
      EXPECT_EQ(ClipboardBlock(), before);
      EXPECT_EQ(Listing(scene.image.get()), drawing);
      EXPECT_EQ(form->Drawing()->GetEntityCount(), 3000u);
    });
  }
}

// How the user stops a long work through its bar, as the window system
// delivers it: to the bar's window, never straight to a widget.
enum class TStop : std::uint8_t { kClick, kEscape, kClickInsideThenEscape, kCloseTheBar };

void PressAndRelease(QWindow* window, const QPoint& at) {
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
}

void Stop(QProgressDialog* bar, TStop how) {
  QWindow* window = bar->windowHandle();
  ASSERT_NE(window, nullptr);
  QPushButton* cancel = CancelOf(bar);
  ASSERT_NE(cancel, nullptr);
  if (how == TStop::kClick) {
    PressAndRelease(window, cancel->mapTo(bar, cancel->rect().center()));
    return;
  }
  if (how == TStop::kCloseTheBar) {
    QCloseEvent close;
    QCoreApplication::sendEvent(window, &close);
    return;
  }
  // Inside the bar's window, away from its button.
  if (how == TStop::kClickInsideThenEscape) PressAndRelease(window, QPoint(2, 2));
  QTest::keyClick(window, Qt::Key_Escape);
}

struct TStopCase {
  const char* name;
  std::uint16_t command;
  TStop how;
  int fromTenths;  // the bar at least this far when the user stops it
};

// At the first paint of a bar with Cancel that is at least the case's
// tenths far, the user stops the work as the case tells; `stops` counts it.
std::function<void(QProgressDialog*)> StopOnce(const TStopCase& c, int& stops) {
  return [&c, &stops](QProgressDialog* bar) {
    if (stops > 0 || !CancelOf(bar) || bar->value() * 10 < c.fromTenths * bar->maximum()) return;
    ++stops;
    Stop(bar, c.how);
  };
}

class StopLongWorkTest : public LongWorkProgressTest,
                         public ::testing::WithParamInterface<TStopCase> {};

// A copy, cut or paste of all the figures that the user stops with the
// bar's Cancel or Escape: the drawing, the clipboard and the undo history
// stay as they were, a copy stopped late included.
TEST_P(StopLongWorkTest, CancelOrEscapeOnTheBarsWindowLeavesEverythingAsItWas) {
  const TStopCase c = GetParam();
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenFigures(s, scene, 3000, form));
    if (c.command == kPaste) {
      s.Command(kSelectAll);
      ASSERT_TRUE(s.Command(kCopy));
      form->DoCmd_UnselectAll();
    }
    SelectEntities(*form, [](unsigned i) { return i == 0; });
    if (c.command != kPaste) form->DoCmd_Copy();
    const QByteArray clipboard = ClipboardBlock();
    ASSERT_FALSE(clipboard.isEmpty());
    if (c.command != kPaste) s.Command(kSelectAll);
    const std::vector<std::string> drawing = Listing(scene.image.get());
    const unsigned steps = AppUndoStack->StepCount(form->DocKey(), false);

    int stops = 0;
    RunLong(s, c.command, StopOnce(c, stops));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(Listing(scene.image.get()), drawing);
    EXPECT_EQ(form->Drawing()->GetEntityCount(), 3000u);
    EXPECT_EQ(ClipboardBlock(), clipboard);
    EXPECT_EQ(AppUndoStack->StepCount(form->DocKey(), false), steps);
  });
}

INSTANTIATE_TEST_SUITE_P(Works, StopLongWorkTest,
                         ::testing::Values(TStopCase{"CopyClick", kCopy, TStop::kClick, 0},
                                           TStopCase{"CopyLateClick", kCopy, TStop::kClick, 8},
                                           TStopCase{"CopyEscape", kCopy, TStop::kEscape, 0},
                                           TStopCase{"CopyLateEscape", kCopy, TStop::kEscape, 8},
                                           TStopCase{"CutClick", kCut, TStop::kClick, 0},
                                           TStopCase{"CutEscape", kCut, TStop::kEscape, 0},
                                           TStopCase{"PasteClick", kPaste, TStop::kClick, 0},
                                           TStopCase{"PasteEscape", kPaste, TStop::kEscape, 0},
                                           TStopCase{"PasteClickInsideThenEscape", kPaste,
                                                     TStop::kClickInsideThenEscape, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The selected entities' places in the drawing, in the order of selection.
std::vector<unsigned> SelectionOrder(TRectifiedImageForm& form) {
  Dravio::ICADDrawing* drawing = form.Drawing();
  unsigned n = 0;
  drawing->GetSelectedCount(&n);
  std::vector<unsigned> out;
  for (unsigned i = 0; i < n; ++i) {
    Dravio::ICADEntity* raw = nullptr;
    if (drawing->GetSelectedEntity(i, &raw) != 0 || !raw) continue;
    const auto entity = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
    unsigned at = 0;
    drawing->GetEntityIndex(raw, &at);
    out.push_back(at);
  }
  return out;
}

// How the user selects many objects: Select all, or a window over the left
// half of the figures, dragged from the left or from the right.
enum class TSelectBy : std::uint8_t { kSelectAll, kWindow, kWindowFromRight };

struct TSelectStopCase {
  const char* name;
  TSelectBy by;
  std::optional<TStop> stop;  // none: left alone
};

void PrintTo(const TSelectStopCase& c, std::ostream* os) {
  *os << c.name;
}

class StopSelectionTest : public LongWorkProgressTest,
                          public ::testing::WithParamInterface<TSelectStopCase> {};

// A selection of many objects shows its progress with a Cancel. Stopped
// through the bar's window, it leaves the selection as it was, in its
// order; left alone, it selects what it should.
TEST_P(StopSelectionTest, ASelectionOfManyObjectsShowsItsProgressAndCancelKeepsTheOldOne) {
  const TSelectStopCase c = GetParam();
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenFigures(s, scene, 3000, form));
    s.SetView(*form, 0.5, {kRectW / 2.0, kRectH / 2.0});
    // A selection made backwards over every fifth entity.
    Dravio::ICADDrawing* drawing = form->Drawing();
    for (unsigned i = drawing->GetEntityCount(); i-- > 0;) {
      if (i % 5 != 0) continue;
      Dravio::ICADEntity* raw = nullptr;
      drawing->GetEntityAt(i, &raw);
      Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw)->Select(0, 1);
    }
    form->ReloadDrawing(false);
    form->HandleSelectionChange();
    const std::vector<unsigned> before = SelectionOrder(*form);
    ASSERT_EQ(before.size(), 600u);
    ASSERT_GT(before.front(), before.back());

    int stops = 0, bars = 0;
    RunLongAction(
        [&] {
          const Kartex::T_POINT2D left{-10, -2 * kRectH}, right{480, 3 * kRectH};
          if (c.by == TSelectBy::kSelectAll)
            s.Command(kSelectAll);
          else if (c.by == TSelectBy::kWindow)
            s.Drag(left, right, 2);
          else
            s.Drag(right, left, 2);
        },
        [&](QProgressDialog* bar) {
          ++bars;
          if (!c.stop || stops > 0 || !CancelOf(bar)) return;
          ++stops;
          Stop(bar, *c.stop);
        });
    s.Settle();
    EXPECT_GT(bars, 0);
    const std::vector<unsigned> after = SelectionOrder(*form);
    if (c.stop) {
      EXPECT_EQ(stops, 1);
      EXPECT_EQ(after, before);
      return;
    }
    if (c.by == TSelectBy::kSelectAll) {
      EXPECT_EQ(after.size(), 3000u);
    } else {
      // The old selection first, then the figures wholly left of x 480.
      EXPECT_GT(after.size(), before.size());
      EXPECT_LT(after.size(), 3000u);
      EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    }
  });
}

INSTANTIATE_TEST_SUITE_P(
    Selections, StopSelectionTest,
    ::testing::Values(
        TSelectStopCase{"SelectAllClick", TSelectBy::kSelectAll, TStop::kClick},
        TSelectStopCase{"SelectAllEscape", TSelectBy::kSelectAll, TStop::kEscape},
        TSelectStopCase{"SelectAllLeftAlone", TSelectBy::kSelectAll, std::nullopt},
        TSelectStopCase{"WindowClick", TSelectBy::kWindow, TStop::kClick},
        TSelectStopCase{"WindowClickInsideThenEscape", TSelectBy::kWindow,
                        TStop::kClickInsideThenEscape},
        TSelectStopCase{"WindowLeftAlone", TSelectBy::kWindow, std::nullopt},
        TSelectStopCase{"WindowFromRightEscape", TSelectBy::kWindowFromRight, TStop::kEscape},
        TSelectStopCase{"WindowFromRightLeftAlone", TSelectBy::kWindowFromRight, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class PasteRunsTest : public LongWorkProgressTest,
                      public ::testing::WithParamInterface<std::size_t> {};

// The user cancels a long paste while its objects are being made: they go
// again, the selection is the one before and the undo history holds
// nothing new. A paste left alone loses its Cancel once it writes its
// undo records, and its bar runs on to the end. In runs of 500, Cancel
// comes while the workers make the next run.
TEST_P(PasteRunsTest, ACancelledPasteAddsNothingAndAPasteRunToItsEndHasNoCancelLate) {
  const std::size_t run = SetPasteRun(GetParam());
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_NO_FATAL_FAILURE(OpenAllSelected(s, scene));
    auto* form = dynamic_cast<TRectifiedImageForm*>(s.Target());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(s.Command(kCopy));
    form->DoCmd_UnselectAll();
    SelectEntities(*form, [](unsigned i) { return i % 2 == 0; });
    const std::vector<std::string> before = Listing(scene.image.get());
    unsigned selected = 0;
    form->Drawing()->GetSelectedCount(&selected);
    ASSERT_EQ(selected, 1500u);
    const unsigned steps = AppUndoStack->StepCount(form->DocKey(), false);

    int clicks = 0;
    RunLong(s, kPaste, [&](QProgressDialog* bar) {
      if (QPushButton* cancel = CancelOf(bar); cancel && clicks++ == 0) cancel->click();
    });
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Listing(scene.image.get()), before);
    EXPECT_EQ(form->Drawing()->GetEntityCount(), 3000u);
    form->Drawing()->GetSelectedCount(&selected);
    EXPECT_EQ(selected, 1500u);
    EXPECT_EQ(AppUndoStack->StepCount(form->DocKey(), false), steps);

    // Left alone: Cancel while the objects are made, none in the last
    // third, where the records are written and the objects shown, the bar
    // near its end at its last paint, and every object pasted.
    int withCancel = 0, lateWithout = 0, late = 0, highest = 0;
    RunLong(s, kPaste, [&](QProgressDialog* bar) {
      const bool cancel = CancelOf(bar) != nullptr;
      highest = std::max(highest, bar->value() * 10 / bar->maximum());
      if (bar->value() < bar->maximum() / 2) withCancel += cancel ? 1 : 0;
      if (bar->value() > 2 * bar->maximum() / 3) {
        ++late;
        lateWithout += cancel ? 0 : 1;
      }
    });
    EXPECT_GT(withCancel, 0);
    EXPECT_GT(late, 0);
    EXPECT_EQ(lateWithout, late);
    EXPECT_GE(highest, 9);
    EXPECT_EQ(Listing(scene.image.get()).size(), 6000u);
    EXPECT_EQ(AppUndoStack->StepCount(form->DocKey(), false), steps + 1);
    s.Command(kUndo);
    EXPECT_EQ(Listing(scene.image.get()), before);
  });
  SetPasteRun(run);
}

INSTANTIATE_TEST_SUITE_P(Runs, PasteRunsTest, ::testing::Values(std::size_t{0}, std::size_t{500}),
                         [](const auto& info) {
                           return info.param == 0 ? std::string("Default")
                                                  : "Of" + std::to_string(info.param);
                         });

// A paste the user cancels made no change: a project saved just before
// stays unmodified, and a paste run to its end then undone leaves it
// unmodified as well, the cancelled one counting as no change.
TEST_F(LongWorkProgressTest, ACancelledPasteLeavesASavedProjectUnmodified) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_NO_FATAL_FAILURE(OpenAllSelected(s, scene));
    ASSERT_TRUE(s.Command(kCopy));
    ASSERT_TRUE(s.Command(kFileSave));
    s.Settle();
    ASSERT_FALSE(s.Project().Modified());

    int clicks = 0;
    RunLong(s, kPaste, [&](QProgressDialog* bar) {
      if (QPushButton* cancel = CancelOf(bar); cancel && clicks++ == 0) cancel->click();
    });
    s.Settle();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(s.Project().Modified());

    RunLong(s, kPaste, [](QProgressDialog*) {});
    s.Settle();
    EXPECT_TRUE(s.Project().Modified());
    ASSERT_TRUE(s.Command(kUndo));
    s.Settle();
    EXPECT_FALSE(s.Project().Modified());
  });
}

// A window opened on a drawing of many objects shows its progress while
// it makes their entities, then closes it, the window holding them all.
TEST_F(LongWorkProgressTest, AWindowOpenedOnManyObjectsShowsItsProgress) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    AddFigures(scene.image.get(), 3000);
    TRectifiedImageForm* form = nullptr;
    int highest = 0, maximum = 0;
    RunLongAction([&] { form = Open(s, scene); },
                  [&](QProgressDialog* bar) {
                    highest = std::max(highest, bar->value());
                    maximum = bar->maximum();
                  });
    ASSERT_NE(form, nullptr);
    EXPECT_GT(highest, maximum / 2);
    EXPECT_EQ(form->Drawing()->GetEntityCount(), 3000u);
  });
}

// The COPY tool over a large selection, from a base point to a second
// one, shows its progress. Cancelled while it makes the copies, it leaves
// the drawing, the next unique id, the undo history and a saved project as
// they were; left alone, it loses its Cancel once it records the copies,
// makes every one and one Undo takes them away.
TEST_F(LongWorkProgressTest, TheCopyToolShowsItsProgressAndACancelledCopyChangesNothing) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_NO_FATAL_FAILURE(OpenAllSelected(s, scene));
    auto* form = dynamic_cast<TRectifiedImageForm*>(s.Target());
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 1.0, {500, 350});
    ASSERT_TRUE(s.Command(kFileSave));
    s.Settle();
    ASSERT_FALSE(s.Project().Modified());
    auto* set = dynamic_cast<VelumoLib::IVelumoVectorsImp*>(form->Vectors());
    ASSERT_NE(set, nullptr);
    const std::uint32_t nextId = set->GetNextUniqueID();
    const std::vector<std::string> before = Listing(scene.image.get());
    const unsigned steps = AppUndoStack->StepCount(form->DocKey(), false);
    auto copy = [&] {
      ASSERT_EQ(form->ActivateTool(u"_dragcopy", 0), 0u);
      s.Click({320, 180});
      s.Click({340, 210});
    };

    int clicks = 0;
    RunLongAction(copy, [&](QProgressDialog* bar) {
      if (QPushButton* cancel = CancelOf(bar); cancel && clicks++ == 0) cancel->click();
    });
    s.Settle();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Listing(scene.image.get()), before);
    EXPECT_EQ(form->Drawing()->GetEntityCount(), 3000u);
    EXPECT_EQ(set->GetNextUniqueID(), nextId);
    EXPECT_EQ(AppUndoStack->StepCount(form->DocKey(), false), steps);
    EXPECT_FALSE(s.Project().Modified());

    int withCancel = 0, late = 0, lateWithout = 0;
    RunLongAction(copy, [&](QProgressDialog* bar) {
      const bool cancel = CancelOf(bar) != nullptr;
      if (bar->value() < bar->maximum() / 3) withCancel += cancel ? 1 : 0;
      if (bar->value() > bar->maximum() / 2) {
        ++late;
        lateWithout += cancel ? 0 : 1;
      }
    });
    EXPECT_GT(withCancel, 0);
    EXPECT_GT(late, 0);
    EXPECT_EQ(lateWithout, late);
    EXPECT_EQ(Listing(scene.image.get()).size(), 6000u);
    EXPECT_EQ(form->Drawing()->GetEntityCount(), 6000u);
    EXPECT_EQ(AppUndoStack->StepCount(form->DocKey(), false), steps + 1);
    s.Command(kUndo);
    EXPECT_EQ(Listing(scene.image.get()), before);
  });
}

std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The transform tools' clicks, the last one ending the tool.
struct TToolClicks {
  const char16_t* tool;
  std::vector<Kartex::T_POINT2D> clicks;
};

TToolClicks MoveClicks() {
  return {u"_dragmove", {{320, 180}, {340, 210}}};
}
TToolClicks RotateClicks() {
  return {u"_rotate", {{500, 350}, {650, 350}, {500, 500}}};
}
TToolClicks MirrorClicks() {
  return {u"_mirror", {{520, 170}, {520, 530}}};
}

struct TMoveStopCase {
  const char* name;
  TStop how;
  bool hatched;  // squares with the hatches that follow them, else figures
  TToolClicks (*tool)() = &MoveClicks;
};

void PrintTo(const TMoveStopCase& c, std::ostream* os) {
  *os << c.name;
}

class MoveCancelTest : public LongWorkProgressTest,
                       public ::testing::WithParamInterface<TMoveStopCase> {};

// The MOVE tool over a large selection shows its progress with a Cancel.
// Stopped through the bar's window while it moves the objects, it leaves
// the drawing, both sides of the undo history, the modified flags and the
// saved project as they were; left alone, it loses its Cancel once it
// records the change, moves everything and one Undo puts it back.
TEST_P(MoveCancelTest, TheMoveToolShowsItsProgressAndACancelledMoveChangesNothing) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    if (GetParam().hatched)
      AddVectorMix(scene.image.get(), 3000, false, 2, true);
    else
      AddFigures(scene.image.get(), 3000);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.Target(form);
    s.SetView(*form, 1.0, {500, 350});
    // A step on the redo side: the figures deleted, then the delete undone.
    s.Command(kSelectAll);
    s.Command(rctcmd::kEditDelete);
    s.Command(kUndo);
    s.Command(kSelectAll);
    ASSERT_TRUE(s.Command(kFileSave));
    s.Settle();
    ASSERT_FALSE(s.Project().Modified());
    auto* set = dynamic_cast<VelumoLib::IVelumoVectorsImp*>(form->Vectors());
    ASSERT_NE(set, nullptr);
    const std::uint32_t nextId = set->GetNextUniqueID();
    const std::vector<std::string> before = Listing(scene.image.get());
    const unsigned undos = AppUndoStack->StepCount(form->DocKey(), false);
    const unsigned redos = AppUndoStack->StepCount(form->DocKey(), true);
    ASSERT_EQ(redos, 1u);
    const auto save = [&](const char* name) {
      const std::filesystem::path file = s.WorkFolder() / name;
      EXPECT_EQ(s.Project().GetProject()->SaveToFile(file.u16string().c_str(), kProjectDataVersion,
                                                     kProjectSaveFlags),
                0u);
      return FileBytes(file);
    };
    const std::string saved = save("before.vwk");
    const TToolClicks tool = GetParam().tool();
    auto move = [&] {
      ASSERT_EQ(form->ActivateTool(tool.tool, 0), 0u);
      for (const Kartex::T_POINT2D& p : tool.clicks) s.Click(p);
    };

    int stops = 0;
    RunLongAction(move, [&](QProgressDialog* bar) {
      if (stops > 0 || !CancelOf(bar) || bar->value() * 10 < bar->maximum()) return;
      ++stops;
      Stop(bar, GetParam().how);
    });
    s.Settle();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(Listing(scene.image.get()), before);
    EXPECT_EQ(form->Drawing()->GetEntityCount(), 3000u);
    EXPECT_EQ(set->GetNextUniqueID(), nextId);
    EXPECT_EQ(AppUndoStack->StepCount(form->DocKey(), false), undos);
    EXPECT_EQ(AppUndoStack->StepCount(form->DocKey(), true), redos);
    EXPECT_FALSE(s.Project().Modified());
    EXPECT_TRUE(save("after.vwk") == saved);

    int withCancel = 0, late = 0, lateWithout = 0, highest = 0;
    RunLongAction(move, [&](QProgressDialog* bar) {
      const bool cancel = CancelOf(bar) != nullptr;
      highest = std::max(highest, bar->value() * 10 / bar->maximum());
      if (bar->value() < bar->maximum() / 3) withCancel += cancel ? 1 : 0;
      if (bar->value() > bar->maximum() / 2) {
        ++late;
        lateWithout += cancel ? 0 : 1;
      }
    });
    EXPECT_GT(withCancel, 0);
    EXPECT_GT(late, 0);
    EXPECT_EQ(lateWithout, late);
    EXPECT_GE(highest, 6);
    const std::vector<std::string> after = Listing(scene.image.get());
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    EXPECT_EQ(AppUndoStack->StepCount(form->DocKey(), false), undos + 1);
    s.Command(kUndo);
    EXPECT_EQ(Listing(scene.image.get()), before);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Stops, MoveCancelTest,
    ::testing::Values(TMoveStopCase{"Click", TStop::kClick, false},
                      TMoveStopCase{"Escape", TStop::kEscape, false},
                      TMoveStopCase{"HatchedSquaresEscape", TStop::kEscape, true},
                      TMoveStopCase{"RotateClick", TStop::kClick, false, &RotateClicks},
                      TMoveStopCase{"HatchedSquaresMirrorEscape", TStop::kEscape, true,
                                    &MirrorClicks}),
    [](const auto& info) { return std::string(info.param.name); });

// A move of squares with the hatches that follow them shows its progress
// while the hatches are checked against their moved boundaries too: the
// bar runs on to its end, and one Undo puts everything back.
TEST_F(LongWorkProgressTest, AMoveOfHatchedSquaresRunsItsBarToTheEnd) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    AddVectorMix(scene.image.get(), 3000, false, 2, true);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.Target(form);
    s.SetView(*form, 1.0, {500, 350});
    s.Command(kSelectAll);
    const std::vector<std::string> before = Listing(scene.image.get());
    int highest = 0;
    RunLongAction(
        [&] {
          ASSERT_EQ(form->ActivateTool(u"_dragmove", 0), 0u);
          s.Click({320, 180});
          s.Click({340, 210});
        },
        [&](QProgressDialog* bar) {
          highest = std::max(highest, bar->value() * 10 / bar->maximum());
        });
    EXPECT_GE(highest, 9);
    EXPECT_NE(Listing(scene.image.get()), before);
    s.Command(kUndo);
    EXPECT_EQ(Listing(scene.image.get()), before);
  });
}

// The open project saved to `name` in the work folder, byte for byte.
std::string SavedBytes(TSession& s, const char* name) {
  const std::filesystem::path file = s.WorkFolder() / name;
  EXPECT_EQ(s.Project().GetProject()->SaveToFile(file.u16string().c_str(), kProjectDataVersion,
                                                 kProjectSaveFlags),
            0u);
  return FileBytes(file);
}

// A paste the user cancels gives no ID away: the image's control points,
// measures and vectors give next the IDs they would have given without it,
// and the project saves as it did before the paste.
TEST_F(LongWorkProgressTest, ACancelledPasteGivesNoIDAway) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
    auto p = VelumoLib::testing::Item<VelumoLib::VelumoRctfdGCPoint>(u"P1");
    p.ImagePt = {10, 10};
    ASSERT_EQ(image->AddGCPoint(&p, nullptr), 0u);
    auto k = VelumoLib::testing::Item<VelumoLib::VelumoRctfdKnownMeasure>(u"K1");
    k.P1 = {20, 20}, k.P2 = {20, 220}, k.Length = 2;
    ASSERT_EQ(image->AddKnownMeasure(&k, nullptr), 0u);
    auto m = VelumoLib::testing::Item<VelumoLib::VelumoRctfdComputedMeasure>(u"C1");
    m.P1 = {0, 0}, m.P2 = {300, 400};
    ASSERT_EQ(image->AddComputedMeasure(&m, nullptr), 0u);
    ASSERT_NO_FATAL_FAILURE(OpenAllSelected(s, scene));
    ASSERT_TRUE(s.Command(kCopy));
    auto* rectified = dynamic_cast<VelumoLib::IVelumoRectifiedImageImp*>(image);
    const SetRef vectors = VectorsOf(image);
    auto* set = dynamic_cast<VelumoLib::IVelumoVectorsImp*>(vectors.get());
    ASSERT_NE(rectified, nullptr);
    ASSERT_NE(set, nullptr);
    const auto ids = rectified->NextIDs();
    const std::uint32_t next = set->GetNextUniqueID();
    const auto save = [&](const char* name) { return SavedBytes(s, name); };
    const std::string before = save("before.vwk");

    int clicks = 0;
    RunLong(s, kPaste, [&](QProgressDialog* bar) {
      if (QPushButton* cancel = CancelOf(bar); cancel && clicks++ == 0) cancel->click();
    });
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(rectified->NextIDs().gcPoint, ids.gcPoint);
    EXPECT_EQ(rectified->NextIDs().knownMeasure, ids.knownMeasure);
    EXPECT_EQ(rectified->NextIDs().computedMeasure, ids.computedMeasure);
    EXPECT_EQ(set->GetNextUniqueID(), next);
    EXPECT_TRUE(save("after.vwk") == before);

    // Pasted whole, the copies take the next IDs.
    RunLong(s, kPaste, [](QProgressDialog*) {});
    EXPECT_EQ(rectified->NextIDs().gcPoint, ids.gcPoint + 1);
    EXPECT_EQ(rectified->NextIDs().knownMeasure, ids.knownMeasure + 1);
    EXPECT_EQ(rectified->NextIDs().computedMeasure, ids.computedMeasure + 1);
    EXPECT_EQ(set->GetNextUniqueID(), next + 3000);
  });
}

// A paste or a COPY of all the figures run to its end, then undone: the
// project saves byte for byte as before, the next unique id given back;
// a Redo gives the copies their ids again.
TEST_F(LongWorkProgressTest, ACompletedPasteOrCopyUndoneSavesTheProjectAsBefore) {
  for (const bool paste : {true, false}) {
    SCOPED_TRACE(paste ? "paste" : "copy tool");
    RunSession([&](TSession& s) {
      const TScene scene = MakeScene(s);
      ASSERT_NO_FATAL_FAILURE(OpenAllSelected(s, scene));
      auto* form = dynamic_cast<TRectifiedImageForm*>(s.Target());
      ASSERT_NE(form, nullptr);
      s.SetView(*form, 1.0, {500, 350});
      if (paste) {
        ASSERT_TRUE(s.Command(kCopy));
      }
      const std::string before = SavedBytes(s, "before.vwk");
      if (paste) {
        ASSERT_TRUE(s.Command(kPaste));
      } else {
        ASSERT_EQ(form->ActivateTool(u"_dragcopy", 0), 0u);
        s.Click({320, 180});
        s.Click({340, 210});
      }
      const std::vector<std::string> made = Listing(scene.image.get());
      ASSERT_EQ(made.size(), 6000u);
      ASSERT_TRUE(s.Command(kUndo));
      EXPECT_EQ(Listing(scene.image.get()).size(), 3000u);
      EXPECT_TRUE(SavedBytes(s, "after.vwk") == before);
      ASSERT_TRUE(s.Command(kRedo));
      EXPECT_EQ(Listing(scene.image.get()), made);
    });
  }
}

// Any rectified window the program holds.
TRectifiedImageForm* AnyRectifiedWindow() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* form = qobject_cast<TRectifiedImageForm*>(w)) return form;
  return nullptr;
}

class OpenCancelTest : public LongWorkProgressTest,
                       public ::testing::WithParamInterface<TStopCase> {};

// The window of a drawing of many objects, opened from the project, offers
// Cancel on its bar while it makes the entities and while it shows them:
// stopped, no window opens and the project is as it was; opened again it
// opens whole.
TEST_P(OpenCancelTest, ACancelledOpeningOpensNoWindowAndChangesNothing) {
  const TStopCase c = GetParam();
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    AddFigures(scene.image.get(), 3000);
    ASSERT_TRUE(s.Command(kFileSave));
    s.Settle();
    const std::string saved = SavedBytes(s, "before.vwk");
    ASSERT_FALSE(s.Project().Modified());

    TFenzoMDIChildForm* opened = nullptr;
    int stops = 0;
    RunLongAction([&] { opened = s.Project().OpenCmpImageForm(scene.srcId, scene.cmpId); },
                  StopOnce(c, stops));
    s.Settle();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(s.Project().GetCmpImageForm(scene.srcId, scene.cmpId), nullptr);
    EXPECT_EQ(AnyRectifiedWindow(), nullptr);
    EXPECT_FALSE(s.Project().Modified());
    EXPECT_TRUE(SavedBytes(s, "after.vwk") == saved);

    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Drawing()->GetEntityCount(), 3000u);
  });
}

INSTANTIATE_TEST_SUITE_P(Stops, OpenCancelTest,
                         ::testing::Values(TStopCase{"Click", 0, TStop::kClick, 0},
                                           TStopCase{"Escape", 0, TStop::kEscape, 0},
                                           TStopCase{"CloseTheBar", 0, TStop::kCloseTheBar, 0},
                                           TStopCase{"EscapeWhileShown", 0, TStop::kEscape, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bar of a window opened on many objects stays until the window is
// painted: its first paint comes while the bar shows.
TEST_F(LongWorkProgressTest, AWindowOpenedOnManyObjectsKeepsItsBarUntilItIsPainted) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    AddFigures(scene.image.get(), 3000);
    TViewPaintWatch views;
    TRectifiedImageForm* form = nullptr;
    RunLongAction([&] { form = Open(s, scene); }, [](QProgressDialog*) {});
    ASSERT_NE(form, nullptr);
    ASSERT_GT(views.paints, 0);
    EXPECT_TRUE(views.firstWithBar);
  });
}

// The number of vectors the work file holds for the scene's rectified image,
// read into a project of its own.
std::uint32_t SavedVectorCount(const std::filesystem::path& workFile, const TScene& scene) {
  auto project = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
      new VelumoLib::IVelumoProjectImp(ImgIOExpert));
  std::uint32_t version = 0;
  EXPECT_EQ(project->LoadFromFile(workFile.u16string().c_str(), &version), 0u);
  VelumoLib::IVelumoSrcImage* src = nullptr;
  if (project->GetSourceImageByID(scene.srcId, &src) != 0 || !src) return 0;
  const auto held = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(src);
  VelumoLib::IVelumoCmpImage* cmp = nullptr;
  if (src->GetComputedImageByID(scene.cmpId, &cmp) != 0 || !cmp) return 0;
  const auto image = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmp);
  auto* rectified = dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(image.get());
  if (!rectified) return 0;
  std::uint32_t n = 0;
  VectorsOf(rectified)->GetCount(&n);
  return n;
}

// The library's save and read of a work file give no sign until they end:
// a large project shows its bar, with the work's text, before they start
// (the new file not yet there, no project open yet); a small one shows none.
struct TSilentFileCase {
  const char* name;
  bool large;
};

void PrintTo(const TSilentFileCase& c, std::ostream* os) {
  *os << c.name;
}

class SilentFileWorkTest : public LongWorkProgressTest,
                           public ::testing::WithParamInterface<TSilentFileCase> {};

TEST_P(SilentFileWorkTest, ASaveAsAndAnOpenOfALargeProjectShowTheirBarBeforeTheyStart) {
  const TSilentFileCase c = GetParam();
  const TSilentFileWork::TLarge previous =
      TSilentFileWork::SetLarge(c.large ? TSilentFileWork::TLarge{1000, 1}
                                        : TSilentFileWork::TLarge{5000, std::uint64_t{1} << 40});
  RunSession([&](TSession& s) {
    TScene scene = MakeScene(s);
    AddFigures(scene.image.get(), 3000);
    const std::filesystem::path copy = s.WorkFolder() / "copia.vwk";
    saveName = QString::fromStdString(copy.string());
    struct TSeen {
      QString text;
      bool fileThere = true;
      bool projectOpen = true;
    };
    std::vector<TSeen> seen;
    TBarWatch watch;
    watch.onPaint = [&] {
      if (QProgressDialog* bar = VisibleBar();
          bar && (seen.empty() || seen.back().text != bar->labelText()))
        seen.push_back(
            {bar->labelText(), std::filesystem::exists(copy), s.Project().ProjectOpen()});
    };
    ASSERT_TRUE(s.Project().DoCmd_SaveAs());
    scene.image.reset();
    scene.src.reset();
    ASSERT_TRUE(s.Project().DoCmd_Close());
    s.Settle();
    ASSERT_TRUE(s.Project().DoCmd_Open(saveName, -1));
    EXPECT_EQ(VisibleBar(), nullptr);
    if (!c.large) {
      EXPECT_EQ(watch.paints, 0);
      return;
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, GetMsg(msg::m23724));
    EXPECT_FALSE(seen[0].fileThere);
    EXPECT_EQ(seen[1].text, GetMsg(msg::m23725));
    EXPECT_FALSE(seen[1].projectOpen);
  });
  TSilentFileWork::SetLarge(previous);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SilentFileWorkTest,
                         ::testing::Values(TSilentFileCase{"Large", true},
                                           TSilentFileCase{"Small", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TCloseCase {
  const char* name;
  std::uint16_t command;  // the long work: a delete of all, its undo, a paste
  bool wholeProgram;      // the main window is closed, else the image window
  std::size_t left;       // vectors after the work
};

class CloseDuringLongWorkTest : public SessionTest,
                                public ::testing::WithParamInterface<TCloseCase> {};

// The window system closes a window while the work shows its progress: the
// work runs to its end, then the close is handled. Closing the program
// saves (Yes to the question) the finished edit, never a part of it.
TEST_P(CloseDuringLongWorkTest, TheCloseWaitsForTheWorkAndSavesAllOfIt) {
  const TCloseCase c = GetParam();
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_NO_FATAL_FAILURE(OpenAllSelected(s, scene));
    QPointer<TRectifiedImageForm> form = dynamic_cast<TRectifiedImageForm*>(s.Target());
    ASSERT_TRUE(form);
    if (c.command == kUndo) {
      ASSERT_TRUE(s.Command(rctcmd::kEditDelete));
    }
    if (c.command == kPaste) {
      ASSERT_TRUE(s.Command(kCopy));
    }
    // Saved before the work: the file holds every line.
    ASSERT_TRUE(s.Command(kFileSave));
    const auto workFile = s.WorkFolder() / "facciata.vwk";
    ASSERT_EQ(SavedVectorCount(workFile, scene), Listing(scene.image.get()).size());
    yesNoCancel = TPrjAnswer::kYes;

    QWidget* closed = c.wholeProgram ? static_cast<QWidget*>(&s.Main()) : form.data();
    // The window system asks for the close as the work begins; the first
    // look at the events comes once the bar shows. Each paint of the bar
    // is a moment in the work.
    TBarWatch watch;
    int paintsAfterAClose = 0;
    watch.onPaint = [&] {
      if (!form || form->IsClosed() || !s.Project().ProjectOpen()) ++paintsAfterAClose;
    };
    std::int64_t now = 0;
    const TClock::THandler previous = TClock::Install([&] {
      if (now == 250) QCoreApplication::postEvent(closed, new QCloseEvent);
      return now += 250;
    });
    s.Command(c.command);
    TClock::Install(previous);
    EXPECT_GT(watch.paints, 1);
    EXPECT_EQ(paintsAfterAClose, 0);
    // The work ran to its end, then the close was handled.
    EXPECT_EQ(Listing(scene.image.get()).size(), c.left);
    s.Settle();
    EXPECT_TRUE(!form || form->IsClosed());
    EXPECT_EQ(s.Project().ProjectOpen(), !c.wholeProgram);
    if (c.wholeProgram) {
      EXPECT_FALSE(s.Main().isVisible());
      EXPECT_EQ(SavedVectorCount(workFile, scene), c.left);
    }
  });
}

// A stop signal (the program's own handler) comes while half of a drawing with hatches over their
// boundaries is being deleted: the delete runs to its end, then the program
// ends its own way, without saving; the saved file keeps every object.
TEST_F(LongWorkProgressTest, AStopSignalDuringADeleteEndsTheProgramAfterTheWholeDelete) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    AddVectorMix(scene.image.get(), 3000);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 0.5, {kRectW / 2.0, kRectH / 2.0});
    ASSERT_TRUE(s.Command(kFileSave));
    const auto workFile = s.WorkFolder() / "facciata.vwk";
    ASSERT_EQ(SavedVectorCount(workFile, scene), 3000u);
    s.Drag({-10, -2.0 * kRectH}, {480, 3.0 * kRectH}, 2);
    unsigned selected = 0;
    form->Drawing()->GetSelectedCount(&selected);
    ASSERT_GT(selected, 1000u);
    ASSERT_LT(selected, 2000u);

    std::int64_t now = 0;
    std::size_t atSignal = 0;
    const TClock::THandler previous = TClock::Install([&] {
      if (now == 250) {
        atSignal = Listing(scene.image.get()).size();
        std::raise(SIGTERM);
      }
      return now += 250;
    });
    s.Command(rctcmd::kEditDelete);
    TClock::Install(previous);
    // The signal came in the middle of the delete, which went on to its
    // end before the program ended.
    EXPECT_LT(atSignal, 3000u);
    EXPECT_GT(atSignal, 3000u - selected);
    EXPECT_EQ(Listing(scene.image.get()).size(), 3000u - selected);
    s.Settle();
    EXPECT_FALSE(s.Main().isVisible());
    EXPECT_FALSE(s.Project().ProjectOpen());
    EXPECT_EQ(SavedVectorCount(workFile, scene), 3000u);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Closes, CloseDuringLongWorkTest,
    ::testing::Values(TCloseCase{"ProgramDuringDelete", rctcmd::kEditDelete, true, 0},
                      TCloseCase{"ProgramDuringUndo", kUndo, true, 3000},
                      TCloseCase{"WindowDuringDelete", rctcmd::kEditDelete, false, 0},
                      TCloseCase{"WindowDuringUndo", kUndo, false, 3000},
                      TCloseCase{"ProgramDuringPaste", kPaste, true, 6000},
                      TCloseCase{"WindowDuringPaste", kPaste, false, 6000}),
    [](const auto& info) { return std::string(info.param.name); });

// A case of a table by its name.
template <class Case>
requires requires(const Case& c) {
  c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The user's input of each kind, as the window system hands it to a window.
enum class TInput : std::uint8_t { kDragAndDrop, kInputMethod, kFramePress, kKey, kClose };

struct TInputCase {
  const char* name;
  TInput input;
  bool cancel;  // the work offers Cancel (Select all), else not (a delete)
};

// The user's input that reaches a window past the program's own watch.
class TArrivals : public QObject {
 public:
  explicit TArrivals(QObject* watched) { watched->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::Drop:
      case QEvent::InputMethod:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::MouseButtonPress:
      case QEvent::KeyPress:
      case QEvent::Close:
        ++count;
        break;
      default:
        break;
    }
    return false;
  }
  int count = 0;
};

void SendInput(QWindow* window, TInput input, const QString& file) {
  const QPoint at(window->width() / 2, window->height() / 2);
  switch (input) {
    case TInput::kDragAndDrop: {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(file)});
      QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(window, &enter);
      QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(window, &drop);
      break;
    }
    case TInput::kInputMethod: {
      QInputMethodEvent typed;
      typed.setCommitString(QStringLiteral("x"));
      QCoreApplication::sendEvent(window, &typed);
      break;
    }
    case TInput::kFramePress: {
      // On the title bar, above the window's client area.
      const QPointF frame(at.x(), -5);
      qt_handleMouseEvent(window, frame, window->mapToGlobal(frame), Qt::LeftButton, Qt::LeftButton,
                          QEvent::NonClientAreaMouseButtonPress, Qt::NoModifier, 0);
      qt_handleMouseEvent(window, frame, window->mapToGlobal(frame), Qt::NoButton, Qt::LeftButton,
                          QEvent::NonClientAreaMouseButtonRelease, Qt::NoModifier, 0);
      break;
    }
    case TInput::kKey:
      for (auto type : {QEvent::KeyPress, QEvent::KeyRelease})
        qt_handleKeyEvent(window, type, Qt::Key_Delete, Qt::NoModifier);
      break;
    case TInput::kClose: {
      QCloseEvent close;
      QCoreApplication::sendEvent(window, &close);
      break;
    }
  }
}

// The open project saved under another name, as another project to drop
// or open; empty when it could not be saved.
QString SaveAnother(TSession& s) {
  const std::filesystem::path other = s.WorkFolder() / "altra.vwk";
  if (s.Project().GetProject()->SaveToFile(other.u16string().c_str(), kProjectDataVersion,
                                           kProjectSaveFlags) != 0)
    return {};
  return QString::fromStdU16String(other.u16string());
}

class InputDuringWorkTest : public LongWorkProgressTest,
                            public ::testing::WithParamInterface<TInputCase> {};

// While a Select all (with its Cancel) or a delete (without) of 3000
// figures runs, the user drops another project on the main window, types
// through the input method, presses its frame, presses a key or closes it:
// nothing reaches the window, the work runs to its end, and the project
// stays open. A drop is refused with a word once the work has ended; a
// close is done then.
TEST_P(InputDuringWorkTest, NothingButTheBarTakesInputWhileWorkRuns) {
  const TInputCase c = GetParam();
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenFigures(s, scene, 3000, form));
    ASSERT_TRUE(s.Command(kFileSave));
    const QString open = s.Project().FileName();
    const QString other = SaveAnother(s);
    ASSERT_FALSE(other.isEmpty());
    if (!c.cancel) s.Command(kSelectAll);
    QWindow* window = s.Main().windowHandle();
    ASSERT_NE(window, nullptr);
    if (c.input == TInput::kDragAndDrop) s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m23745));
    yesNoCancel = TPrjAnswer::kNo;

    TArrivals arrivals(window);
    int sent = 0, during = -1;
    RunLongAction([&] { s.Command(c.cancel ? kSelectAll : rctcmd::kEditDelete); },
                  [&](QProgressDialog* bar) {
                    if (bar && sent++ == 0) SendInput(window, c.input, other);
                    during = arrivals.count;
                  });
    EXPECT_GT(sent, 0);
    EXPECT_EQ(during, 0);
    s.Settle();
    if (c.input == TInput::kClose) {
      EXPECT_FALSE(s.Main().isVisible());
      return;
    }
    unsigned selected = 0;
    form->Drawing()->GetSelectedCount(&selected);
    EXPECT_EQ(c.cancel ? selected : form->Drawing()->GetEntityCount(), c.cancel ? 3000u : 0u);
    EXPECT_TRUE(s.Main().isVisible());
    EXPECT_TRUE(s.Project().ProjectOpen());
    EXPECT_EQ(s.Project().FileName(), open);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputDuringWorkTest,
    ::testing::Values(TInputCase{"DropOnSelectAll", TInput::kDragAndDrop, true},
                      TInputCase{"DropOnDelete", TInput::kDragAndDrop, false},
                      TInputCase{"InputMethodOnSelectAll", TInput::kInputMethod, true},
                      TInputCase{"InputMethodOnDelete", TInput::kInputMethod, false},
                      TInputCase{"FramePressOnSelectAll", TInput::kFramePress, true},
                      TInputCase{"FramePressOnDelete", TInput::kFramePress, false},
                      TInputCase{"KeyOnDelete", TInput::kKey, false},
                      TInputCase{"CloseOnSelectAll", TInput::kClose, true},
                      TInputCase{"CloseOnDelete", TInput::kClose, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A project dropped or opened while work runs is not opened: the open one
// stays, and the user is told once the work has ended.
TEST_F(LongWorkProgressTest, ADropOrAnOpenWhileWorkRunsIsRefusedWithAWord) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_NO_FATAL_FAILURE(OpenAllSelected(s, scene));
    ASSERT_TRUE(s.Command(kFileSave));
    const QString open = s.Project().FileName();
    const QString other = SaveAnother(s);
    ASSERT_FALSE(other.isEmpty());
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m23745));
    int tries = 0;
    bool dropped = true, opened = true;
    RunLong(s, rctcmd::kEditDelete, [&](QProgressDialog*) {
      if (tries++ > 0) return;
      dropped = s.Project().DropFiles({other});
      opened = s.Project().DoCmd_Open(other, -1);
    });
    EXPECT_FALSE(dropped);
    EXPECT_FALSE(opened);
    EXPECT_EQ(Listing(scene.image.get()).size(), 0u);
    s.Settle();
    EXPECT_EQ(s.Boxes().size(), 1);
    EXPECT_EQ(s.Project().FileName(), open);
  });
}

// What the bar showed at each look after the user's Cancel.
struct TAfterCancel {
  int paints = 0;
  int undoing = 0;     // saying that the work is being undone
  int withCancel = 0;  // still showing a Cancel
};

void NoteAfterCancel(QProgressDialog* bar, TAfterCancel& after) {
  if (!bar) return;
  ++after.paints;
  if (bar->labelText() == GetMsg(msg::m23701)) ++after.undoing;
  if (CancelOf(bar)) ++after.withCancel;
}

// A press as the window system queues it for the main window, over the
// middle of the drawing.
void QueuePress(TSession& s, TRectifiedImageForm& form) {
  QWindow* window = s.Main().windowHandle();
  QWidget* viewport = form.PaintBox()->viewport();
  const QPointF at = viewport->mapTo(&s.Main(), viewport->rect().center());
  for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    QCoreApplication::postEvent(
        window, new QMouseEvent(type, at, window->mapToGlobal(at), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
}

// The scene's window with 3000 figures, shown at full size about the
// middle; null when it did not open.
TRectifiedImageForm* OpenFiguresAtFullSize(TSession& s, const TScene& scene) {
  TRectifiedImageForm* form = nullptr;
  OpenFigures(s, scene, 3000, form);
  if (form) s.SetView(*form, 1.0, {500, 350});
  return form;
}

struct TCancelCase {
  const char* name;
  TStop how;
  TToolClicks (*tool)();
};

class CancelHeardTest : public LongWorkProgressTest,
                        public ::testing::WithParamInterface<TCancelCase> {};

// The user stops a MOVE or a rotate of 3000 figures through the bar, then
// presses on again: from the next paint on the bar says that the work is
// being undone, shows no Cancel and runs again while the objects are put
// back; the presses queued meanwhile are thrown away with the bar and never
// reach the drawing.
TEST_P(CancelHeardTest, TheBarSaysAtOnceThatTheWorkIsUndoneAndLaterPressesAreThrownAway) {
  const TCancelCase c = GetParam();
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = OpenFiguresAtFullSize(s, scene);
    ASSERT_NE(form, nullptr);
    s.Command(kSelectAll);
    const std::vector<std::string> before = Listing(scene.image.get());
    const unsigned undos = AppUndoStack->StepCount(form->DocKey(), false);
    TArrivals arrivals(form->PaintBox()->viewport());
    const TToolClicks tool = c.tool();
    bool stopping = false, stopped = false;
    TAfterCancel after;
    RunLongAction(
        [&] {
          ASSERT_EQ(form->ActivateTool(tool.tool, 0), 0u);
          for (const Kartex::T_POINT2D& p : tool.clicks) s.Click(p);
        },
        [&](QProgressDialog* bar) {
          if (stopped) {
            NoteAfterCancel(bar, after);
            QueuePress(s, *form);
            return;
          }
          if (stopping || !bar || !CancelOf(bar) || bar->value() * 10 < bar->maximum()) return;
          stopping = true;
          // The tool's own clicks came before.
          arrivals.count = 0;
          Stop(bar, c.how);
          stopped = true;
          NoteAfterCancel(bar, after);
          QueuePress(s, *form);
        });
    s.Settle();
    EXPECT_TRUE(stopped);
    EXPECT_GT(after.paints, 0);
    EXPECT_EQ(after.undoing, after.paints);
    EXPECT_EQ(after.withCancel, 0);
    EXPECT_EQ(arrivals.count, 0);
    EXPECT_EQ(Listing(scene.image.get()), before);
    EXPECT_EQ(AppUndoStack->StepCount(form->DocKey(), false), undos);
    unsigned selected = 0;
    form->Drawing()->GetSelectedCount(&selected);
    EXPECT_EQ(selected, 3000u);
  });
}

INSTANTIATE_TEST_SUITE_P(Stops, CancelHeardTest,
                         ::testing::Values(TCancelCase{"MoveClick", TStop::kClick, &MoveClicks},
                                           TCancelCase{"MoveEscape", TStop::kEscape, &MoveClicks},
                                           TCancelCase{"RotateClick", TStop::kClick,
                                                       &RotateClicks}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TEarlyCase {
  const char* name;
  bool selectAll;  // Select all, else a MOVE of everything selected
};

class EscapeBeforeTheBarTest : public LongWorkProgressTest,
                               public ::testing::WithParamInterface<TEarlyCase> {};

// Escape pressed on the main window once a Select all or a MOVE of 3000
// figures has begun, before its bar shows, counts as Cancel: everything
// stays as it was, and the bar that shows for the put-back says so.
TEST_P(EscapeBeforeTheBarTest, EscapeBeforeTheBarShowsCancelsTheWork) {
  const TEarlyCase c = GetParam();
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = OpenFiguresAtFullSize(s, scene);
    ASSERT_NE(form, nullptr);
    if (!c.selectAll) s.Command(kSelectAll);
    const std::vector<std::string> before = Listing(scene.image.get());
    const std::vector<unsigned> selection = SelectionOrder(*form);
    const unsigned undos = AppUndoStack->StepCount(form->DocKey(), false);
    QWindow* window = s.Main().windowHandle();
    TBarWatch watch;
    TAfterCancel shown;
    watch.onPaint = [&] { NoteAfterCancel(VisibleBar(), shown); };
    std::int64_t now = 0;
    bool pressed = false;
    const TClock::THandler previous = TClock::Install([&] {
      // A quarter of a second into the work, the bar a while away yet.
      if (TLongWork::Running() && !pressed && now > 0) {
        pressed = true;
        for (auto type : {QEvent::KeyPress, QEvent::KeyRelease})
          qt_handleKeyEvent(window, type, Qt::Key_Escape, Qt::NoModifier);
      }
      return now += 250;
    });
    if (c.selectAll) {
      s.Command(kSelectAll);
    } else {
      ASSERT_EQ(form->ActivateTool(u"_dragmove", 0), 0u);
      for (const Kartex::T_POINT2D& p : MoveClicks().clicks) s.Click(p);
    }
    TClock::Install(previous);
    s.Settle();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(shown.withCancel, 0);
    EXPECT_EQ(shown.undoing, shown.paints);
    EXPECT_EQ(Listing(scene.image.get()), before);
    EXPECT_EQ(SelectionOrder(*form), selection);
    EXPECT_EQ(AppUndoStack->StepCount(form->DocKey(), false), undos);
  });
}

INSTANTIATE_TEST_SUITE_P(Works, EscapeBeforeTheBarTest,
                         ::testing::Values(TEarlyCase{"SelectAll", true},
                                           TEarlyCase{"Move", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Types the text as the window system hands over its keys.
void TypeInto(QWindow* window, const QString& text) {
  for (const QChar ch : text)
    for (auto type : {QEvent::KeyPress, QEvent::KeyRelease})
      qt_handleKeyEvent(window, type, QTest::asciiToKey(char(ch.toLatin1())), Qt::NoModifier,
                        QString(ch));
}

// A question the work asks while it runs (a modal box) takes the user's
// keys as usual; the main window behind it still gets none.
TEST_F(LongWorkProgressTest, AQuestionAskedDuringTheWorkTakesItsKeys) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_NO_FATAL_FAILURE(OpenAllSelected(s, scene));
    TArrivals behind(s.Main().windowHandle());
    QString typed;
    int asked = 0;
    RunLong(s, rctcmd::kEditDelete, [&](QProgressDialog* bar) {
      if (!bar || asked++ > 0) return;
      QDialog box(&s.Main());
      auto* answer = new QLineEdit(&box);
      box.setModal(true);
      box.show();
      answer->setFocus();
      TypeInto(box.windowHandle(), QStringLiteral("ok"));
      TypeInto(s.Main().windowHandle(), QStringLiteral("no"));
      typed = answer->text();
    });
    EXPECT_EQ(asked > 0 ? typed : QStringLiteral("?"), QStringLiteral("ok"));
    EXPECT_EQ(behind.count, 0);
  });
}

}  // namespace
}  // namespace velumo::harness

#pragma once
// Scripted sessions on the real program: a project made through the
// project window, image windows opened from its tree, input given in
// drawing coordinates and sent to the window's viewport as mouse and key
// events (so the whole road from the surface to the tools runs), commands
// through the main window, scripted time, scripted answers to message boxes
// and dialogs, and canonical snapshots of project, drawing and window.
//
//   TEST_F(MySessionTest, Case) {
//     RunSession([](TSession& s) {
//       const auto id = s.NewProjectWithImage(TSession::SamplePhoto());
//       TSourceImageForm* w = s.OpenSourceFromTree(id);
//       s.SetView(*w, 0.5, {800, 600});
//       s.Drag({100, 100}, {300, 300});
//       EXPECT_NE(s.Snapshot().find("tool: _select"), std::string::npos);
//     });
//   }
#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/kartex/types.h"
#include "support/temp_folder.h"
#include "tests/velumo/shell/main_window_fixture.h"
#include "velumo/foundation/seams.h"
#include "velumo/project/project_form.h"

class QWindow;

namespace velumo {
class TBaseImageForm;
class TSourceImageForm;
}  // namespace velumo

namespace velumo::harness {

// The synthetic picture: a grey gradient under a black grid.
struct TGridPicture {
  int width = 800;
  int height = 600;
  int pitch = 50;  // pixels between grid lines; lines are one pixel wide
};

class TSession {
 public:
  TSession(TProjectForm& project, const std::filesystem::path& work);
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  TMainForm& Main() const;
  TProjectForm& Project() const { return project_; }
  TScriptedTime& Time() { return time_; }
  const std::filesystem::path& WorkFolder() const { return work_; }

  // ---- fixtures
  static std::filesystem::path SamplePhoto();
  // Writes the grid picture as a PNG into the work folder.
  std::filesystem::path WriteGridPicture(const TGridPicture& grid = {},
                                         const std::string& name = "grid.png");
  // A new project (File New, saved in the work folder), then the picture
  // added through the add-images command; answers the image's id.
  std::uint32_t NewProjectWithImage(const std::filesystem::path& picture);
  // Double-clicks the image's node in the project tree; answers the window
  // that is then the active one, or null.
  TSourceImageForm* OpenSourceFromTree(std::uint32_t srcId);
  // A known view: the scale and the drawing point shown at the client's
  // centre. The window becomes the target of the input calls.
  void SetView(TBaseImageForm& form, double scale, const Kartex::T_POINT2D& centre);
  void Target(TBaseImageForm* form) { target_ = form; }
  TBaseImageForm* Target() const { return target_; }

  // ---- input, in drawing coordinates of the target window
  QPoint ClientOf(const Kartex::T_POINT2D& drawing) const;
  void Press(const Kartex::T_POINT2D& p, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers shift = Qt::NoModifier);
  void Move(const Kartex::T_POINT2D& p, Qt::KeyboardModifiers shift = Qt::NoModifier);
  void Release(const Kartex::T_POINT2D& p, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers shift = Qt::NoModifier);
  void Click(const Kartex::T_POINT2D& p, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers shift = Qt::NoModifier);
  void DblClick(const Kartex::T_POINT2D& p, Qt::MouseButton button = Qt::LeftButton,
                Qt::KeyboardModifiers shift = Qt::NoModifier);
  // Press at a, `steps` moves to b, release at b.
  void Drag(const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& b, int steps = 4,
            Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers shift = Qt::NoModifier);
  // The same in client pixels of the viewport, for gestures that move the
  // view under the pointer (panning).
  void PressAt(const QPoint& at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers shift = Qt::NoModifier);
  void MoveAt(const QPoint& at, Qt::KeyboardModifiers shift = Qt::NoModifier);
  void ReleaseAt(const QPoint& at, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers shift = Qt::NoModifier);
  void DragAt(const QPoint& a, const QPoint& b, int steps = 4,
              Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers shift = Qt::NoModifier);
  // A key press and release on the paint surface.
  void Key(int key, Qt::KeyboardModifiers shift = Qt::NoModifier, const QString& text = {});
  // A wheel turn over the point (120 = one notch away from the user).
  void Wheel(int delta, const Kartex::T_POINT2D& p, Qt::KeyboardModifiers shift = Qt::NoModifier);
  // The main window's command road: stale sets rebuilt, then the id.
  bool Command(std::uint16_t id);
  // Types a line into the command line and presses Enter.
  void Type(const QString& line);
  // Keys typed quickly into the window: each press and release goes as the
  // platform hands it over, to whatever has the focus when it comes, back
  // to back with no queued event run between them; then Settle.
  void TypeQuickly(QWindow* window, const QString& keys);
  // Moves the scripted clock on; due timers fire.
  void Advance(std::int64_t ms);
  // Lets queued events and the idle pass run.
  void Settle();

  // ---- answers
  // The next message box gets this answer; a box nobody expected fails the
  // test (and answers Cancel).
  void ExpectBox(TMsgAnswer answer, const QString& containing = {});
  // The next modal dialog of type D is filled by `fill`, which presses its
  // buttons; any other dialog fails the test.
  template <class D>
  void Answer(std::function<void(D&)> fill) {
    dialogs_.push_back({&typeid(D), [fill](QDialog& d) {
                          if (auto* typed = dynamic_cast<D*>(&d)) fill(*typed);
                        }});
  }
  const QStringList& Boxes() const { return boxes_; }
  const QStringList& ProjectMessages() const { return projectMessages_; }

  // ---- snapshots
  // Canonical texts; doubles with 17 significant digits.
  std::string ProjectSnapshot() const;
  // Undo restores objects, not which of them were selected: the round
  // trip compares drawings without the selection.
  std::string DrawingSnapshot(bool withSelection = true) const;
  std::string WindowSnapshot() const;
  // All three of the target window (project only without one).
  std::string Snapshot() const;
  // Snapshot, script, snapshot; undoes every step the script stored and
  // compares with the first; redoes them all and compares with the second.
  // Differences fail the test with a line diff.
  void RoundTrip(const std::function<void()>& script);

 private:
  struct TDialogAnswer {
    const std::type_info* type;
    std::function<void(QDialog&)> fill;
  };
  struct TBoxAnswer {
    TMsgAnswer answer;
    QString containing;
  };
  void Mouse(int type, const QPoint& at, Qt::MouseButton button, Qt::KeyboardModifiers shift);
  std::int32_t DocKey() const;
  std::string ModelSnapshot() const;

  TProjectForm& project_;
  std::filesystem::path work_;
  TScriptedTime time_;
  TBaseImageForm* target_ = nullptr;
  Qt::MouseButtons held_;
  std::deque<TBoxAnswer> boxAnswers_;
  std::deque<TDialogAnswer> dialogs_;
  QStringList boxes_;
  QStringList projectMessages_;
  TMsgBox::THandler previousBox_;
  TDialogRunner::THandler previousDialog_;

  friend class SessionTest;
};

// A test fixture that runs the real program around a session.
class SessionTest : public velumo::testing::MainWindowTest {
 protected:
  // Runs the program with the project window and the image windows
  // installed; the body gets the session at the first idle pass.
  void RunSession(const std::function<void(TSession&)>& body);

  velumo::testing::TempFolder work{"work"};
  // What the project window's dialogs answer.
  QString saveName;  // default: <work>/facciata.vwk
  QStringList images;
  TPrjAnswer yesNoCancel = TPrjAnswer::kNo;
  // What the program is started with after its own name.
  QStringList arguments;
  TSession* session = nullptr;
};

// Lines of `a` missing from `b` with "-", lines of `b` missing from `a`
// with "+", in order; empty when equal.
std::string LineDiff(const std::string& a, const std::string& b);

}  // namespace velumo::harness

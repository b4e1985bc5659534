/*
 * Host, tools and friends all append to one log that the test owns, so a test can compare the
 * order of calls between them as a single list of strings. A point enters in a mouse request, may
 * be moved by friends, is logged and stored by the tool, and leaves again in a draw request or
 * notification that the host records. The std::function hooks run inside these calls, which lets a
 * test call the manager again while it is still busy. The log is held by reference and has to
 * outlive every object here.
 */
#pragma once
// A tool host that writes every call back into a log, and a small tool and
// friend tool that log what they are given.
#include <functional>
#include <string>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/utensa/tool_manager.h"

namespace utensa_test {

using Log = std::vector<std::string>;

// Cuts each UTF-16 unit down to one char, so it suits ASCII names only.
inline std::string Narrow(const std::u16string& text) {
  return std::string(text.begin(), text.end());
}

class RecordingOwner : public Utensa::IToolManagerOwnerImp {
 public:
  explicit RecordingOwner(Log& log) : log_(log) {}

  // A hook left empty is skipped, and the host then answers 0.
  std::function<int(Utensa::ITool*, const Utensa::ToolNotification&)> onNotify;
  std::function<void(const Utensa::ToolDrawRequest&)> onDraw;
  std::function<void()> onReset;
  std::vector<Utensa::ToolDrawRequest> draws;
  // Copies, so they can be read after the call. The request that a notification points to is not
  // copied with it and is gone by then.
  std::vector<Utensa::ToolNotification> notifications;
  double tolerance = 0.5;

  int OnToolReset(Utensa::IToolManager*, const Utensa::ToolResetRecord* record) override {
    log_.push_back("reset " + std::to_string(record->Code));
    if (onReset) onReset();
    return 0;
  }
  int OnToolNotify(Utensa::IToolManager*, Utensa::ITool* tool,
                   const Utensa::ToolNotification* n) override {
    log_.push_back("notify " + std::to_string(n->Code()) + " " + Narrow(tool->GetName()));
    // Stored before the hook runs, so a hook can tell from the count which notification it is
    // handling.
    notifications.push_back(*n);
    return onNotify ? onNotify(tool, *n) : 0;
  }
  int OnDrawRequest(Utensa::IToolManager*, Utensa::ITool* tool,
                    const Utensa::ToolDrawRequest* r) override {
    // Gives lines such as "draw 4 a 2.000000": stage, tool name and the X of the first point, with
    // the six decimals of std::to_string.
    log_.push_back("draw " + std::to_string(r->Stage()) + " " + Narrow(tool->GetName()) + " " +
                   std::to_string(r->PointAt(12).DrawingX));
    draws.push_back(*r);
    if (onDraw) onDraw(*r);
    return 0;
  }
  int QueryView(Utensa::IToolManager*, Utensa::ITool*, Utensa::ToolViewQuery* q) override {
    // A record smaller than the one known here is refused before anything is written to it.
    if (q->Size < sizeof *q) return 2;
    q->ToleranceX = q->ToleranceY = tolerance;
    q->Third = 0;
    return 0;
  }

 private:
  Log& log_;
};

// Takes a point on each press; draws a line from the last point to the
// cursor on each move; finishes after `needed` points.
class LoggingTool : public Utensa::IToolImp {
 public:
  LoggingTool(Log& log, const char16_t* name, std::uint32_t needed = 2)
      : log_(log), needed_(needed) {
    SetName(name);
  }

  // Runs after the request is logged but before its point is taken, so a hook can switch or end
  // tools first.
  std::function<void(Utensa::ToolRequestHeader*)> onInput;
  int drawAnswerAfterInput = -1;

  int OnActivate(Utensa::IToolManager* manager) override {
    // Logged before the base class acts, so this line comes ahead of anything the base call may
    // cause.
    log_.push_back("activate " + Narrow(GetName()));
    return IToolImp::OnActivate(manager);
  }
  int OnDeactivate() override {
    log_.push_back("deactivate " + Narrow(GetName()));
    return IToolImp::OnDeactivate();
  }
  int OnSuspend() override {
    log_.push_back("suspend " + Narrow(GetName()));
    return 0;
  }
  int OnResume() override {
    log_.push_back("resume " + Narrow(GetName()));
    return 0;
  }

  using IToolImp::Draw;
  using IToolImp::DrawFixed;
  using IToolImp::EraseFeedback;
  using IToolImp::Notify;
  using IToolImp::QueryTolerance;

 protected:
  std::uint32_t TakenPointCount() const override {
    return static_cast<std::uint32_t>(points_.size());
  }
  const Utensa::ToolPoint* TakenPoint(std::uint32_t index) const override {
    // The index runs from 1 to TakenPointCount(), and the caller must keep to that range.
    return &points_[index - 1];
  }
  void OnReset() override { points_.clear(); }

  int Input(Utensa::ToolRequestHeader* request) override {
    // A key carries no point, so it is answered here and does not reach onInput.
    if (request->Kind == Utensa::kRequestKey) {
      log_.push_back("tool " + Narrow(GetName()) + " key");
      return 1;
    }
    const auto& point = CurrentPoint();
    log_.push_back("tool " + Narrow(GetName()) + " " + std::to_string(request->Kind) + " " +
                   std::to_string(point.DrawingX));
    if (onInput) onInput(request);
    if (request->Kind == Utensa::kRequestPress) {
      points_.push_back(point);
      if (points_.size() == needed_) {
        Utensa::ToolNotification done(Utensa::kNotifyFinished, request);
        // Both points are copied out before the list is cleared. The list is cleared and the shape
        // erased before the host hears of the finish, so its handler finds the tool idle with
        // nothing drawn.
        done.SetPointAt(12, points_[0]);
        done.SetPointAt(108, points_.back());
        points_.clear();
        EraseFeedback();
        return Notify(done);
      }
      return Notify(Utensa::kNotifyStep, request);
    }
    // Without a first point there is no line to draw, so a move is only logged.
    if (request->Kind == Utensa::kRequestMove && !points_.empty()) {
      Utensa::ToolDrawRequest line(Utensa::kDrawLine);
      line.SetPointAt(12, point);
      line.SetPointAt(108, points_.back());
      // The flags lie right behind the second point: 108 + 96 = 204.
      line.Write<std::uint32_t>(204, Utensa::kDrawFlagPaint);
      drawAnswerAfterInput = Draw(line);
    }
    return 0;
  }

 private:
  Log& log_;
  std::uint32_t needed_;
  std::vector<Utensa::ToolPoint> points_;
};

// Before the tool: logs and shifts the point by `shift`; after: logs.
class LoggingFriend : public Utensa::IFriendTool, public Fondix::IStdInterfaceImp {
 public:
  LoggingFriend(Log& log, std::string name, double shift = 0)
      : log_(log), name_(std::move(name)), shift_(shift) {}
  std::function<void()> onBefore;
  int resets = 0;

  int HandleEvent(Utensa::ITool*, Utensa::ToolRequestHeader* request) override {
    // The manager calls twice for one request: with the request before the tool runs, and with
    // null after it.
    if (!request) {
      log_.push_back(name_ + " after");
      return 0;
    }
    auto* mouse = reinterpret_cast<Utensa::MouseToolRequest*>(request);
    // Kinds up to the click are mouse requests. Only for these may the point behind the header be
    // touched.
    if (request->Kind <= Utensa::kRequestClick) {
      log_.push_back(name_ + " before " + std::to_string(mouse->Point.DrawingX));
      // Changes the request itself, so later friends and the tool see the moved point: 1 with a
      // shift of 10 arrives as 11.
      mouse->Point.DrawingX += shift_;
    }
    if (onBefore) onBefore();
    return 0;
  }
  int ResetSnap() override {
    ++resets;
    return 0;
  }

 private:
  Log& log_;
  std::string name_;
  double shift_;
};

inline Utensa::MouseToolRequest Mouse(std::uint32_t kind, double x) {
  Utensa::MouseToolRequest request;
  Utensa::InitMouseToolRequest(request);
  request.Kind = kind;
  request.Point.DrawingX = x;
  request.Buttons = Utensa::kButtonLeft;
  request.RealEvent = 1;
  return request;
}

// Takes over the reference the new object starts with instead of adding one, so the reference
// counts in the tests come out exact.
template <class T, class... Args>
Fondix::StdRef<T> Make(Args&&... args) {
  return Fondix::StdRef<T>::Adopt(new T(std::forward<Args>(args)...));
}

}  // namespace utensa_test

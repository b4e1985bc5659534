#pragma once
// The paint surface of an image window: a scroll area whose scroll bars
// carry the view's scroll positions and whose viewport is painted only by
// paintEvent, through the OnPaint handler. The tool host hears of every
// paint and key message before (phase 2, 0) and after it (3, 1).
#include <QAbstractScrollArea>
#include <cstdint>
#include <functional>

#include "velumo/imagewin/view_navigator.h"

namespace velumo {

inline constexpr std::uint32_t kPaintNoticeBefore = 0;
inline constexpr std::uint32_t kPaintNoticeAfter = 1;
inline constexpr std::uint32_t kPaintNoticeBeforePaint = 2;
inline constexpr std::uint32_t kPaintNoticeAfterPaint = 3;

class TScrollPaintBox : public QAbstractScrollArea, public IScrollSurface {
  Q_OBJECT
 public:
  explicit TScrollPaintBox(QWidget* parent = nullptr);
  ~TScrollPaintBox() override;

  // Paints the dirty rectangle of the viewport.
  std::function<void(QPainter& painter, const QRect& dirty)> OnPaint;
  // The tool host's notices; unset: none sent.
  std::function<void(std::uint32_t phase)> ToolNotice;
  std::function<void()> OnScrolled;
  // Client point of the viewport and the keyboard modifiers.
  std::function<void(const QPoint& at, Qt::KeyboardModifiers shift)> OnMouseMove;
  // A press; `doubleClick` for the second press of a double click.
  std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& at,
                     bool doubleClick)>
      OnMouseDown;
  // A release; `doubleClick` when it ends a double click.
  std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& at,
                     bool doubleClick)>
      OnMouseUp;
  // A key press; set the key to 0 to consume it (no scrolling by key then).
  std::function<void(int& key, Qt::KeyboardModifiers shift)> OnKeyDown;

  void SetScrollRanges(int horizontal, int vertical) override;
  int HorzRange() const override { return horzRange_; }
  int VertRange() const override { return vertRange_; }
  void SetScrollPos(int horizontal, int vertical) override;
  int HorzPos() const override;
  int VertPos() const override;
  int ClientWidth() const override;
  int ClientHeight() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  // A context-menu request on the viewport reaches the viewport's own
  // custom-menu signal, which the windows connect their popups to.
  bool viewportEvent(QEvent* event) override;

 private:
  void Notice(std::uint32_t phase);
  void UpdateBars();
  void Press(QMouseEvent* event, bool doubleClick);
  int horzRange_ = 0, vertRange_ = 0;
  bool destroying_ = false;
  bool doubleClickHeld_ = false;
};

}  // namespace velumo

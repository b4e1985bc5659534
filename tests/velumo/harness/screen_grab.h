#pragma once
// What the screen shows of a widget, to compare with a fresh paint of it.
#include <QImage>
#include <QScreen>
#include <QWidget>

namespace velumo::harness {

// The window's backing store over the widget, not a fresh paint of it.
inline QImage OnScreen(QWidget* widget) {
  QWidget* top = widget->window();
  const QPoint at = widget->mapTo(top, QPoint(0, 0));
  return top->screen()
      ->grabWindow(top->winId(), at.x(), at.y(), widget->width(), widget->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// The widget painted afresh.
inline QImage FreshPaint(QWidget* widget) {
  QImage img(widget->size(), QImage::Format_RGB32);
  widget->render(&img);
  return img;
}

// Pixels that differ; every pixel when the sizes do.
inline int Differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

}  // namespace velumo::harness

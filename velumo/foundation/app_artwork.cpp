/*
 * Draws the program's cursors, snap markers and toolbar icons with QPainter instead of loading
 * pictures. LoadCursors and LoadSnapMarkerBitmaps fill arrays kept here, and ProgramCursor answers
 * with the arrow until the first has run. ToolIcon paints afresh on each call: PictogramOf looks
 * the control's name up in a static table of key words and paint functions, and Initials makes a
 * lettered box when no key word fits. DrawMarker serves both the marker images and the toolbar's
 * snap icons, so a change to a shape shows in both. QPixmap needs a QGuiApplication, so cursors
 * and icons can be made only once one exists.
 */
#include "velumo/foundation/app_artwork.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace velumo {

// Parallel arrays: slot k of each belongs to marker k, and both are needed to lay that marker on a
// picture. The slots hold null images until LoadSnapMarkerBitmaps has run.
std::array<QImage, kSnapMarkerSlots> SnapMarkerImages;
std::array<QImage, kSnapMarkerSlots> SnapMarkerMasks;

namespace {

// The order is the numbering: a cursor's number is its position here plus one, so SELECTADD is 1
// and PAN1 is 7. Inserting or moving a name renumbers those after it. A list shorter than
// kCursorCount still compiles and leaves null names at the end.
const char* const kCursorNames[kCursorCount] = {"SELECTADD",
                                                "SELECTSUB",
                                                "ZOOMIN",
                                                "ZOOMOUT",
                                                "ZOOMWND1",
                                                "ZOOMWND2",
                                                "PAN1",
                                                "PAN2",
                                                "OPTICALAXIS",
                                                "CADENTEH1",
                                                "CADENTEH2",
                                                "CADENTEV1",
                                                "CADENTEV2",
                                                "GCPOINT",
                                                "KMEASURE1",
                                                "KMEASURE2",
                                                "QMEASURE1",
                                                "QMEASURE2",
                                                "POINT",
                                                "LINE1",
                                                "LINE2",
                                                "PGON",
                                                "RECT1",
                                                "RECT2",
                                                "SQUARE1",
                                                "SQUARE2",
                                                "CIRCLE2P1",
                                                "CIRCLE2P2",
                                                "CIRCLE3P1",
                                                "CIRCLE3P2",
                                                "CIRCLE3P3",
                                                "ARC3P1",
                                                "ARC3P2",
                                                "ARC3P3",
                                                "PLINE",
                                                "TEXT1",
                                                "TEXT2",
                                                "DRAGMOVE",
                                                "DRAGCOPY",
                                                "ROTATE1",
                                                "ROTATE2",
                                                "MIRROR1",
                                                "MIRROR2",
                                                "SCALE1",
                                                "SCALE2",
                                                "STRETCH1",
                                                "STRETCH2",
                                                "STRETCH3",
                                                "STRETCH4",
                                                "PYRUXMANACQ1",
                                                "PYRUXMANACQ2",
                                                "PYRUXAREAACQ1",
                                                "PYRUXAREAACQ2",
                                                "SELCROPRECT",
                                                "MOVEHANDLE",
                                                "SPLINE",
                                                "FREEHAND",
                                                "ALIGN1",
                                                "ALIGN2",
                                                "ALIGN3",
                                                "ALIGN4",
                                                "OFFSETDP1",
                                                "OFFSETDP2",
                                                "OFFSETDSPT",
                                                "OFFSETTP",
                                                "NEEDZ",
                                                "NEEDELEV",
                                                "DUMMY",
                                                "PICKADDCOL",
                                                "PICKDELCOL",
                                                "RASTERPENCIL",
                                                "RASTERERASER",
                                                "RASTERRECTSELECT",
                                                "RASTERLAZOSELECT",
                                                "RASTERPASTE",
                                                "WRMAINPGON",
                                                "WRLEGEND"};

// Indexed by the cursor's number itself, hence one slot more than there are names; slot 0 stays a
// default cursor. A default QCursor has the arrow shape, which is how ProgramCursor recognises a
// slot not drawn yet.
std::array<QCursor, kCursorCount + 1> cursors;

// The tag a cursor shows beside its cross-hair: letters of its name with
// the step digit kept.
QString CursorTag(const char* name) {
  // Only a digit at the very end is split off, and the tag has at most three characters: ZOOMWND1
  // gives ZO1, PGON gives PGO, CIRCLE3P2 gives CI2.
  QString s = QString::fromLatin1(name);
  QString digit;
  // The empty name is ruled out first because back() must not be called on an empty string.
  if (!s.isEmpty() && s.back().isDigit()) {
    digit = s.back();
    s.chop(1);
  }
  return s.left(digit.isEmpty() ? 3 : 2) + digit;
}

// The four arms stop short of the centre, leaving a gap around (10, 10) so that what lies under
// the hot spot stays visible. The tag takes x 13 to 31 and y 21 to 30, below and to the right of
// the cross.
QCursor DrawCursor(const char* name) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  auto cross = [&p](const QColor& c, int w) {
    p.setPen(QPen(c, w));
    p.drawLine(10, 0, 10, 7);
    p.drawLine(10, 13, 10, 20);
    p.drawLine(0, 10, 7, 10);
    p.drawLine(13, 10, 20, 10);
  };
  // The wide white strokes go first and the thin black ones on top, giving each black arm a white
  // border that shows up on dark and light backgrounds alike.
  cross(Qt::white, 3);
  cross(Qt::black, 1);
  QFont f;
  // Set in pixels, not points, so that the letters keep their size in the 19 x 10 tag whatever the
  // screen's resolution.
  f.setPixelSize(8);
  f.setBold(true);
  p.setFont(f);
  const QRect tag(13, 21, 19, 10);
  p.fillRect(tag, Qt::white);
  p.setPen(Qt::black);
  // With a one pixel pen drawRect covers one pixel more than the rectangle's width and height, so
  // it is shrunk by one to keep the border on the tag's own edge.
  p.drawRect(tag.adjusted(0, 0, -1, -1));
  p.drawText(tag, Qt::AlignCenter, CursorTag(name));
  // Painting ends before the pixmap is handed over. The hot spot passed next is the centre of the
  // cross and has to move with it.
  p.end();
  return QCursor(pm, 10, 10);
}

// Marker shapes, drawn in a 20 x 20 box around (10, 10).
void DrawMarker(QPainter& p, int k) {
  // Neither pen nor brush is set here: the caller's decide colour, width and filling, so the same
  // shape can serve as mask, image and toolbar icon. The case numbers are slots of
  // SnapMarkerImages and are also written out in the snap entries of Pictograms, so renumbering
  // has to cover both.
  const QRectF box(4, 4, 12, 12);
  switch (k) {
    case 0:
      p.drawRect(box);
      break;
    case 1:
      p.drawLine(4, 4, 16, 4);
      p.drawLine(16, 4, 4, 16);
      p.drawLine(4, 16, 16, 16);
      p.drawLine(16, 16, 4, 4);
      break;
    case 2:
      p.drawEllipse(box);
      break;
    case 3:
      p.drawEllipse(QRectF(5, 6, 10, 10));
      p.drawLine(3, 5, 17, 5);
      break;
    case 4:
      p.drawLine(4, 16, 16, 16);
      p.drawLine(4, 16, 4, 4);
      p.drawLine(4, 10, 10, 10);
      p.drawLine(10, 10, 10, 16);
      break;
    case 5:
      p.drawPolygon(QPolygonF({{10, 3}, {17, 16}, {3, 16}}));
      break;
    case 6:
      p.drawEllipse(box);
      p.drawLine(4, 4, 16, 16);
      p.drawLine(16, 4, 4, 16);
      break;
    case 7:
      p.drawPolygon(QPolygonF({{10, 3}, {17, 10}, {10, 17}, {3, 10}}));
      break;
    case 8:
      p.drawLine(4, 4, 16, 16);
      p.drawLine(16, 4, 4, 16);
      break;
    case 9:
      p.drawLine(4, 4, 16, 16);
      p.drawLine(16, 4, 4, 16);
      p.drawPoint(2, 10);
      p.drawPoint(18, 10);
      break;
    case 10:
      p.drawRect(box);
      p.drawLine(4, 4, 16, 16);
      p.drawLine(16, 4, 4, 16);
      break;
    case 11:
      p.drawLine(4, 14, 12, 4);
      p.drawLine(8, 16, 16, 6);
      break;
    default:
      // Any other number gets a small filled square. fillRect ignores the painter's pen, so the
      // pen's colour is passed explicitly and the fallback still follows the caller's colour.
      p.fillRect(QRectF(6, 6, 8, 8), p.pen().color());
      break;
  }
}

// Pictograms on a 24 x 24 canvas, by a key word of the control's name.
using Painter = std::function<void(QPainter&)>;

QPen Ink(qreal w = 1.6) {
  return QPen(QColor(40, 44, 52), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}
// In the copy, offset and scale pictograms Ink draws the original and kWarm the result.
const QColor kAccent(36, 110, 190);
const QColor kWarm(210, 120, 30);

// Draws a lens centred on (9.5, 9.5) and puts a symbol inside: a plus gets both strokes, a minus
// the horizontal one alone, 1 the text 1:1, [ a small square, and the empty string leaves a bare
// lens. The pen and brush set here stay set, so a caller that draws on top has to choose its pen
// again, as PrevView does.
void Magnifier(QPainter& p, const QString& sign) {
  p.setPen(Ink());
  p.setBrush(QColor(225, 238, 252));
  p.drawEllipse(QRectF(3, 3, 13, 13));
  p.setPen(Ink(3));
  // The lens has a radius of 6.5, so on the diagonal its rim lies at 9.5 + 6.5 x 0.707, about
  // 14.1. The handle starts at 14.5, just where the rim's stroke ends; resizing the lens means
  // moving the handle too.
  p.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
  p.setPen(QPen(kAccent, 1.8));
  if (sign.contains('+')) p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
  if (sign.contains('+') || sign.contains('-')) p.drawLine(QPointF(6.5, 9.5), QPointF(12.5, 9.5));
  if (sign == "1") {
    QFont f;
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(3, 3, 13, 13), Qt::AlignCenter, "1:1");
  }
  if (sign == "[") p.drawRect(QRectF(6.5, 6.5, 6, 6));
}

void Page(QPainter& p) {
  p.setPen(Ink(1.2));
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({{5, 2}, {14, 2}, {19, 7}, {19, 22}, {5, 22}}));
  // The outline above cuts the corner between (14, 2) and (19, 7); these two strokes add the
  // folded flap.
  p.drawPolyline(QPolygonF({{14, 2}, {14, 7}, {19, 7}}));
}

// The helper line runs backwards, from the tip b to a, because setLength and setAngle keep a
// line's first point: both barbs thus start at the tip and point back. For an arrow from (12, 12)
// to (12, 2) the line back has an angle of 270 degrees, and the barbs at 300 and 240 end near (14,
// 5.5) and (10, 5.5). The caller sets the pen.
void Arrow(QPainter& p, QPointF a, QPointF b) {
  p.drawLine(a, b);
  QLineF l(b, a);
  QLineF h1 = l, h2 = l;
  h1.setLength(4);
  h2.setLength(4);
  h1.setAngle(l.angle() + 30);
  h2.setAngle(l.angle() - 30);
  p.drawLine(h1);
  p.drawLine(h2);
}

// A square of n x n colour cells: the colour depth of a conversion.
void ColourGrid(QPainter& p, int n) {
  const qreal cell = 18.0 / n;
  p.setPen(Qt::NoPen);
  for (int row = 0; row < n; ++row)
    for (int col = 0; col < n; ++col) {
      // Equal steps round the colour circle that stay below 360, the end of the hue range: n = 2
      // gives 0, 90, 180 and 270 in cells 9 wide, n = 4 gives 0, 22, 45 and so on up to 337, cut
      // to whole degrees by the integer division.
      p.setBrush(QColor::fromHsv((row * n + col) * 360 / (n * n), 200, 230));
      p.drawRect(QRectF(3 + col * cell, 3 + row * cell, cell, cell));
    }
  // The frame comes after the cells, which would otherwise cover the inner half of its stroke.
  p.setPen(Ink(1.2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(3, 3, 18, 18));
}

// The table is built on the first call and lives until the program ends, so PictogramOf can return
// pointers into it. Its order matters, since the first key word found anywhere in a control's name
// wins. ModifyAlign contains Align and therefore has to stay above it, while SelectAll does not
// catch UnselectAll because the search minds case.
const std::vector<std::pair<const char*, Painter>>& Pictograms() {
  // Each function expects the painter as ToolIcon sets it up: a transparent canvas, antialiasing
  // on and no brush. Entries such as Rectangle rely on the missing brush to draw a bare outline.
  // Within an entry later shapes cover earlier ones, so the order of the calls is part of the
  // picture.
  static const std::vector<std::pair<const char*, Painter>> table = {
      {"NewPrj", [](QPainter& p) { Page(p); }},
      {"OpenPrj",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.setBrush(QColor(240, 200, 90));
         p.drawPolygon(QPolygonF({{2, 6}, {9, 6}, {11, 8}, {21, 8}, {21, 20}, {2, 20}}));
         p.setBrush(QColor(250, 220, 130));
         // The front flap shares the bottom corners of the folder's back and is painted last,
         // hiding its lower part.
         p.drawPolygon(QPolygonF({{2, 20}, {5, 11}, {23, 11}, {21, 20}}));
       }},
      {"SavePrj",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.setBrush(kAccent);
         p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
         p.setBrush(Qt::white);
         p.drawRect(QRectF(7, 3, 10, 7));
         p.setBrush(QColor(200, 210, 225));
         p.drawRect(QRectF(6, 13, 12, 8));
       }},
      {"Print",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.setBrush(QColor(200, 200, 205));
         p.drawRect(QRectF(3, 9, 18, 9));
         p.setBrush(Qt::white);
         p.drawRect(QRectF(7, 3, 10, 6));
         // This sheet starts at y 15, inside the body that ends at y 18, so it seems to come out
         // of the front.
         p.drawRect(QRectF(7, 15, 10, 7));
       }},
      {"Help",
       [](QPainter& p) {
         p.setPen(Qt::NoPen);
         p.setBrush(kAccent);
         p.drawEllipse(QRectF(2, 2, 20, 20));
         QFont f;
         f.setPixelSize(15);
         f.setBold(true);
         p.setFont(f);
         p.setPen(Qt::white);
         p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, "?");
       }},
      {"Undo",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 2.2, Qt::SolidLine, Qt::RoundCap));
         // Arc angles are in sixteenths of a degree, counted anticlockwise from three o'clock. The
         // sweep starts at the top, (12, 6), and being negative runs 230 degrees clockwise; the
         // arrow leaves the same point to the left. Redo mirrors this with a positive sweep and an
         // arrow to the right.
         p.drawArc(QRectF(5, 6, 14, 12), 90 * 16, -230 * 16);
         Arrow(p, QPointF(12, 6), QPointF(6, 6));
       }},
      {"Redo",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 2.2, Qt::SolidLine, Qt::RoundCap));
         p.drawArc(QRectF(5, 6, 14, 12), 90 * 16, 230 * 16);
         Arrow(p, QPointF(12, 6), QPointF(18, 6));
       }},
      {"Standard_Copy",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.setBrush(Qt::white);
         p.drawRect(QRectF(3, 3, 11, 14));
         p.drawRect(QRectF(9, 7, 11, 14));
       }},
      {"Paste",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.setBrush(QColor(200, 160, 100));
         p.drawRoundedRect(QRectF(4, 4, 15, 18), 2, 2);
         p.setBrush(Qt::white);
         p.drawRect(QRectF(8, 8, 11, 13));
         p.setBrush(QColor(120, 120, 130));
         p.drawRect(QRectF(8, 2, 7, 4));
       }},
      {"Cut",
       [](QPainter& p) {
         p.setPen(Ink(1.5));
         p.drawLine(8, 3, 15, 15);
         p.drawLine(16, 3, 9, 15);
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QRectF(4, 15, 6, 6));
         p.drawEllipse(QRectF(14, 15, 6, 6));
       }},
      {"Delete",
       [](QPainter& p) {
         p.setPen(QPen(QColor(200, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(6, 6, 18, 18);
         p.drawLine(18, 6, 6, 18);
       }},
      {"Properties",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.setBrush(Qt::white);
         p.drawRect(QRectF(3, 3, 18, 18));
         p.setPen(QPen(kAccent, 2));
         for (int y : {8, 12, 16}) p.drawLine(7, y, 17, y);
       }},
      {"ZoomWindow",
       [](QPainter& p) {
         p.setPen(QPen(QColor(60, 60, 60), 1, Qt::DashLine));
         // Drawn before the lens, whose opaque filling then hides the part of the window behind
         // it.
         p.drawRect(QRectF(1.5, 1.5, 14, 11));
         Magnifier(p, "");
       }},
      {"ZoomFit", [](QPainter& p) { Magnifier(p, "["); }},
      {"ZoomIn", [](QPainter& p) { Magnifier(p, "+"); }},
      {"ZoomOut", [](QPainter& p) { Magnifier(p, "-"); }},
      {"Zoom1_1", [](QPainter& p) { Magnifier(p, "1"); }},
      {"Magnifier", [](QPainter& p) { Magnifier(p, ""); }},
      {"PrevView",
       [](QPainter& p) {
         Magnifier(p, "");
         p.setPen(QPen(kWarm, 1.8));
         Arrow(p, QPointF(13, 9.5), QPointF(6, 9.5));
       }},
      {"Pan",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.8, Qt::SolidLine, Qt::RoundCap));
         Arrow(p, QPointF(12, 12), QPointF(12, 2));
         Arrow(p, QPointF(12, 12), QPointF(12, 22));
         Arrow(p, QPointF(12, 12), QPointF(2, 12));
         Arrow(p, QPointF(12, 12), QPointF(22, 12));
       }},
      {"SelectionToolButton",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.setBrush(Qt::white);
         p.drawPolygon(
             QPolygonF({{6, 2}, {6, 19}, {10, 15}, {13, 22}, {15, 21}, {12, 14}, {18, 14}}));
       }},
      {"SelectAll",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1, Qt::DashLine));
         p.setBrush(QColor(200, 222, 248));
         // With a pen one unit wide, edges at half coordinates cover exactly one row or column of
         // pixels, 3 to 4 here. At whole coordinates antialiasing would smear the dashes over two.
         p.drawRect(QRectF(3.5, 3.5, 17, 17));
       }},
      {"InvertSelection",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1, Qt::DashLine));
         p.setBrush(QColor(200, 222, 248));
         p.drawRect(QRectF(3.5, 3.5, 17, 17));
         p.setBrush(Qt::white);
         p.drawRect(QRectF(8.5, 8.5, 7, 7));
       }},
      {"UnselectAll",
       [](QPainter& p) {
         p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
         p.drawRect(QRectF(3.5, 3.5, 17, 17));
       }},
      {"Measure",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.setBrush(QColor(250, 226, 120));
         p.drawPolygon(QPolygonF({{2, 16}, {16, 2}, {22, 8}, {8, 22}}));
         // The ticks start on the line x + y = 18, which carries the ruler's upper left edge, and
         // run 2 units inwards: the first from (5, 13) to (7, 15), each next one 3 further right
         // and 3 higher.
         for (int i = 0; i < 5; ++i)
           p.drawLine(QPointF(5 + 3 * i, 13 - 3 * i), QPointF(7 + 3 * i, 15 - 3 * i));
       }},
      {"OpticalAxis",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.6));
         p.drawEllipse(QRectF(5, 5, 14, 14));
         p.drawLine(12, 1, 12, 23);
         p.drawLine(1, 12, 23, 12);
       }},
      {"GCP",
       [](QPainter& p) {
         p.setPen(QPen(QColor(190, 30, 30), 1.6));
         p.drawPolygon(QPolygonF({{12, 3}, {21, 19}, {3, 19}}));
         p.drawPoint(12, 13);
       }},
      {"CadenteHorz",
       [](QPainter& p) {
         p.setPen(QPen(QColor(30, 150, 60), 2));
         p.drawLine(2, 12, 22, 12);
         p.setBrush(QColor(30, 150, 60));
         p.drawEllipse(QRectF(1, 10, 4, 4));
         p.drawEllipse(QRectF(19, 10, 4, 4));
       }},
      {"CadenteVert",
       [](QPainter& p) {
         p.setPen(QPen(QColor(30, 150, 60), 2));
         p.drawLine(12, 2, 12, 18);
         p.setBrush(QColor(30, 150, 60));
         p.drawPolygon(QPolygonF({{8, 17}, {16, 17}, {12, 23}}));
       }},
      {"RadialDist",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.4));
         // Four separate curves in one path, each moveTo beginning a new one. The control points
         // lie inside the square, so every side bows inwards. A quadratic curve goes only halfway
         // towards its control point: the top side, with ends at y 3 and control at 8, dips to (3
         // + 2 x 8 + 3) / 4 = 5.5 in its middle.
         QPainterPath path;
         path.moveTo(3, 3);
         path.quadTo(12, 8, 21, 3);
         path.moveTo(3, 21);
         path.quadTo(12, 16, 21, 21);
         path.moveTo(3, 3);
         path.quadTo(8, 12, 3, 21);
         path.moveTo(21, 3);
         path.quadTo(16, 12, 21, 21);
         p.drawPath(path);
       }},
      {"XLine",
       [](QPainter& p) {
         p.setPen(Ink());
         p.drawLine(1, 20, 23, 4);
         p.setBrush(kAccent);
         p.drawEllipse(QRectF(10, 10, 4, 4));
       }},
      {"Draw_Point",
       [](QPainter& p) {
         p.setPen(Ink());
         p.drawLine(12, 5, 12, 19);
         p.drawLine(5, 12, 19, 12);
         p.setBrush(kAccent);
         p.drawEllipse(QRectF(9, 9, 6, 6));
       }},
      {"Draw_Line",
       [](QPainter& p) {
         p.setPen(Ink());
         p.drawLine(4, 19, 20, 5);
         p.setBrush(kAccent);
         p.drawRect(QRectF(2, 17, 4, 4));
         p.drawRect(QRectF(18, 3, 4, 4));
       }},
      {"Draw_Polyline",
       [](QPainter& p) {
         p.setPen(Ink());
         p.drawPolyline(QPolygonF({{3, 19}, {8, 6}, {15, 15}, {21, 4}}));
       }},
      {"Draw_Polygon",
       [](QPainter& p) {
         p.setPen(Ink());
         p.setBrush(QColor(215, 230, 248));
         p.drawPolygon(QPolygonF({{12, 2}, {21, 9}, {18, 21}, {6, 21}, {3, 9}}));
       }},
      {"CpxPolyline",
       [](QPainter& p) {
         p.setPen(Ink());
         QPainterPath path;
         path.moveTo(3, 19);
         path.lineTo(8, 8);
         path.quadTo(14, 2, 16, 12);
         path.lineTo(21, 19);
         p.drawPath(path);
       }},
      {"Rectangle",
       [](QPainter& p) {
         p.setPen(Ink());
         p.drawRect(QRectF(3, 6, 18, 12));
       }},
      {"Square",
       [](QPainter& p) {
         p.setPen(Ink());
         p.drawRect(QRectF(4, 4, 16, 16));
       }},
      {"Spline",
       [](QPainter& p) {
         p.setPen(Ink());
         QPainterPath path;
         path.moveTo(2, 18);
         // The control points only pull the curve, so the second may lie below the canvas at y 26
         // while the curve stays inside; halfway along it passes (11.25, 12.75).
         path.cubicTo(8, 0, 14, 26, 22, 6);
         p.drawPath(path);
       }},
      {"FreeHand",
       [](QPainter& p) {
         p.setPen(Ink());
         QPainterPath path;
         path.moveTo(2, 14);
         path.cubicTo(5, 4, 8, 20, 11, 10);
         path.cubicTo(14, 2, 18, 22, 22, 8);
         p.drawPath(path);
       }},
      {"Circle2P",
       [](QPainter& p) {
         p.setPen(Ink());
         p.drawEllipse(QRectF(3, 3, 18, 18));
         p.setBrush(kAccent);
         // A handle is a 4 x 4 square, so its corner is 2 less than the point it marks: (1, 10)
         // centres it on (3, 12), the left end of the circle.
         p.drawRect(QRectF(1, 10, 4, 4));
         p.drawRect(QRectF(19, 10, 4, 4));
       }},
      {"Circle3P",
       [](QPainter& p) {
         p.setPen(Ink());
         p.drawEllipse(QRectF(3, 3, 18, 18));
         p.setBrush(kAccent);
         p.drawRect(QRectF(10, 1, 4, 4));
         p.drawRect(QRectF(2, 15, 4, 4));
         p.drawRect(QRectF(18, 15, 4, 4));
       }},
      {"Arc3P",
       [](QPainter& p) {
         p.setPen(Ink());
         // The upper half of a circle around (12, 14) with radius 9, from (21, 14) over (12, 5) to
         // (3, 14). The three squares below are centred on exactly these points and have to move
         // with the arc's box.
         p.drawArc(QRectF(3, 5, 18, 18), 0, 180 * 16);
         p.setBrush(kAccent);
         p.drawRect(QRectF(1, 12, 4, 4));
         p.drawRect(QRectF(10, 3, 4, 4));
         p.drawRect(QRectF(19, 12, 4, 4));
       }},
      {"Draw_Text",
       [](QPainter& p) {
         QFont f("Serif");
         f.setPixelSize(20);
         f.setBold(true);
         p.setFont(f);
         p.setPen(QColor(40, 44, 52));
         p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, "A");
       }},
      {"Hatch",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         // A pattern brush paints its lines alone, so the gaps between them stay transparent.
         p.setBrush(QBrush(kAccent, Qt::BDiagPattern));
         p.drawRect(QRectF(3, 3, 18, 18));
       }},
      {"ModifyMove",
       [](QPainter& p) {
         p.setPen(QPen(kWarm, 1.8, Qt::SolidLine, Qt::RoundCap));
         Arrow(p, QPointF(12, 12), QPointF(12, 2));
         Arrow(p, QPointF(12, 12), QPointF(12, 22));
         Arrow(p, QPointF(12, 12), QPointF(2, 12));
         Arrow(p, QPointF(12, 12), QPointF(22, 12));
       }},
      {"ModifyRotate",
       [](QPainter& p) {
         p.setPen(QPen(kWarm, 2, Qt::SolidLine, Qt::RoundCap));
         // The sweep runs from 60 to 340 degrees and leaves a gap of 80 at the right. The arrow's
         // tip at (17, 5.5) lies close to the start of the arc, near (16, 5), and so reads as its
         // head.
         p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 280 * 16);
         Arrow(p, QPointF(12, 4), QPointF(17, 5.5));
       }},
      {"ModifyMirror",
       [](QPainter& p) {
         p.setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
         p.drawLine(12, 1, 12, 23);
         p.setPen(Ink(1.2));
         p.setBrush(QColor(215, 230, 248));
         // The two triangles mirror each other in the dashed line at x 12: each x becomes 24 - x,
         // so 10 turns into 14 and 2 into 22.
         p.drawPolygon(QPolygonF({{10, 4}, {10, 20}, {2, 20}}));
         p.setBrush(QColor(250, 215, 170));
         p.drawPolygon(QPolygonF({{14, 4}, {14, 20}, {22, 20}}));
       }},
      {"ModifyScale",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.drawRect(QRectF(2, 10, 12, 12));
         p.setPen(QPen(kWarm, 1.2, Qt::DashLine));
         // Both squares have their lower left corner at (2, 22), so the large one reads as the
         // small one grown from that corner, in the direction of the arrow.
         p.drawRect(QRectF(2, 2, 20, 20));
         p.setPen(QPen(kWarm, 1.8));
         Arrow(p, QPointF(12, 12), QPointF(20, 4));
       }},
      {"ModifyCopy",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.drawRect(QRectF(2, 10, 10, 10));
         p.setPen(QPen(kWarm, 1.4));
         p.drawRect(QRectF(11, 3, 10, 10));
       }},
      {"ModifyOffset",
       [](QPainter& p) {
         p.setPen(Ink());
         // The full ellipses would reach below the canvas, but only the stretch from 20 to 160
         // degrees is drawn. The tops lie at y 6 and y 11, which leaves the two arcs visibly
         // apart.
         p.drawArc(QRectF(2, 6, 20, 26), 20 * 16, 140 * 16);
         p.setPen(QPen(kWarm, 1.6));
         p.drawArc(QRectF(6, 11, 12, 18), 20 * 16, 140 * 16);
       }},
      {"ModifyStretch",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.drawPolygon(QPolygonF({{2, 18}, {2, 8}, {14, 8}, {20, 18}}));
         p.setPen(QPen(kWarm, 1.8));
         Arrow(p, QPointF(14, 8), QPointF(21, 3));
       }},
      {"ModifyAlign",
       [](QPainter& p) {
         p.setPen(QPen(kWarm, 1.6));
         p.drawLine(2, 20, 22, 20);
         p.setPen(Ink(1.2));
         p.drawRect(QRectF(4, 8, 6, 12));
         p.drawRect(QRectF(13, 4, 6, 16));
       }},
      {"ModifySplit",
       [](QPainter& p) {
         p.setPen(Ink());
         p.drawLine(2, 18, 10, 12);
         p.drawLine(14, 10, 22, 4);
         p.setPen(QPen(kWarm, 1.6));
         p.drawLine(8, 4, 16, 20);
       }},
      {"CloseFig",
       [](QPainter& p) {
         p.setPen(Ink());
         p.drawPolyline(QPolygonF({{4, 18}, {4, 5}, {19, 5}, {19, 18}}));
         p.setPen(QPen(kWarm, 1.6, Qt::DashLine));
         p.drawLine(4, 18, 19, 18);
       }},
      {"EndPoint",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.6));
         // Shifts the 20 x 20 marker box to the middle of the 24 x 24 canvas, its centre going
         // from (10, 10) to (12, 12). The other entries that call DrawMarker do the same. Nothing
         // restores the shift, as ToolIcon uses a painter for one icon only.
         p.translate(2, 2);
         DrawMarker(p, 0);
       }},
      {"Snap_Mid",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.6));
         p.translate(2, 2);
         DrawMarker(p, 5);
       }},
      {"Snap_Intersection",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.6));
         p.translate(2, 2);
         DrawMarker(p, 8);
       }},
      {"Snap_Extension",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.6, Qt::DotLine));
         p.drawLine(2, 20, 22, 4);
       }},
      {"Snap_Center",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.6));
         p.translate(2, 2);
         DrawMarker(p, 2);
       }},
      {"Snap_Quadrant",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.6));
         p.translate(2, 2);
         DrawMarker(p, 7);
       }},
      {"Snap_Tangent",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.6));
         p.translate(2, 2);
         DrawMarker(p, 3);
       }},
      {"Snap_Perpendicular",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.6));
         p.translate(2, 2);
         DrawMarker(p, 4);
       }},
      {"Snap_Parallel",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.6));
         p.translate(2, 2);
         DrawMarker(p, 11);
       }},
      {"Snap_Node",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.6));
         p.translate(2, 2);
         DrawMarker(p, 6);
       }},
      {"Snap_Nearest",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.6));
         p.translate(2, 2);
         DrawMarker(p, 1);
       }},
      {"Snap_GlobalOnOff",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.6));
         p.drawRect(QRectF(7, 7, 10, 10));
         p.drawLine(12, 1, 12, 23);
         p.drawLine(1, 12, 23, 12);
       }},
      {"Snap_AllOff",
       [](QPainter& p) {
         p.setPen(QPen(QColor(140, 140, 140), 1.6));
         p.drawRect(QRectF(7, 7, 10, 10));
         p.setPen(QPen(QColor(200, 40, 40), 2));
         p.drawLine(4, 20, 20, 4);
       }},
      {"Ortho",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 2));
         p.drawPolyline(QPolygonF({{4, 3}, {4, 20}, {21, 20}}));
       }},
      {"Pencil",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.setBrush(QColor(250, 200, 60));
         p.drawPolygon(QPolygonF({{4, 20}, {6, 14}, {17, 3}, {21, 7}, {10, 18}}));
       }},
      {"Eraser",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.setBrush(QColor(240, 150, 170));
         p.drawPolygon(QPolygonF({{3, 15}, {13, 5}, {21, 13}, {13, 21}, {9, 21}}));
       }},
      {"SetZEPNParms",
       [](QPainter& p) {
         p.setPen(Ink(1.4));
         Arrow(p, {8, 16}, {21, 16});
         Arrow(p, {8, 16}, {8, 3});
         p.setPen(QPen(kAccent, 1.6));
         Arrow(p, {8, 16}, {2, 22});
       }},
      {"RectSelection",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.6, Qt::DashLine));
         p.drawRect(QRectF(3, 5, 18, 14));
       }},
      {"LazoSelection",
       [](QPainter& p) {
         p.setPen(QPen(kAccent, 1.6, Qt::DashLine));
         // The path begins at (4, 12) and is not closed: it ends at (11, 21), the loose end of the
         // rope.
         QPainterPath loop({4, 12});
         loop.cubicTo(2, 2, 22, 1, 20, 11);
         loop.cubicTo(19, 18, 9, 15, 11, 21);
         p.drawPath(loop);
       }},
      {"To1BPP",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.setBrush(Qt::white);
         p.drawRect(QRectF(3, 3, 18, 18));
         p.setBrush(Qt::black);
         p.drawPolygon(QPolygonF({{3, 21}, {21, 3}, {21, 21}}));
       }},
      {"To4BPP", [](QPainter& p) { ColourGrid(p, 2); }},
      {"To8BPP", [](QPainter& p) { ColourGrid(p, 4); }},
      {"ToGrayScale",
       [](QPainter& p) {
         p.setPen(Qt::NoPen);
         // Four bars with brightness 40, 100, 160 and 220. Their width of 4.5 makes them fill the
         // 18 units of the frame, which is drawn afterwards so that its stroke stays whole.
         for (int i = 0; i < 4; ++i) {
           p.setBrush(QColor::fromHsv(0, 0, 40 + 60 * i));
           p.drawRect(QRectF(3 + 4.5 * i, 3, 4.5, 18));
         }
         p.setPen(Ink(1.2));
         p.setBrush(Qt::NoBrush);
         p.drawRect(QRectF(3, 3, 18, 18));
       }},
      {"BrigContr",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.setBrush(Qt::white);
         p.drawEllipse(QRectF(3, 3, 18, 18));
         p.setBrush(Qt::black);
         // Starts at twelve o'clock and turns 180 degrees anticlockwise, which blackens the left
         // half of the white disc.
         p.drawPie(QRectF(3, 3, 18, 18), 90 * 16, 180 * 16);
       }},
      {"LayersSetup",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         // Counts down so that the lowest sheet is painted first and each higher one overlaps it.
         // A sheet lies 5 units below the one above: number 2 spans y 14 to 22, number 0 spans y 4
         // to 12 and is the palest in saturation.
         for (int i = 2; i >= 0; --i) {
           p.setBrush(QColor::fromHsv(210, 60 + 50 * i, 250 - 20 * i));
           p.drawPolygon(QPolygonF({{12.0, 4.0 + 5 * i},
                                    {22.0, 8.0 + 5 * i},
                                    {12.0, 12.0 + 5 * i},
                                    {2.0, 8.0 + 5 * i}}));
         }
       }},
      {"Bold",
       [](QPainter& p) {
         QFont f;
         f.setPixelSize(17);
         f.setBold(true);
         p.setFont(f);
         p.setPen(QColor(40, 44, 52));
         p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, "B");
       }},
      {"Italic",
       [](QPainter& p) {
         QFont f("Serif");
         f.setPixelSize(18);
         f.setItalic(true);
         p.setFont(f);
         p.setPen(QColor(40, 44, 52));
         p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, "I");
       }},
      {"Underline",
       [](QPainter& p) {
         QFont f;
         f.setPixelSize(16);
         f.setUnderline(true);
         p.setFont(f);
         p.setPen(QColor(40, 44, 52));
         p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, "U");
       }},
      {"Align",
       [](QPainter& p) {
         p.setPen(Ink(1.6));
         // Lines at y 5, 9, 13 and 17 share their left end and stop in turn at x 20 and x 14, like
         // text aligned to the left.
         for (int i = 0; i < 4; ++i) p.drawLine(4, 5 + 4 * i, i % 2 ? 14 : 20, 5 + 4 * i);
       }},
      {"AddImg",
       [](QPainter& p) {
         p.setPen(Ink(1.2));
         p.setBrush(QColor(170, 210, 240));
         p.drawRect(QRectF(2, 5, 16, 13));
         p.setBrush(QColor(90, 160, 90));
         p.drawPolygon(QPolygonF({{3, 17}, {9, 10}, {13, 14}, {17, 17}}));
         // The plus sign around (19, 18) is drawn last, over the corner of the picture.
         p.setPen(QPen(QColor(30, 150, 60), 2.4));
         p.drawLine(19, 13, 19, 23);
         p.drawLine(14, 18, 24, 18);
       }},
  };
  return table;
}

// Makes the icon for a control without a pictogram: a box with the first letters of up to two
// words of the caption. "&Save as" gives SA. A caption in which no word starts with a letter or
// digit gives an empty box.
QIcon Initials(const QString& caption) {
  QString letters;
  // The caption is copied because remove() changes the string it is called on; the & is dropped as
  // it marks the shortcut key in Qt captions. Skipping empty parts guarantees that word[0] exists
  // even with double or leading spaces.
  for (const QString& word : QString(caption).remove('&').split(' ', Qt::SkipEmptyParts)) {
    if (word[0].isLetterOrNumber()) letters += word[0].toUpper();
    // Tested after each word, so letters never grows beyond two. Words that begin with a sign add
    // nothing and the search goes on.
    if (letters.size() == 2) break;
  }
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(90, 100, 115), 1));
  p.setBrush(QColor(236, 240, 246));
  p.drawRoundedRect(QRectF(1.5, 3.5, 21, 17), 3, 3);
  QFont f;
  f.setPixelSize(10);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(40, 60, 90));
  p.drawText(QRectF(1, 3, 22, 18), Qt::AlignCenter, letters);
  return QIcon(pm);
}

}  // namespace

// To be run once the QGuiApplication exists and before the cursors are wanted; calling it again
// simply redraws them. Numbers start at 1 and names at 0, hence k - 1.
void LoadCursors() {
  for (int k = 1; k <= kCursorCount; ++k) cursors[k] = DrawCursor(kCursorNames[k - 1]);
}

const QCursor& ProgramCursor(int number) {
  // Created at the first call, not at program start, and kept so that a reference to it can be
  // returned.
  static const QCursor arrow(Qt::ArrowCursor);
  // The range is tested first so that the array is never read outside its bounds. A slot that
  // LoadCursors has not filled does not have the bitmap shape and also yields the arrow, so the
  // caller gets a usable cursor for whatever number it passes.
  if (number < 1 || number > kCursorCount || cursors[number].shape() != Qt::BitmapCursor)
    return arrow;
  return cursors[number];
}

// Null for a number outside 1 to kCursorCount, so the result needs a test before use. The names
// are literals and stay valid.
const char* CursorName(int number) {
  return number >= 1 && number <= kCursorCount ? kCursorNames[number - 1] : nullptr;
}

void LoadSnapMarkerBitmaps() {
  // Both arrays are emptied in full, as the loop fills only the first kSnapMarkerCount slots; the
  // rest remain null images.
  SnapMarkerImages.fill(QImage());
  SnapMarkerMasks.fill(QImage());
  for (int k = 0; k < kSnapMarkerCount; ++k) {
    // Mask: white everywhere but the marker, which the AND turns black;
    // image: black but the marker's colour, which the XOR then lays on.
    QImage mask(kSnapMarkerSize, kSnapMarkerSize, QImage::Format_RGB32);
    mask.fill(Qt::white);
    QImage image(kSnapMarkerSize, kSnapMarkerSize, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
      QPainter pm(&mask);
      // One wider than the image's pen, which leaves a rim that is black in both pictures. On a
      // background D a marker pixel gives (D AND black) XOR yellow = yellow, a rim pixel black XOR
      // black = black, and the rest (D AND white) XOR black = D. Antialiasing is left off, since
      // blended edge pixels would combine with the background bit by bit into stray colours.
      pm.setPen(QPen(Qt::black, 3));
      pm.setBrush(Qt::NoBrush);
      DrawMarker(pm, k);
      QPainter pi(&image);
      pi.setPen(QPen(QColor(255, 220, 0), 2));
      pi.setBrush(Qt::NoBrush);
      DrawMarker(pi, k);
    }
    // The block above has ended both painters, so the images are finished when they are stored.
    SnapMarkerMasks[k] = mask;
    SnapMarkerImages[k] = image;
  }
}

namespace {

// The painter of the control's pictogram; null without one.
const Painter* PictogramOf(const char* controlName) {
  // Bound by reference on purpose: the address returned is that of the table's own element,
  // whereas a copy would be gone after the loop. The search is for a part of the name, with case,
  // and controlName must not be null.
  for (const auto& [key, paint] : Pictograms())
    if (std::strstr(controlName, key)) return &paint;
  return nullptr;
}

}  // namespace

// True exactly when ToolIcon paints a pictogram and does not fall back to the caption's initials,
// as both ask PictogramOf.
bool HasToolPictogram(const char* controlName) {
  return PictogramOf(controlName) != nullptr;
}

// The caption matters only when no key word occurs in controlName. A new icon is painted at each
// call and none is kept here.
QIcon ToolIcon(const char* controlName, const QString& caption) {
  const Painter* paint = PictogramOf(controlName);
  if (!paint) return Initials(caption);
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  (*paint)(p);
  p.end();
  return QIcon(pm);
}

QIcon AppIcon() {
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(28, 70, 120));
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
  p.setPen(QPen(QColor(250, 200, 60), 3));
  p.setBrush(Qt::NoBrush);
  // The leaning outline goes below the upright rectangle, which crosses it in white.
  p.drawPolygon(QPolygonF({{14, 50}, {22, 14}, {46, 18}, {52, 48}}));
  p.setPen(QPen(Qt::white, 3));
  p.drawRect(QRectF(18, 20, 28, 26));
  return QIcon(pm);
}

QIcon PencilSizeIcon(int k) {
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 44, 52));
  // The diameter grows by 2 per step and k is held to 0 to 10, so the dot measures 2 to 22 and
  // always fits the canvas. For k = 3 it is 8 wide and spans 8 to 16.
  const double d = 2.0 + 2.0 * std::clamp(k, 0, 10);
  p.drawEllipse(QRectF(12 - d / 2, 12 - d / 2, d, d));
  return QIcon(pm);
}

}  // namespace velumo

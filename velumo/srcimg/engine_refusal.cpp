/*
 * Words the messages for a refused rectification or lens correction. RectifyRefusalOf and
 * UndistortRefusalOf turn an engine code into a cause, but the only code they recognise is the one
 * for lack of memory; the other causes have to be named by the caller. The text functions then
 * choose messages by cause and lay them out through Told, falling back to a message with the bare
 * code when the cause has no wording of its own.
 */
#include "velumo/srcimg/engine_refusal.h"

#include <QStringList>
#include <initializer_list>

#include "platform/imarex/raster_image.h"
#include "velumo/foundation/messages.h"

namespace velumo {

namespace {

// The heading, a blank line, then the cause and what to do, a line each.
QString Told(const QString& heading, std::initializer_list<QString> lines) {
  // Heading H with lines a and b gives H, an empty line, a, then b, with no line break at the end.
  return heading + QStringLiteral("\n\n") + QStringList(lines).join(QLatin1Char('\n'));
}

// Pixels to a tenth, as the markers are placed.
QString Pixels(double pixels) {
  // Returns text, so the messages that use it take the amount as a string and not as a number.
  // 2.34 becomes 2.3, with a decimal point in every locale.
  return QString::number(pixels, 'f', 1);
}

}  // namespace

TRectifyRefusal RectifyRefusalOf(unsigned code) {
  // Every other code becomes kOther, so the caller must keep the code itself for
  // RectifyRefusalText to show.
  return code == unsigned(Imarex::kRasterNoMemory) ? TRectifyRefusal::kTooLarge
                                                   : TRectifyRefusal::kOther;
}

TUndistortRefusal UndistortRefusalOf(unsigned code) {
  return code == unsigned(Imarex::kRasterNoMemory) ? TUndistortRefusal::kTooLarge
                                                   : TUndistortRefusal::kOther;
}

QString RectifyRefusalText(TRectifyRefusal why, unsigned code) {
  // There is no default, so a compiler that checks enum switches can point out a cause added
  // without a text. Such a cause would end up at the message with the code.
  switch (why) {
    case TRectifyRefusal::kOffPlane:
      return Told(GetMsg(msg::m6160), {GetMsg(msg::m6161), GetMsg(msg::m6162)});
    case TRectifyRefusal::kMeasures:
      return Told(GetMsg(msg::m6160), {GetMsg(msg::m6163), GetMsg(msg::m6164)});
    case TRectifyRefusal::kTooLarge:
      return Told(GetMsg(msg::m6160), {GetMsg(msg::m6165), GetMsg(msg::m6166)});
    case TRectifyRefusal::kOther:
      break;
  }
  return FormatMsg(msg::m6150, static_cast<int>(code));
}

QString UndistortRefusalText(TUndistortRefusal why, unsigned code) {
  switch (why) {
    case TUndistortRefusal::kStraightMarker:
      return Told(GetMsg(msg::m6167), {GetMsg(msg::m6168), GetMsg(msg::m6169)});
    case TUndistortRefusal::kFewMarkers:
      return Told(GetMsg(msg::m6167), {GetMsg(msg::m6170), GetMsg(msg::m6171)});
    case TUndistortRefusal::kFoldsBack:
      return Told(GetMsg(msg::m6167), {GetMsg(msg::m6172), GetMsg(msg::m6173)});
    case TUndistortRefusal::kTooLarge:
      // The two lines under the heading are the ones RectifyRefusalText uses for kTooLarge, so
      // rewording them changes both messages.
      return Told(GetMsg(msg::m6167), {GetMsg(msg::m6165), GetMsg(msg::m6166)});
    // These two causes are worded with a marker's name and an amount in pixels, which only
    // UndistortMarkerRefusalText receives; here they can show no more than the code.
    case TUndistortRefusal::kTooFar:
    case TUndistortRefusal::kMarkerOff:
    case TUndistortRefusal::kOther:
      break;
  }
  return FormatMsg(msg::m6149, static_cast<int>(code));
}

QString UndistortMarkerRefusalText(TUndistortRefusal why, const QString& marker, double pixels) {
  // Only kTooFar and kMarkerOff put the amount into their text; for the other causes the argument
  // has no effect.
  const QString amount = Pixels(pixels);
  switch (why) {
    case TUndistortRefusal::kStraightMarker:
      return Told(GetMsg(msg::m6167), {FormatMsg(msg::m6181, marker), GetMsg(msg::m6169)});
    case TUndistortRefusal::kFoldsBack:
      return Told(GetMsg(msg::m6167), {FormatMsg(msg::m6178, marker), GetMsg(msg::m6180)});
    case TUndistortRefusal::kTooFar:
      return Told(GetMsg(msg::m6167), {FormatMsg(msg::m6177, marker, amount), GetMsg(msg::m6180)});
    case TUndistortRefusal::kMarkerOff:
      return Told(GetMsg(msg::m6167), {FormatMsg(msg::m6179, marker, amount), GetMsg(msg::m6180)});
    case TUndistortRefusal::kOther:
    case TUndistortRefusal::kFewMarkers:
    case TUndistortRefusal::kTooLarge:
      break;
  }
  // Causes that do not concern a single marker get the general text. kFewMarkers and kTooLarge
  // have wording there that ignores the code, so 0 will do; kOther shows that 0.
  return UndistortRefusalText(why, 0);
}

QString UndistortNotNeededText(double bow) {
  return Told(GetMsg(msg::m6174), {FormatMsg(msg::m6175, Pixels(bow)), GetMsg(msg::m6176)});
}

QString UndistortWeakText(double kept, double shown) {
  return Told(GetMsg(msg::m6281),
              {FormatMsg(msg::m6282, Pixels(kept), Pixels(shown)), GetMsg(msg::m6283)});
}

QString UndistortUnsupportedText(double width, double height, double x, double y, double pixels) {
  // Thirds of the photograph, rows from the top: drawing points run up.
  const int column = x < width / 3 ? 0 : x > width * 2 / 3 ? 2 : 1;
  // In a 3000 x 2000 photograph the point (2500, 1800) lies right of 2000 and above 1333.3, so
  // column 2 and row 0 choose kParts[2]. A point exactly on a dividing line counts as the middle,
  // and one outside the photograph falls into an outer third, so the index stays within 0 to 8.
  const int row = y > height * 2 / 3 ? 0 : y < height / 3 ? 2 : 1;
  // Ordered row by row from the top, each row from left to right; the index row * 3 + column
  // depends on this order.
  static const MsgRef<> kParts[] = {msg::m6272, msg::m6273, msg::m6274, msg::m6275, msg::m6276,
                                    msg::m6277, msg::m6278, msg::m6279, msg::m6280};
  return Told(GetMsg(msg::m6167),
              {FormatMsg(msg::m6270, GetMsg(kParts[row * 3 + column]), Pixels(pixels)),
               GetMsg(msg::m6271)});
}

QString UndistortNoTermText() {
  return Told(GetMsg(msg::m6167), {GetMsg(msg::m6470), GetMsg(msg::m6471)});
}

}  // namespace velumo

/*
 * Answers the table views' requests for the three data tabs out of a record fetched anew for the
 * request. A view calls data, which asks the source callback for the current window's record,
 * gives up when that has no image, and hands it to the subclass for text, alignment or the row's
 * entity. Changes go through Sync, which recounts the rows, tells the view the difference and
 * compares the headings. The model can shrink between two Syncs, so a row may name an object that
 * is gone: the readers then show preset values or blanks. Selection is read from and written to
 * the drawing's entities.
 */
#include "velumo/shell/data_tab_models.h"

#include <QGuiApplication>
#include <QPalette>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/fondix/std_ref.h"
#include "platform/pixara/roto_trans.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumolib/project/images.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo {

namespace {

constexpr Qt::Alignment kCentred = Qt::AlignCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
// Bits of the control points' and measures' flags.
constexpr std::uint32_t kNotUsedFlag = 0x1;
constexpr std::uint32_t kNoPositionFlag = 0x4;
// A computed measure's length is in metres of the georeference.
constexpr std::uint32_t kSpaceLengthFlag = 0x1;
// Plumb lines: no angle given, length not used.
constexpr std::uint8_t kCadenteNoAngle = 0x1;
constexpr std::uint8_t kCadenteNoLength = 0x2;
// A vector that counts negatively in the areas.
constexpr std::uint32_t kNegativeVectorFlag = 0x4;
// In radians, about 0.006 degrees: an angle this close to 0 or to pi/2 is named as if it were
// exact.
constexpr double kAngleTolerance = 0.0001;

// Entity kinds of the project objects, as (type code, application id).
struct TPair {
  unsigned short type;
  unsigned app;
};
// Plumb lines, known measures and computed measures share type code 2, and markers share
// application id 5001 with known measures, so both numbers must be compared to tell the kinds
// apart.
constexpr TPair kGCPoint{1, 5000}, kCadente{2, 5000}, kKnown{2, 5001}, kComputed{2, 5002},
    kMarker{7, 5001};

QString Msg(std::uint32_t id) {
  return GetMsg(msg::FromRange(id, 0));
}

// Unit 0 means a heading without a unit; any other id adds that message in square brackets.
QString Heading(std::uint32_t id, std::uint32_t unit = 0) {
  return unit ? Msg(id) + " [" + Msg(unit) + "]" : Msg(id);
}

template <std::size_t N>
QString CodeText(const char16_t (&field)[N]) {
  // The field need not end in a zero: the scan stops after N characters, so a full field is taken
  // whole and nothing behind it is read.
  std::size_t n = 0;
  while (n < N && field[n] != u'\0') ++n;
  return QString::fromUtf16(field, static_cast<qsizetype>(n));
}

// Four decimals. The fixed field width of the numbers is not kept: its
// leading blanks pushed the digits out of the narrow columns.
QString Fixed4(double v) {
  return QString::asprintf("%.4f", v);
}

// Zeroes a library record and then stores its size in it. Callers that ignore a getter's result
// lean on the zeros: a record left untouched reads as an empty code, zero coordinates and no
// flags.
template <class R>
R Preset() {
  R r{};
  r.Size = sizeof r;
  return r;
}

using EntityRef = Fondix::StdRef<Dravio::ICADEntity>;

// The row is the entity's index in the drawing. A negative row is refused before the cast, which
// would turn -1 into 4294967295. A result of 0 from the library means success, here and in the
// calls below.
EntityRef EntityAt(const ObjPropsRecord& r, int row) {
  Dravio::ICADEntity* raw = nullptr;
  if (!r.Drawing || row < 0 || r.Drawing->GetEntityAt(unsigned(row), &raw) != 0 || !raw) return {};
  return EntityRef::Adopt(raw);
}

// A record may hold both images; the rectified one then decides, and the window does not count as
// a source window.
bool IsSourceWindow(const ObjPropsRecord& r) {
  return r.SrcImage && !r.RctfdImage;
}

// Lengths and areas of vectors are in pixels but on a georeferenced image.
bool VectorsInPixels(const ObjPropsRecord& r) {
  // Without a rectified image the source image alone decides, so a record with neither answers
  // false and its headings fall to metres.
  if (!r.RctfdImage) return r.SrcImage != nullptr;
  Pixara::IGfxRotoTrans* georef = nullptr;
  // A failed call and a missing georeference are treated alike, as pixels.
  if (r.RctfdImage->GetRotoTrans(&georef) != 0 || !georef) return true;
  // Only the presence of the georeference matters, so the reference just obtained is given back at
  // once.
  georef->Release();
  return false;
}

// A length whose unit is not the heading's names its own: a known measure's or
// a plumb line's metres on an image without a georeference, a measure
// computed in pixels before the image had one.
QString LengthCell(const ObjPropsRecord& r, double length, bool metres) {
  // The heading is in pixels exactly when VectorsInPixels is true, so the units agree when the two
  // flags differ. A known measure of 2.5 metres on an image without a georeference has both flags
  // true and shows 2.5000 followed by message 603; with a georeference it shows 2.5000 alone.
  if (metres != VectorsInPixels(r)) return Fixed4(length);
  return Fixed4(length) + " " + Msg(metres ? 603 : 600);
}

// The drawing's entity that shows the project object.
EntityRef ObjectEntity(const ObjPropsRecord& r, TPair pair, std::uint32_t id) {
  // The id is widened to pointer size and passed as a pointer, the form in which the vectors'
  // CellText reads application word 0 back. An object the drawing does not show gives a null
  // reference.
  Dravio::ICADEntity* raw = nullptr;
  if (!r.Drawing ||
      r.Drawing->GetEntityByTypeAndAppData(
          pair.type, pair.app, 0, reinterpret_cast<void*>(std::uintptr_t{id}), &raw) != 0 ||
      !raw)
    return {};
  return EntityRef::Adopt(raw);
}

}  // namespace

// The flag is tested first, since the angle has no meaning when none was given. An angle of
// 0.00005 gives message 6618, 1.5708 gives 6619, and 0.3 gives 6620, the same name as a line
// without an angle.
QString CadenteKindName(std::uint8_t flags, double angle) {
  if (flags & kCadenteNoAngle) return Msg(6620);
  if (std::fabs(angle) < kAngleTolerance) return Msg(6618);
  if (std::fabs(angle - std::numbers::pi / 2) < kAngleTolerance) return Msg(6619);
  return Msg(6620);
}

// ---- base --------------------------------------------------------------------

TDataTabModel::TDataTabModel(TCurrentRecordSource source, int columns, QObject* parent)
    : QAbstractTableModel(parent), source_(std::move(source)), columns_(columns) {}

// Gives the count last announced by SetRows and not a fresh one: a view must hear of new or lost
// rows through the begin and end calls before it sees another number. A valid parent is a cell,
// and cells have no children.
int TDataTabModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int TDataTabModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

// An empty source function counts as no current window.
bool TDataTabModel::Current(ObjPropsRecord& record) const {
  return source_ && source_(record);
}

QVariant TDataTabModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  // Other roles are turned away before the record is made, so a view's requests for fonts, icons
  // or tips cost nothing.
  if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole && role != Qt::BackgroundRole &&
      role != Qt::ForegroundRole)
    return {};
  // A large record: one per view request, never one per row held.
  auto record = std::make_unique<ObjPropsRecord>();
  if (!Current(*record) || (!record->SrcImage && !record->RctfdImage)) return {};
  switch (role) {
    case Qt::DisplayRole:
      return CellText(*record, index.row(), index.column());
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(CellAlignment(*record, index.column()));
    default:
      // The two colour roles end up here. Column 0 keeps its normal colours, so the row number
      // stays readable as a heading would.
      if (index.column() == 0 || !RowSelected(*record, index.row())) return {};
      return QGuiApplication::palette().brush(
          role == Qt::BackgroundRole ? QPalette::Highlight : QPalette::HighlightedText);
  }
}

// Rows get no header text of their own; the row number is the table's first column.
QVariant TDataTabModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) return HeadingText(section);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(kCentred);
  return {};
}

void TDataTabModel::SetRows(int rows) {
  rows = std::max(rows, 0);
  // Rows come and go at the end, so the view keeps its scroll position.
  if (rows > rows_) {
    // Both bounds are inclusive: growing from 3 to 5 rows announces rows 3 to 4. The count changes
    // between the two calls, as Qt requires.
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    // Shrinking from 5 to 3 rows announces rows 3 to 4 as leaving.
    beginRemoveRows({}, rows, rows_ - 1);
    rows_ = rows;
    endRemoveRows();
  }
  // The remaining rows may show other objects now, even when the count is the same, so the whole
  // table is declared changed. With no rows there is no last index to name.
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
}

// Uses the same image test as data, so no rows are offered whose cells would all come back blank.
int TDataTabModel::CountRows() const {
  auto record = std::make_unique<ObjPropsRecord>();
  if (!Current(*record) || (!record->SrcImage && !record->RctfdImage)) return 0;
  return RowsOf(*record);
}

void TDataTabModel::Sync() {
  SetRows(CountRows());
  // Units follow the window's image.
  QStringList headings;
  // The texts are compared as a list, and the header is told only when one differs, as when a
  // georeference turns pixels into metres or the language changes.
  for (int c = 0; c < columns_; ++c) headings << HeadingText(c);
  if (headings != headings_) {
    headings_ = headings;
    emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
  }
}

// CheckSelected answers 0 for a selected entity. A row whose object has no entity in the drawing
// counts as not selected.
bool TDataTabModel::RowSelected(const ObjPropsRecord& record, int row) const {
  const EntityRef e = RowEntity(record, row);
  return e && e->CheckSelected() == 0;
}

// Works on the entity alone and repaints nothing. False also covers an entity that already is in
// the wanted state, so a caller can use the result to decide whether anything needs redrawing.
bool TDataTabModel::SelectRow(int row, Qt::KeyboardModifiers held) {
  const bool shift = held & Qt::ShiftModifier, alt = held & Qt::AltModifier;
  if (row < 0 || row >= rows_ || (!shift && !alt)) return false;
  auto record = std::make_unique<ObjPropsRecord>();
  if (!Current(*record)) return false;
  const EntityRef e = RowEntity(*record, row);
  if (!e) return false;
  const bool selected = e->CheckSelected() == 0;
  if (shift) {
    if (selected) return false;
    e->Select(0, 0);
    return true;
  }
  if (!selected) return false;
  e->Unselect();
  return true;
}

// ---- points ------------------------------------------------------------------

TPointsTabModel::TPointsTabModel(TCurrentRecordSource source, QObject* parent)
    : TDataTabModel(std::move(source), 8, parent) {}

// The calls' results are not looked at: the count starts at 0, and a call that leaves it alone
// gives an empty table.
int TPointsTabModel::RowsOf(const ObjPropsRecord& r) const {
  std::uint32_t n = 0;
  if (r.RctfdImage)
    r.RctfdImage->GetGCPointCount(&n);
  else if (r.SrcImage)
    r.SrcImage->GetGCPointCount(&n);
  return int(n);
}

// Goes from the row to the point's record, from its ID to the entity. The row is an index into the
// image's points and says nothing about the entity's place in the drawing.
EntityRef TPointsTabModel::RowEntity(const ObjPropsRecord& r, int row) const {
  if (row < 0) return {};
  if (r.RctfdImage) {
    auto p = Preset<VelumoLib::VelumoRctfdGCPoint>();
    if (r.RctfdImage->GetGCPoint(std::uint32_t(row), &p) != 0) return {};
    return ObjectEntity(r, kGCPoint, p.ID);
  }
  auto p = Preset<VelumoLib::VelumoSrcGCPoint>();
  if (!r.SrcImage || r.SrcImage->GetGCPoint(std::uint32_t(row), &p) != 0) return {};
  return ObjectEntity(r, kGCPoint, p.ID);
}

QString TPointsTabModel::HeadingText(int column) const {
  static constexpr std::array<std::uint32_t, 8> kIds{1461, 1462, 1463, 1464,
                                                     1490, 1465, 1466, 1467};
  return column >= 0 && column < 8 ? Heading(kIds[std::size_t(column)]) : QString();
}

// Column 4, the z value, is the one whose alignment depends on the kind of image.
Qt::Alignment TPointsTabModel::CellAlignment(const ObjPropsRecord& r, int column) const {
  switch (column) {
    case 0:
    case 1:
    case 7:
      return kCentred;
    case 4:
      return r.RctfdImage ? kCentred : kLeft;
    default:
      return kLeft;
  }
}

QString TPointsTabModel::CellText(const ObjPropsRecord& r, int row, int column) const {
  if (column == 0) return QString::number(row + 1);
  QString code;
  double x = 0, y = 0, z = 0, u = 0, v = 0;
  std::uint32_t flags = 0;
  // A point that cannot be read shows the preset record.
  if (r.RctfdImage) {
    auto p = Preset<VelumoLib::VelumoRctfdGCPoint>();
    r.RctfdImage->GetGCPoint(std::uint32_t(row), &p);
    code = CodeText(p.Code);
    // The place in the image is called ImagePt here and Position in the source record; both go to
    // u and v so that one switch serves both kinds.
    x = p.X, y = p.Y, z = p.Z, u = p.ImagePt.x, v = p.ImagePt.y, flags = p.Flags;
  } else if (r.SrcImage) {
    auto p = Preset<VelumoLib::VelumoSrcGCPoint>();
    r.SrcImage->GetGCPoint(std::uint32_t(row), &p);
    code = CodeText(p.Code);
    x = p.X, y = p.Y, z = p.Z, u = p.Position.x, v = p.Position.y, flags = p.Flags;
  }
  switch (column) {
    case 1:
      return code;
    case 2:
      return Fixed4(x);
    case 3:
      return Fixed4(y);
    case 4:
      return Fixed4(z);
    case 5:
      return (flags & kNoPositionFlag) ? QStringLiteral("?") : Fixed4(u);
    case 6:
      return (flags & kNoPositionFlag) ? QStringLiteral("?") : Fixed4(v);
    case 7:
      return Msg((flags & kNotUsedFlag) ? 508 : 509);
    default:
      return {};
  }
}

// ---- measures ----------------------------------------------------------------

TMeasuresTabModel::TMeasuresTabModel(TCurrentRecordSource source, QObject* parent)
    : TDataTabModel(std::move(source), 9, parent) {}

// Known measures take the first rows and computed ones follow. CellText and RowEntity split the
// row number at the same place, so the three must keep the same order.
int TMeasuresTabModel::RowsOf(const ObjPropsRecord& r) const {
  if (!r.RctfdImage) return 0;
  std::uint32_t known = 0, computed = 0;
  r.RctfdImage->GetKnownMeasureCount(&known);
  r.RctfdImage->GetComputedMeasureCount(&computed);
  return int(known + computed);
}

QString TMeasuresTabModel::HeadingText(int column) const {
  switch (column) {
    case 0:
      return Heading(1461);
    case 1:
      return Heading(1486);
    case 2:
      return Heading(1462);
    case 3: {
      // A heading is asked for without a record, so one is fetched here. Without a current window
      // the unit falls to message 603.
      auto record = std::make_unique<ObjPropsRecord>();
      return Heading(1468, Current(*record) && VectorsInPixels(*record) ? 600 : 603);
    }
    case 4:
    case 5:
    case 6:
    case 7:
      // Columns 4 to 7 take messages 1469 to 1472. End points are image positions, so their unit
      // does not follow the georeference.
      return Heading(1469 + std::uint32_t(column - 4), 600);
    case 8:
      return Heading(1477);
    default:
      return {};
  }
}

EntityRef TMeasuresTabModel::RowEntity(const ObjPropsRecord& r, int row) const {
  if (!r.RctfdImage || row < 0) return {};
  std::uint32_t known = 0;
  r.RctfdImage->GetKnownMeasureCount(&known);
  // With 3 known measures, row 2 is the last known one and row 4 is the computed measure with
  // index 1.
  if (std::uint32_t(row) < known) {
    auto k = Preset<VelumoLib::VelumoRctfdKnownMeasure>();
    if (r.RctfdImage->GetKnownMeasure(std::uint32_t(row), &k) != 0) return {};
    return ObjectEntity(r, kKnown, k.ID);
  }
  auto c = Preset<VelumoLib::VelumoRctfdComputedMeasure>();
  if (r.RctfdImage->GetComputedMeasure(std::uint32_t(row) - known, &c) != 0) return {};
  return ObjectEntity(r, kComputed, c.ID);
}

Qt::Alignment TMeasuresTabModel::CellAlignment(const ObjPropsRecord&, int) const {
  return kCentred;
}

QString TMeasuresTabModel::CellText(const ObjPropsRecord& r, int row, int column) const {
  if (column == 0) return QString::number(row + 1);
  if (!r.RctfdImage) return {};
  std::uint32_t known = 0;
  r.RctfdImage->GetKnownMeasureCount(&known);
  const bool isKnown = std::uint32_t(row) < known;
  VelumoLib::VelumoRctfdMeasure m{};
  if (isKnown) {
    auto k = Preset<VelumoLib::VelumoRctfdKnownMeasure>();
    r.RctfdImage->GetKnownMeasure(std::uint32_t(row), &k);
    // Just the part common to both kinds is kept; whatever differs between them is decided below
    // by isKnown.
    m = k;
  } else {
    auto c = Preset<VelumoLib::VelumoRctfdComputedMeasure>();
    r.RctfdImage->GetComputedMeasure(std::uint32_t(row) - known, &c);
    m = c;
  }
  switch (column) {
    case 1:
      return isKnown ? QStringLiteral("v=!") : QStringLiteral("v=?");
    case 2:
      return CodeText(m.Code);
    case 3:
      // Known lengths are in metres by definition, while a computed one says so with its flag.
      return LengthCell(r, m.Length, isKnown || (m.Flags & kSpaceLengthFlag));
    case 4:
      return Fixed4(m.P1.x);
    case 5:
      return Fixed4(m.P1.y);
    case 6:
      return Fixed4(m.P2.x);
    case 7:
      return Fixed4(m.P2.y);
    case 8:
      // This test must come first: bit 0x1 means unused on a known measure but a length in metres
      // on a computed one.
      if (!isKnown) return QStringLiteral("--");
      return Msg((m.Flags & kNotUsedFlag) ? 508 : 509);
    default:
      return {};
  }
}

// ---- vectors -----------------------------------------------------------------

TVectorsTabModel::TVectorsTabModel(TCurrentRecordSource source, QObject* parent)
    : TDataTabModel(std::move(source), 8, parent) {}

// Counts the entities of the drawing, project objects included, so rows and entity indexes are the
// same numbers.
int TVectorsTabModel::RowsOf(const ObjPropsRecord& r) const {
  return r.Drawing ? int(r.Drawing->GetEntityCount()) : 0;
}

QString TVectorsTabModel::HeadingText(int column) const {
  switch (column) {
    case 0:
      return Heading(1461);
    case 1:
      return Heading(1462);
    case 2:
      return Heading(1486);
    case 3:
      return Heading(1474);
    case 4:
    case 5:
    case 6: {
      // Z is typed in the unit of lengths, pixels without a georeference.
      auto record = std::make_unique<ObjPropsRecord>();
      const bool pixels = Current(*record) && VectorsInPixels(*record);
      if (column == 4) return Heading(1475, pixels ? 609 : 607);
      return Heading(column == 5 ? 1476 : 1487, pixels ? 600 : 603);
    }
    case 7:
      return Heading(1488);
    default:
      return {};
  }
}

Qt::Alignment TVectorsTabModel::CellAlignment(const ObjPropsRecord&, int column) const {
  return column <= 5 ? kCentred : kLeft;
}

EntityRef TVectorsTabModel::RowEntity(const ObjPropsRecord& r, int row) const {
  return EntityAt(r, row);
}

namespace {

// Code, kind name and length of a project object shown by an entity; false
// when the pair is no project object's.
bool ObjectCells(const ObjPropsRecord& r, TPair pair, std::uint32_t id, QString& code,
                 QString& kind, QString& length) {
  // Each branch turns the id into an index and then fetches the record. If either call fails the
  // preset record is used, and the entity still counts as a project object with an empty code.
  // Kinds without a length leave that text empty, which the caller shows as message 507.
  auto is = [pair](TPair p) { return p.type == pair.type && p.app == pair.app; };
  const QString na = Msg(507);
  std::uint32_t index = 0;
  if (is(kGCPoint)) {
    kind = Msg(6617);
    if (IsSourceWindow(r)) {
      auto p = Preset<VelumoLib::VelumoSrcGCPoint>();
      if (r.SrcImage->IndexOfGCPointById(id, &index) == 0) r.SrcImage->GetGCPoint(index, &p);
      code = CodeText(p.Code);
    } else if (r.RctfdImage) {
      auto p = Preset<VelumoLib::VelumoRctfdGCPoint>();
      if (r.RctfdImage->IndexOfGCPointById(id, &index) == 0) r.RctfdImage->GetGCPoint(index, &p);
      code = CodeText(p.Code);
    }
    return true;
  }
  if (is(kCadente)) {
    auto c = Preset<VelumoLib::VelumoSrcCadente>();
    // Plumb lines and markers are read from the source image alone; control points follow the kind
    // of window.
    if (r.SrcImage && r.SrcImage->IndexOfCadenteById(id, &index) == 0)
      r.SrcImage->GetCadente(index, &c);
    code = CodeText(c.Code);
    kind = CadenteKindName(c.Flags, c.Angle);
    length = (c.Flags & kCadenteNoLength) ? na : LengthCell(r, c.Length, true);
    return true;
  }
  if (is(kKnown) || is(kComputed)) {
    VelumoLib::VelumoRctfdMeasure m{};
    m.Size = sizeof m;
    if (r.RctfdImage && is(kKnown)) {
      auto k = Preset<VelumoLib::VelumoRctfdKnownMeasure>();
      if (r.RctfdImage->IndexOfKnownMeasureById(id, &index) == 0)
        r.RctfdImage->GetKnownMeasure(index, &k);
      m = k;
    } else if (r.RctfdImage) {
      auto k = Preset<VelumoLib::VelumoRctfdComputedMeasure>();
      if (r.RctfdImage->IndexOfComputedMeasureById(id, &index) == 0)
        r.RctfdImage->GetComputedMeasure(index, &k);
      m = k;
    }
    code = CodeText(m.Code);
    kind = Msg(is(kKnown) ? 6621 : 6622);
    length = LengthCell(r, m.Length, is(kKnown) || (m.Flags & kSpaceLengthFlag));
    return true;
  }
  if (is(kMarker)) {
    auto d = Preset<VelumoLib::VelumoSrcDistortionMarker>();
    if (r.SrcImage && r.SrcImage->IndexOfDistortionMarkerById(id, &index) == 0)
      r.SrcImage->GetDistortionMarker(index, &d);
    code = CodeText(d.Code);
    kind = Msg(6623);
    return true;
  }
  return false;
}

}  // namespace

QString TVectorsTabModel::CellText(const ObjPropsRecord& r, int row, int column) const {
  if (column == 0) return QString::number(row + 1);
  const QString na = Msg(507);
  const EntityRef e = EntityAt(r, row);
  if (!e) return na;
  TPair pair{};
  e->GetIntfID(&pair.type);
  e->GetAppID(&pair.app);
  void* word0 = nullptr;
  e->GetAppData(0, &word0);
  // Application word 0 serves two purposes: for project objects it is their 32-bit id, for vectors
  // the runtime id at full pointer width.
  const auto id = reinterpret_cast<std::uintptr_t>(word0);

  QString code, kind, length;
  // Project objects are tried first; what is left is looked up as a vector. Their layer, area,
  // elevation and sign cells show message 507.
  if (ObjectCells(r, pair, std::uint32_t(id), code, kind, length)) {
    switch (column) {
      case 1:
        return code;
      case 2:
        return kind;
      case 5:
        return length.isEmpty() ? na : length;
      default:
        return na;
    }
  }
  VelumoLib::IVelumoVector* raw = nullptr;
  if (!r.Vectors || r.Vectors->GetVectorByRuntimeID(id, &raw) != 0 || !raw) return na;
  const auto vector = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  switch (column) {
    case 1: {
      std::array<char16_t, 256> buffer{};
      std::uint32_t length = std::uint32_t(buffer.size());
      vector->GetCode(buffer.data(), &length);
      // The last character is set to zero in case the code fills the whole buffer, since the
      // conversion below reads up to a zero.
      buffer.back() = u'\0';
      return QString::fromUtf16(buffer.data());
    }
    case 2: {
      VelumoLib::VelumoVectorKind k{};
      vector->GetKind(&k);
      return GetVectorKindName(&k).ToQString();
    }
    case 3: {
      // A source window has no layer table: the name stays empty.
      std::uint32_t layer = 0;
      auto settings = Preset<VelumoLib::VelumoLayerSettings>();
      if (r.Layers && vector->GetLayerIndex(&layer) == 0) r.Layers->GetLayer(layer, &settings);
      return CodeText(settings.Name);
    }
    case 4: {
      // The negative start value stands for no area: it remains when the call writes nothing, and
      // the cell then shows message 507. The length below works alike.
      double area = -1;
      vector->GetArea(&area);
      return area < 0 ? na : Fixed4(area);
    }
    case 5: {
      double len = -1;
      vector->GetLength(&len);
      return len < 0 ? na : Fixed4(len);
    }
    case 6: {
      double z = 0, elevation = 0;
      vector->GetZ(&z);
      vector->GetElevation(&elevation);
      return Fixed4(z) + "/" + Fixed4(elevation);
    }
    case 7:
      // CheckFlag answers 0 when the flag is set, so 0 gives the minus sign.
      return vector->CheckFlag(kNegativeVectorFlag) == 0 ? QStringLiteral("-")
                                                         : QStringLiteral("+");
    default:
      return na;
  }
}

}  // namespace velumo

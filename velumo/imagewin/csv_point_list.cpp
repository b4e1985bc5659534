/*
 * Loads a point list by letting the CSV manager parse the file and hand each row to a callback,
 * which turns tagged fields into one record. LoadCSVPointList installs the callback with a
 * collector on its own stack, runs the load, removes the callback and then sorts out the result.
 * The first bad row stops the load and its reason travels back in the collector; faults the
 * manager finds itself are translated by FaultOf. CSVLoadFailureText turns either kind into the
 * text for the user.
 */
#include "velumo/imagewin/csv_point_list.h"

#include <cmath>

#include "platform/colvex/csv_manager.h"
#include "velumo/foundation/messages.h"

namespace velumo {
namespace {

struct TCollect {
  std::vector<CSVPointRecord>* points;
  TCSVLoadFault fault;
};

// A coordinate field: flags say empty or not a number; garbage magnitudes
// count as not a number. An empty field leaves the value 0; `inRow` says
// whether the row reaches the field at all.
bool Coordinate(const Colvex::CSVFIELDDATA& f, double* value, bool* present, bool* inRow) {
  *inRow = !(f.Flags & Colvex::kFieldAbsent);
  *present = !(f.Flags & Colvex::kFieldEmpty);
  if (!*present) return true;
  // The comparison is negated on purpose: a NaN fails every comparison, so `!(x <= max)` refuses
  // it along with infinities, where `x > max` would let it through.
  if ((f.Flags & Colvex::kFieldNotNumber) || !(std::fabs(f.Number) <= kCsvMaxCoordinate))
    return false;
  *value = f.Number;
  return true;
}

// Called by the manager for each row; 1 goes on to the next row, 0 stops the load with the fault
// left in the collector.
int ReadCSVPointRow(unsigned line, unsigned fieldCount, const Colvex::CSVFIELDDATA* fields,
                    void* user) {
  auto* collect = static_cast<TCollect*>(user);
  auto refuse = [&](TCSVRowFault fault) {
    collect->fault = {line, fault};
    return 0;
  };
  // Tested before the row is added, so exactly kMaxCSVPoints rows still load and row 1,000,001 is
  // the first one refused.
  if (collect->points->size() >= kMaxCSVPoints) return refuse(TCSVRowFault::kTooMany);
  CSVPointRecord rec;
  rec.Line = line;
  // A row too short for its X or Y column is read with another layout or
  // separator than the file's; an empty X or Y is 0.
  bool rowHasX = false, rowHasY = false;
  // Fields are told apart by tag, not position. If two columns carry the same tag, the later one
  // overwrites the value.
  for (unsigned i = 0; i < fieldCount; ++i) {
    const Colvex::CSVFIELDDATA& f = fields[i];
    bool present = false, inRow = false;
    switch (f.Tag) {
      case kCsvTagCode:
        if (!(f.Flags & Colvex::kFieldEmpty)) rec.Name.assign(f.Text);
        break;
      case kCsvTagX:
        if (!Coordinate(f, &rec.X, &present, &rowHasX)) return refuse(TCSVRowFault::kNotNumber);
        break;
      case kCsvTagY:
        if (!Coordinate(f, &rec.Y, &present, &rowHasY)) return refuse(TCSVRowFault::kNotNumber);
        break;
      case kCsvTagZ:
        if (!Coordinate(f, &rec.Z, &present, &inRow)) return refuse(TCSVRowFault::kNotNumber);
        // Z is optional: a missing or empty Z is no fault, and the flag distinguishes it from a
        // real height of 0.
        if (present) rec.Flags |= kCsvPointHasZ;
        break;
      default:
        break;
    }
  }
  if (!rowHasX) return refuse(TCSVRowFault::kNoX);
  if (!rowHasY) return refuse(TCSVRowFault::kNoY);
  collect->points->push_back(std::move(rec));
  return 1;
}

TCSVRowFault FaultOf(Colvex::TCsvError error) {
  switch (error) {
    case Colvex::TCsvError::kLineTooLong:
      return TCSVRowFault::kLineTooLong;
    case Colvex::TCsvError::kFieldTooLong:
      return TCSVRowFault::kFieldTooLong;
    case Colvex::TCsvError::kNulCharacter:
      return TCSVRowFault::kNotText;
    case Colvex::TCsvError::kUnterminatedQuote:
      return TCSVRowFault::kUnterminatedQuote;
    default:
      return TCSVRowFault::kReadFailed;
  }
}

}  // namespace

std::uint32_t LoadCSVPointList(const CSVPointListSource& source,
                               std::vector<CSVPointRecord>* points, TCSVLoadFault* fault) {
  if (fault) *fault = {};
  if (!points || !source.Csv || source.FileName.empty()) return Colvex::kCsvBadArgument;
  points->clear();
  TCollect collect{points, {}};
  source.Csv->SetRowRdCallback(&ReadCSVPointRow, &collect);
  const unsigned answer = source.Csv->LoadCSV(source.FileName);
  // The collector is a local variable, so the manager must not keep its address after this
  // function returns.
  source.Csv->SetRowRdCallback(nullptr, nullptr);
  if (answer == Colvex::kCsvOk) return 0;
  // A stop by the callback has already filled in the fault; the other codes get theirs here.
  if (answer == Colvex::kCsvBadLine)
    collect.fault = {source.Csv->ErrorLine(), FaultOf(source.Csv->Error())};
  else if (answer != Colvex::kCsvStopped)
    collect.fault = {0, TCSVRowFault::kReadFailed};
  if (fault) *fault = collect.fault;
  points->clear();
  return answer;
}

QString CSVLoadFailureText(const TCSVLoadFault& fault, const QString& heading) {
  QString text = heading.isEmpty() ? GetMsg(msg::m6303) + "\n" + GetMsg(msg::m6304) : heading;
  QString why;
  switch (fault.Fault) {
    case TCSVRowFault::kNoX:
      why = GetMsg(msg::m6315);
      break;
    case TCSVRowFault::kNoY:
      why = GetMsg(msg::m6316);
      break;
    case TCSVRowFault::kNotNumber:
      why = GetMsg(msg::m6317);
      break;
    case TCSVRowFault::kLineTooLong:
      why = GetMsg(msg::m6318);
      break;
    case TCSVRowFault::kFieldTooLong:
      why = GetMsg(msg::m6319);
      break;
    case TCSVRowFault::kUnterminatedQuote:
      why = GetMsg(msg::m6320);
      break;
    case TCSVRowFault::kNotText:
      why = GetMsg(msg::m6321);
      break;
    case TCSVRowFault::kTooMany:
      why = FormatMsg(msg::m6324, static_cast<int>(kMaxCSVPoints));
      break;
    case TCSVRowFault::kReadFailed:
      return text + "\n" + GetMsg(msg::m6325);
    case TCSVRowFault::kNone:
      return text;
  }
  // Reasons that reach this point are wrapped with the line number; a failed read and no fault
  // return earlier because they name no row.
  return text + "\n" + FormatMsg(msg::m6314, static_cast<int>(fault.Line), Text(why));
}

}  // namespace velumo

#pragma once
// A list of points read from a delimited text file through a configured CSV
// manager: one record per row, in file order; an empty coordinate field is
// 0. A row too short to hold its X or Y column, or whose coordinates are
// not numbers, spoils the whole list: nothing is delivered and the fault
// names the line, so a file is taken whole or not at all.
#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Colvex {
class CColvexMgr;
}

namespace velumo {

// Field tags the import dialog gives the manager.
inline constexpr std::uint32_t kCsvTagCode = 1;
inline constexpr std::uint32_t kCsvTagX = 2;
inline constexpr std::uint32_t kCsvTagY = 3;
inline constexpr std::uint32_t kCsvTagZ = 4;

// Coordinates above this magnitude are taken for garbage.
inline constexpr double kCsvMaxCoordinate = 1e90;
// Rows beyond this many are refused: no image holds as many points.
inline constexpr std::size_t kMaxCSVPoints = 1000000;

inline constexpr std::uint8_t kCsvPointHasZ = 1;

struct CSVPointRecord {
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
  std::u16string Name;  // the code field, empty when absent
  std::uint8_t Flags = 0;
  unsigned Line = 0;  // where the row starts in the file
};

struct CSVPointListSource {
  std::filesystem::path FileName;
  Colvex::CColvexMgr* Csv = nullptr;
};

enum class TCSVRowFault {
  kNone,
  kNoX,
  kNoY,
  kNotNumber,
  kLineTooLong,
  kFieldTooLong,
  kUnterminatedQuote,
  kNotText,
  kTooMany,
  kReadFailed,
};

struct TCSVLoadFault {
  unsigned Line = 0;
  TCSVRowFault Fault = TCSVRowFault::kNone;
};

// 0 with the records; 10 for a missing argument; otherwise the manager's
// failure code (the callback's stop included), `fault` says where and
// why, and `points` is left empty.
std::uint32_t LoadCSVPointList(const CSVPointListSource& source,
                               std::vector<CSVPointRecord>* points, TCSVLoadFault* fault = nullptr);

// The two-line refusal of a point list, with the faulty line when known.
// A window with texts of its own passes them as `heading`.
QString CSVLoadFailureText(const TCSVLoadFault& fault, const QString& heading = {});

}  // namespace velumo

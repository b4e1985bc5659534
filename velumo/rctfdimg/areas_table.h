#pragma once
// The areas table of a rectified image: for every cost-estimating layer the
// area its polygons and circles cover, that area's share of the main
// polygon, the layer's unit price and the amount, in the texts of the
// current language. Built once from one cost-estimating run; the grid, the
// clipboard text and the exports all read the same cells.
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "velumolib/project/vector_measure.h"

namespace Dravio {
class ICADDrawing;
}
namespace VelumoLib {
class IVelumoRectifiedImage;
class IVelumoVectors;
}  // namespace VelumoLib

namespace velumo {

// What the rectified window hands the areas window; the caller keeps it
// alive while the window lives.
struct AreasFormInput {
  Dravio::ICADDrawing* drawing = nullptr;
  VelumoLib::IVelumoRectifiedImage* image = nullptr;
  VelumoLib::IVelumoVectors* vectors = nullptr;
};

class TAreasTable {
 public:
  static constexpr int kColumns = 8;
  using TRow = std::array<QString, kColumns>;

  // Runs the cost estimating on the set and fills the cells: the heading,
  // the main polygon's row and one row per cost-estimating layer in the
  // order of their index. A failed run keeps what it filled.
  void Build(VelumoLib::IVelumoVectors* vectors);
  // Fills the cells from a result already computed.
  void Build(VelumoLib::IVelumoVectors* vectors, const VelumoLib::NewComputoResult& result);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const QString& Cell(int row, int column) const { return rows_[row][column]; }
  const VelumoLib::NewComputoResult& Result() const { return *result_; }

  // One line per row, its cells separated by TABs, every line ended by
  // CR LF. Inside a cell a line break (CR LF, CR or LF) becomes "--" and a
  // TAB a blank, so that no user text can break the columns or rows.
  QString ClipboardText() const;
  // A cell as the spreadsheet gets it: the CR of a CR LF pair becomes '-'.
  QString SpreadsheetCell(int row, int column) const;
  // Whether the cell shows a number the table computed (a count, an area,
  // a share, a price or an amount), not a text.
  bool IsNumber(int row, int column) const { return numbers_[row][column]; }
  // The full value of a number cell, which the cell shows rounded.
  double Value(int row, int column) const { return values_[row][column]; }
  // A cell as the clipboard and the document get it.
  static QString PlainCell(const QString& cell);

 private:
  std::unique_ptr<VelumoLib::NewComputoResult> result_;
  std::vector<TRow> rows_;
  std::vector<std::array<bool, kColumns>> numbers_;
  std::vector<std::array<double, kColumns>> values_;
};

}  // namespace velumo

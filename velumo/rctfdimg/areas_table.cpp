/*
 * Turns the figures of a cost-estimating run into a grid of texts, with a matching grid of number
 * flags and one of full values. The first Build runs the estimating and passes its record on to
 * the second, which fills the three grids together from that record and the layers' settings.
 * ClipboardText and SpreadsheetCell then read the finished texts and only adapt their line breaks
 * and TABs. SpreadsheetCell does not check its indexes, so it needs a Build first.
 */
#include "velumo/rctfdimg/areas_table.h"

#include <cmath>
#include <memory>

#include "platform/fondix/std_ref.h"
#include "platform/lintra/wide_text.h"
#include "velumo/foundation/messages.h"
#include "velumolib/project/layer_settings.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vectors.h"

namespace velumo {

namespace {

// Formatted cells hold at most this many characters.
constexpr qsizetype kCellChars = 255;

QString Field(const char16_t* text, std::size_t capacity) {
  return QString::fromStdU16String(std::u16string(Lintra::FieldText(text, capacity)));
}

}  // namespace

// Without a set nothing is run; the value-initialised record goes on to the other Build, so a
// table still results.
void TAreasTable::Build(VelumoLib::IVelumoVectors* vectors) {
  auto result = std::make_unique<VelumoLib::NewComputoResult>();
  result->Size = VelumoLib::kNewComputoResultSize;
  if (vectors) vectors->ExecCostEstimating(result.get());
  // A failed run leaves what it filled; its size word stays the record's.
  result->Size = VelumoLib::kNewComputoResultSize;
  Build(vectors, *result);
}

void TAreasTable::Build(VelumoLib::IVelumoVectors* vectors,
                        const VelumoLib::NewComputoResult& result) {
  result_ = std::make_unique<VelumoLib::NewComputoResult>(result);
  // LayerCount is capped at the length of Entries, so a larger count cannot read past the array.
  const uint32_t count = std::min<uint32_t>(result.LayerCount, std::size(result.Entries));
  const double total = result.MainArea;
  // Row 0 is the heading, row 1 the main polygon, and entry i stands in row i + 2, alike in the
  // three grids. A new Build replaces the old contents.
  rows_.assign(count + 2, TRow{});
  numbers_.assign(count + 2, {});
  values_.assign(count + 2, {});
  for (int c = 0; c < kColumns; ++c) {
    rows_[0][c] = GetMsg(msg::FromRange(6009, c));
    rows_[1][c] = GetMsg(msg::FromRange(6017, c));
  }
  rows_[1][3] = FormatMsg(msg::m6020, total).left(kCellChars);
  numbers_[1][3] = numbers_[1][4] = true;
  values_[1][3] = total;
  values_[1][4] = 100.0;

  VelumoLib::IVelumoLayers* rawLayers = nullptr;
  if (vectors) vectors->GetLayers(&rawLayers);
  const auto layers = Fondix::StdRef<VelumoLib::IVelumoLayers>::Adopt(rawLayers);
  for (uint32_t i = 0; i < count; ++i) {
    const VelumoLib::NewComputoEntry& entry = result.Entries[i];
    VelumoLib::VelumoLayerSettings layer{};
    layer.Size = VelumoLib::kLayerSettingsSize;
    // A record that cannot be read shows an empty name and description and
    // no price.
    if (!layers || layers->GetLayer(entry.LayerIndex, &layer) != 0) {
      layer = VelumoLib::VelumoLayerSettings{};
      layer.Size = VelumoLib::kLayerSettingsSize;
    }
    TRow& row = rows_[i + 2];
    const double area = entry.Area, price = layer.CostUnitPrice;
    row[0] = FormatMsg(msg::m6025, unsigned(i)).left(kCellChars);
    row[1] = Field(layer.Name, std::size(layer.Name));
    row[2] = Field(layer.CostDescription, std::size(layer.CostDescription));
    row[3] = FormatMsg(msg::m6027, area).left(kCellChars);
    // No division by a total of 0, below 0 or not a number.
    row[4] = total > 0 ? FormatMsg(msg::m6028, area / total * 100.0).left(kCellChars)
                       : GetMsg(msg::m6029);
    row[5] = price != 0 ? FormatMsg(msg::m6033, price).left(kCellChars) : GetMsg(msg::m6030);
    row[6] = Field(layer.CostUnit, std::size(layer.CostUnit));
    row[7] = price != 0 ? FormatMsg(msg::m6033, price * area).left(kCellChars) : QString();
    // The share is a number only with a total above 0, the price and the amount only with a price
    // other than 0. Where the flag is false, the entry in values_ carries no meaning.
    numbers_[i + 2] = {true, false, false, true, total > 0, price != 0, false, price != 0};
    // With a total of 200, an area of 25 and a price of 4, the share is 12.5 and the amount 100.
    values_[i + 2] = {double(i), 0, 0,           area, total > 0 ? area / total * 100.0 : 0,
                      price,     0, price * area};
  }
}

QString TAreasTable::PlainCell(const QString& cell) {
  QString out = cell;
  // The pair has to go first: replaced one by one, its two characters would give "----".
  out.replace(QLatin1String("\r\n"), QLatin1String("--"));
  out.replace(QLatin1Char('\r'), QLatin1String("--"));
  out.replace(QLatin1Char('\n'), QLatin1String("--"));
  out.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return out;
}

QString TAreasTable::ClipboardText() const {
  QString text;
  for (const TRow& row : rows_) {
    for (int c = 0; c < kColumns; ++c) {
      text += PlainCell(row[c]);
      if (c + 1 < kColumns) text += QLatin1Char('\t');
    }
    text += QLatin1String("\r\n");
  }
  return text;
}

// A lone CR or LF stays as it is.
QString TAreasTable::SpreadsheetCell(int row, int column) const {
  QString out = rows_[row][column];
  out.replace(QLatin1String("\r\n"), QLatin1String("-\n"));
  return out;
}

}  // namespace velumo

/*
 * Checks how bar-separated pairs of text and patterns become Qt name filters, with ";;" between
 * filters and spaces between patterns.
 */
#include "velumo/foundation/file_dialogs.h"

#include <gtest/gtest.h>

namespace {

using velumo::QtNameFilters;

TEST(FileFilter, EachPatternShownOnceWithQtsSeparators) {
  // A text that lacks its patterns, such as "All images", gets them appended in parentheses; a
  // text without a bar gives nothing.
  const std::pair<QString, QString> table[] = {
      {"Velumo projects (*.vwk)|*.vwk", "Velumo projects (*.vwk)"},
      {"JPEG images (*.jpg;*.jpeg)|*.jpg;*.jpeg", "JPEG images (*.jpg *.jpeg)"},
      {"All images|*.jpg;*.png", "All images (*.jpg *.png)"},
      {"Progetti Velumo (*.vwk)|*.vwk|Tutti i file (*)|*",
       "Progetti Velumo (*.vwk);;Tutti i file (*)"},
      // A text whose parentheses say something else keeps its words.
      {"Scans (300 dpi) (*.tif)|*.tif", "Scans (300 dpi) (*.tif)"},
      {"", ""},
      {"No patterns", ""},
  };
  for (const auto& [windows, qt] : table)
    EXPECT_EQ(QtNameFilters(windows), qt) << windows.toStdString();
}

}  // namespace

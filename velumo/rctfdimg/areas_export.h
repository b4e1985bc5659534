#pragma once
// The areas table as files for the desktop's programs: a spreadsheet
// (.xlsx) and a document with a table (.rtf), written into the program's
// private temporary folder under new names and opened with the program the
// desktop chooses. Tests install their own opener.
#include <QString>
#include <filesystem>
#include <functional>

#include "velumo/foundation/desktop_open.h"

namespace velumo {

class TAreasTable;

// Each answers false when the file could not be written completely.
bool WriteAreasXlsx(const TAreasTable& table, const std::filesystem::path& file);
bool WriteAreasRtf(const TAreasTable& table, const std::filesystem::path& file);

}  // namespace velumo

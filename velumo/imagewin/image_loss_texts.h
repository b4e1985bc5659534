#pragma once
// What a turned or cropped image file would lose, in the user's words,
// said before anything is written.
#include <cstdint>
#include <filesystem>

#include <QString>
#include <QStringList>

namespace velumo {

struct TNewImageFile;

// Pages, shades and reduced copies of its pages the file holds that the
// changed file would not; empty when it would lose none.
QStringList FormatLossTexts(const std::filesystem::path& file);

// What the new file made for the image lost: metadata it cannot hold, a
// JPEG picture coded again and the inks it had, and what the metadata
// library warned of. Empty when nothing.
QStringList NewFileLossTexts(const std::filesystem::path& file, const TNewImageFile& made);

// `count` pixels of an edge left out (0 left, 1 right, 2 top, 3 bottom).
QString EdgeText(std::int64_t count, int side);

}  // namespace velumo

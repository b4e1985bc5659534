#pragma once
// The focal distance the EXIF data of a picture file give, read from the
// file and checked against its pixels (photo_focal.h), and what the user is
// told when they give none.
#include <QString>
#include <cstdint>
#include <string>

#include "platform/exifra/exif_set.h"
#include "velumolib/rectification/photo_focal.h"

namespace velumo {

// The tags of the set's EXIF directory, wherever it hangs in the tree. For
// a picture read upright, a quarter turn of its Orientation swaps the
// sensor's sides.
VelumoLib::TExifFocalTags ReadExifFocalTags(Exifra::IExifSet* set, bool upright = true);

// The focal distance in photo units (metres at the frame's resolution)
// that the EXIF data give the frame, with the fault that kept them from
// giving one; kNoData for a file without EXIF data.
struct TExifFocalDistance {
  double distance = 0.0;
  VelumoLib::TExifFocal exif;
};
TExifFocalDistance ExifFocalDistance(Exifra::IExifSet* set, const VelumoLib::TPhotoFrame& frame,
                                     bool upright = true);
TExifFocalDistance ExifFocalDistance(const std::u16string& file,
                                     const VelumoLib::TPhotoFrame& frame, bool upright = true);

// Why the EXIF data of the file titled `title` give no focal distance,
// ending with the automatic computation; empty for kNone and kNoData.
QString ExifFocalFaultText(const VelumoLib::TExifFocal& exif, const QString& title);

}  // namespace velumo

#pragma once
// The steps of adding source images that need no window: the filter of the
// add-images dialog, copying a picture (and its world files) into the
// project's folder, and the EXIF values an image's information takes.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/exifra/exif_set.h"
#include "platform/imarex/raster_image.h"
#include "velumolib/project/image_records.h"
#include "velumolib/project/images.h"
#include "velumolib/rectification/photo_focal.h"

#include "velumo/foundation/project_file_names.h"

namespace velumo {

struct TAddImagesFilter {
  std::u16string filter;            // "text|*.a;*.b|desc|*.a;*.b|..."
  std::u16string defaultExtension;  // first extension of the first format, lower case
};

// Filter of the add-images dialog from the library's readable formats:
// the all-images entry first, then one entry per format. With the
// scrambled container offered it leads both lists. False when the library
// cannot tell its formats.
bool BuildAddImagesFilter(const std::u16string& allImagesText, bool withContainer,
                          TAddImagesFilter* out);

// World-file extensions looked for beside a picture.
inline constexpr const char* kWorldFileExtensions[] = {".tfw", ".bpw", ".jgw", ".pgw", ".gfw"};

// The six numbers of a world file in file order (x pixel size, the two
// rotation terms, y pixel size, x and y of the first pixel). False unless
// the file is small, holds exactly six finite numbers and they map the
// picture onto a plane without collapsing it.
bool ReadWorldFile(const std::filesystem::path& file, std::array<double, 6>* numbers);

struct TProjectCopy {
  std::filesystem::path file;  // the picture to add: the copy, or the chosen file when none made
  bool copied = false;
  // The copy's name when the project could not record it: nothing copied.
  std::filesystem::path tooLong;
  // World files beside the chosen picture that were not copied: not
  // readable as world files, or the folder refused them.
  std::vector<std::filesystem::path> worldFilesNotCopied;
  // The files made new: the copy and its world files, not those found
  // there already.
  std::vector<std::filesystem::path> made;
  // Why the picture was not copied, and the file that refused: the chosen
  // one when it could not be read, else the copy's.
  std::error_code refused;
  std::filesystem::path refusedFile;
};

// Copies `chosen` into `folder`. A file already there that is the same file
// or has the same bytes is used as it is; a different file keeps its name
// and the copy takes the next free name "stem (2).ext", "stem (3).ext", ...
// The bytes go to a temporary file renamed into place, so no file in the
// folder is ever replaced. World files beside `chosen` follow the picture
// under its final stem, each only when that name is free; a missing one is
// passed over, a failing one is listed in the result. Without `withWorldFiles` only the
// picture is copied. A name the project cannot record is not copied to.
TProjectCopy CopyIntoProjectFolder(const std::filesystem::path& chosen,
                                   const std::filesystem::path& folder, bool withWorldFiles = true);

// Removes the temporaries ".velumo-copy-XXXXXX" that copies into the
// folder left when the program was killed while making them (named in the
// program's record, unlocked); answers how many.
size_t RemoveInterruptedCopies(const std::filesystem::path& folder);

// Visits the set's entries, then its nested sets, recursively: the main
// image directory gives subject, author and date; the EXIF directory date,
// description and subject distance. A field is only written while empty,
// without a date or not above zero: the first value met wins.
void CopyExifIntoImageInfo(Exifra::IExifSet* set, VelumoLib::VelumoImageInfo* info);
// The focal distance the EXIF data give the frame, in its photo units as
// the rectification takes it (exif_focal.h), into a record without one;
// data that give none, or none that fits the file, leave it unset.
void CopyExifFocalIntoImageInfo(Exifra::IExifSet* set, const VelumoLib::TPhotoFrame& frame,
                                VelumoLib::VelumoImageInfo* info);

// Year, month, day, hour, minute, second from "YYYY:MM:DD hh:mm:ss"; false
// unless all six are read and in range (hour 24 accepted).
bool ParseExifDateTime(const char16_t* text, int date[6]);

}  // namespace velumo

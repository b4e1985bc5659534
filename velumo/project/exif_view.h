#pragma once
// The EXIF data of a picture as texts: each directory's known tags with
// their names, values, units and the meaning of coded values, and the tree
// of the image-information dialog built from them.
#include <QString>
#include <cstdint>

#include "platform/exifra/exif_set.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace velumo {

// Values shown at most for one entry; a longer list ends with an ellipsis.
inline constexpr uint32_t kExifMaxShownValues = 256;

// The value as text: numbers joined by ",", a line feed after every 16th.
QString FormatExifValue(const Exifra::ExifEntry& entry);

// Name and value text of an entry of a directory of the kind (0 main
// image, 1 EXIF, 2 GPS, 3 interoperability); an empty name keeps the entry
// out of the tree.
void ExifTagToText(uint32_t directoryKind, const Exifra::ExifEntry& entry, bool showAll,
                   QString* name, QString* valueText);

// Fills the tree: a root, the set and its nested sets as directories, each
// with its entries. No set: the root alone, saying so.
void BuildExifTree(QTreeWidget* tree, Exifra::IExifSet* set, bool showAll);

}  // namespace velumo

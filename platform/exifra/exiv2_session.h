#pragma once
// exiv2 as this layer uses it: what it keeps for the process's life (the
// XMP namespaces its parser registers) handed back through its own
// clean-up when the process ends.
namespace Exifra {

// Called before any use of exiv2.
void UseExiv2();

}  // namespace Exifra

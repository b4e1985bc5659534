#include "platform/exifra/exiv2_session.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace Exifra {

namespace {

// Made after exiv2's own statics, so gone before them: the registry is
// still there to be emptied.
struct TExiv2Release {
  ~TExiv2Release() { Exiv2::XmpParser::terminate(); }
};

}  // namespace

void UseExiv2() {
  static const TExiv2Release release;
}

}  // namespace Exifra

#pragma GCC diagnostic pop

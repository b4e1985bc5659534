/*
 * Gates the scrambled container on a marker file and reads a container's details for an image
 * record. DescribeScrambledImage decodes the whole picture to learn its size, depth and
 * resolution, then drops it.
 */
#include "velumo/project/scrambled_marker.h"

#include <algorithm>
#include <system_error>

#include "platform/fondix/std_ref.h"
#include "velumo/foundation/folders.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/project/scrambled_image.h"

namespace velumo {

bool ScrambledContainerEnabled() {
  // Looked up afresh on each call, so adding or removing the marker takes effect without a
  // restart.
  const std::filesystem::path marker = ResolveDataFile(kScrambledMarkerName);
  std::error_code ec;
  return !marker.empty() && std::filesystem::exists(marker, ec);
}

bool DescribeScrambledImage(const std::u16string& file, RXL_IMGINFO* info) {
  // A name as long as the field is refused too, since one element must stay free for the
  // terminator.
  if (!info || file.size() >= std::size(info->FileName)) return false;
  Imarex::IRasterImage* raw = nullptr;
  if (ReadScrambledImageFile(file.c_str(), ImgIOExpert, &raw) != 0 || !raw) return false;
  auto image = Fondix::StdRef<Imarex::IRasterImage>::Adopt(raw);
  uint32_t w = 0, h = 0, bits = 0, rx = 0, ry = 0;
  image->GetSize(&w, &h);
  image->GetBitsPerPixel(&bits);
  image->GetResolutionX(&rx);
  image->GetResolutionY(&ry);
  // Filled only after the read succeeded, so a failure leaves the record as it was.
  std::fill(std::begin(info->FileName), std::end(info->FileName), u'\0');
  std::copy(file.begin(), file.end(), info->FileName);
  info->Width = w;
  info->Height = h;
  info->BitsPerPixel = bits;
  info->ResolutionX = rx;
  info->ResolutionY = ry;
  return true;
}

}  // namespace velumo

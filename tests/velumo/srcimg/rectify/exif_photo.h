#pragma once
// Photographs carrying the EXIF data a test gives them.
#include <cmath>
#include <cstdint>
#include <filesystem>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace velumo::testing {

// A copy of the sample photograph carrying the given EXIF data.
inline std::filesystem::path ExifPhoto(const std::filesystem::path& folder, const char* name,
                                       const Exiv2::ExifData& data) {
  const std::filesystem::path file = folder / name;
  std::filesystem::copy_file(std::filesystem::path(VELUMO_TEST_DATA_DIR) / ".." / ".." / "samples" /
                                 "facade-perspective.jpg",
                             file, std::filesystem::copy_options::overwrite_existing);
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  image->setExifData(data);
  image->writeMetadata();
  return file;
}

// The EXIF data of a shot: a lens on a sensor of the given width whose
// pixel pitch is written per inch, as cameras do (no sensor: none
// written), the shot's pixel count (0: not written) and the 35 mm
// equivalent (0: not written).
inline Exiv2::ExifData ShotExif(double lensMm, double sensorMm, std::uint32_t shotWidth,
                                std::uint32_t shotHeight, std::uint16_t equivalentMm) {
  Exiv2::ExifData data;
  data["Exif.Photo.FocalLength"] = Exiv2::URational(std::lround(lensMm * 100), 100);
  if (sensorMm > 0) {
    data["Exif.Photo.FocalPlaneXResolution"] =
        Exiv2::URational(std::lround(shotWidth * 254.0), std::lround(sensorMm * 10));
    data["Exif.Photo.FocalPlaneResolutionUnit"] = uint16_t(2);
  }
  if (shotHeight > 0) {
    data["Exif.Photo.PixelXDimension"] = uint32_t(shotWidth);
    data["Exif.Photo.PixelYDimension"] = uint32_t(shotHeight);
  }
  if (equivalentMm > 0) data["Exif.Photo.FocalLengthIn35mmFilm"] = equivalentMm;
  return data;
}

}  // namespace velumo::testing

#pragma once
// A JPEG coded by libjpeg as a test asks: the sampling of its colour
// components, its quality, restart interval, Huffman tables of its own,
// its density; over a picture whose channels each follow a pattern of
// their own.
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/even_jpeg_decode.h"

namespace velumo::testing {

struct TJpegCoding {
  int lumaH = 2, lumaV = 2;  // luma samples to one chroma sample across, along
  int quality = 90;
  unsigned int restartInterval = 0;  // in blocks of the coding, 0 none
  bool optimise = false;
  uint16_t dpiX = 0, dpiY = 0;  // 0: no density
  bool cmyk = false;            // four inks, Adobe's way, in place of RGB
};

inline std::vector<uint8_t> CodedJpeg(uint32_t w, uint32_t h, const TJpegCoding& coding) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = coding.cmyk ? 4 : 3;
  info.in_color_space = coding.cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, coding.quality, TRUE);
  info.comp_info[0].h_samp_factor = coding.lumaH;
  info.comp_info[0].v_samp_factor = coding.lumaV;
  info.restart_interval = coding.restartInterval;
  info.optimize_coding = coding.optimise ? TRUE : FALSE;
  if (coding.dpiX && coding.dpiY) {
    info.density_unit = 1;
    info.X_density = coding.dpiX;
    info.Y_density = coding.dpiY;
  }
  jpeg_start_compress(&info, TRUE);
  const std::size_t n = std::size_t(info.input_components);
  std::vector<uint8_t> row(std::size_t(w) * n);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      row[x * n] = uint8_t(x * 5 + y * 3);
      row[x * n + 1] = uint8_t((x / 7) * 40 + (y / 5) * 30);
      row[x * n + 2] = uint8_t((x * y) >> 2);
      if (n == 4) row[x * n + 3] = uint8_t(255 - y);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  jpeg_destroy_compress(&info);
  return out;
}

// How a file was coded, as the library reads its header: each component's
// sampling and quantisation steps, the restart interval.
struct TJpegCodingRead {
  std::vector<std::array<int, 2>> sampling;
  std::vector<std::array<UINT16, DCTSIZE2>> steps;
  unsigned int restart = 0;
  bool operator==(const TJpegCodingRead&) const = default;
};

inline TJpegCodingRead JpegCodingOf(const std::vector<uint8_t>& jpeg) {
  TJpegCodingRead c;
  detail::ReadJpeg(jpeg, [&](jpeg_decompress_struct& info) {
    for (int i = 0; i < info.num_components; ++i) {
      const jpeg_component_info& comp = info.comp_info[i];
      c.sampling.push_back({comp.h_samp_factor, comp.v_samp_factor});
      std::array<UINT16, DCTSIZE2> steps{};
      if (const JQUANT_TBL* q = info.quant_tbl_ptrs[comp.quant_tbl_no])
        std::copy(q->quantval, q->quantval + DCTSIZE2, steps.begin());
      c.steps.push_back(steps);
    }
    c.restart = info.restart_interval;
    // The blocks read, so that the file ends as the library expects.
    jpeg_read_coefficients(&info);
  });
  return c;
}

}  // namespace velumo::testing

#pragma once
// A JPEG decoded the same way whichever way round its blocks lie: chroma
// repeated rather than smoothed and the DCT inverted in floating point, so
// that a picture whose blocks were turned decodes to the first picture's
// pixels turned, but for the rounding of a rare sample. Its coded blocks,
// read as they are, tell a turn without loss exactly.
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

namespace velumo::testing {

struct TEvenPixels {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top-down, 3 bytes a pixel
  bool operator==(const TEvenPixels&) const = default;
};

namespace detail {
struct TEvenError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
[[noreturn]] inline void EvenErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TEvenError*>(info->err)->jump, 1);
}

// The file's header read, then `read` given the decompressor; false where
// libjpeg cannot read the file.
template <class Read>
bool ReadJpeg(const std::vector<uint8_t>& jpeg, Read&& read) {
  jpeg_decompress_struct info{};
  TEvenError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = EvenErrorExit;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  read(info);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}
}  // namespace detail

// Empty on a file libjpeg cannot read.
inline TEvenPixels EvenDecode(const std::vector<uint8_t>& jpeg) {
  TEvenPixels out;
  const bool read = detail::ReadJpeg(jpeg, [&](jpeg_decompress_struct& info) {
    info.do_fancy_upsampling = FALSE;
    info.dct_method = JDCT_FLOAT;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = info.output_width;
    out.height = info.output_height;
    out.rgb.resize(std::size_t(out.width) * out.height * 3);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = &out.rgb[std::size_t(info.output_scanline) * out.width * 3];
      jpeg_read_scanlines(&info, &row, 1);
    }
  });
  return read ? out : TEvenPixels{};
}

// The quantised DCT coefficients of each component, blocks row by row, 64
// a block in the file's order (vertical frequency, then horizontal).
struct TCodedBlocks {
  struct TComponent {
    uint32_t widthInBlocks = 0, heightInBlocks = 0;
    std::vector<int16_t> coefficients;
    bool operator==(const TComponent&) const = default;
  };
  std::vector<TComponent> components;
  bool operator==(const TCodedBlocks&) const = default;
};

// Empty on a file libjpeg cannot read.
inline TCodedBlocks CodedBlocks(const std::vector<uint8_t>& jpeg) {
  TCodedBlocks out;
  const bool read = detail::ReadJpeg(jpeg, [&](jpeg_decompress_struct& info) {
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
    for (int c = 0; c < info.num_components; ++c) {
      const jpeg_component_info& comp = info.comp_info[c];
      TCodedBlocks::TComponent k;
      k.widthInBlocks = comp.width_in_blocks;
      k.heightInBlocks = comp.height_in_blocks;
      for (JDIMENSION row = 0; row < comp.height_in_blocks; ++row) {
        JBLOCKARRAY blocks = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info),
                                                             arrays[c], row, 1, FALSE);
        for (JDIMENSION col = 0; col < comp.width_in_blocks; ++col)
          k.coefficients.insert(k.coefficients.end(), blocks[0][col], blocks[0][col] + DCTSIZE2);
      }
      out.components.push_back(std::move(k));
    }
  });
  return read ? out : TCodedBlocks{};
}

// The blocks of the first `rows` of a component's blocks, of each
// component as given.
inline TCodedBlocks TopBlocks(const TCodedBlocks& b, const std::vector<uint32_t>& rows) {
  TCodedBlocks out = b;
  for (std::size_t c = 0; c < out.components.size(); ++c) {
    auto& k = out.components[c];
    k.heightInBlocks = rows[c];
    k.coefficients.resize(std::size_t(rows[c]) * k.widthInBlocks * DCTSIZE2);
  }
  return out;
}

// The blocks as a quarter turn clockwise leaves them: each block moved and
// transposed, its odd horizontal frequencies negated.
inline TCodedBlocks TurnedCw(const TCodedBlocks& b) {
  TCodedBlocks out;
  for (const auto& k : b.components) {
    TCodedBlocks::TComponent t;
    t.widthInBlocks = k.heightInBlocks;
    t.heightInBlocks = k.widthInBlocks;
    t.coefficients.resize(k.coefficients.size());
    for (uint32_t by = 0; by < t.heightInBlocks; ++by)
      for (uint32_t bx = 0; bx < t.widthInBlocks; ++bx) {
        const int16_t* from =
            &k.coefficients[(std::size_t(k.heightInBlocks - 1 - bx) * k.widthInBlocks + by) * 64];
        int16_t* to = &t.coefficients[(std::size_t(by) * t.widthInBlocks + bx) * 64];
        for (int v = 0; v < 8; ++v)
          for (int u = 0; u < 8; ++u)
            to[v * 8 + u] = int16_t(u % 2 ? -from[u * 8 + v] : from[u * 8 + v]);
      }
    out.components.push_back(std::move(t));
  }
  return out;
}

}  // namespace velumo::testing

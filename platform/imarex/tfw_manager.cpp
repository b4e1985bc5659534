#include "platform/imarex/tfw_manager.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace Imarex {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The whole token as one finite number; a leading '+' is allowed.
bool ParseNumber(std::string_view token, double* out) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty() || token.front() == '+') return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
  if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// The packed record's numbers, aligned.
std::array<double, 6> CoeffsOf(const TFWMatrixData& d) {
  std::array<double, 6> c;
  std::memcpy(c.data(), reinterpret_cast<const char*>(&d) + offsetof(TFWMatrixData, Coeffs),
              sizeof c);
  return c;
}

TfwFault Check(const TFWMatrixData& d) {
  const std::array<double, 6> c = CoeffsOf(d);
  for (double v : c)
    if (!std::isfinite(v)) return TfwFault::kBadNumber;
  const double A = c[0], D = c[1], B = c[2], E = c[3];
  if ((A == 0 && D == 0) || (B == 0 && E == 0)) return TfwFault::kZeroPixel;
  const double det = A * E - B * D;
  return std::isfinite(det) && det != 0 ? TfwFault::kNone : TfwFault::kSingular;
}

int Refuse(TfwLoadFault* fault, TfwFault why, uint32_t line = 0) {
  if (fault) *fault = {why, line};
  return kTfwBadFile;
}

}  // namespace

int CTFWManager::LoadDataBytes(const char* bytes, std::size_t size, TFWMatrixData* data,
                               TfwLoadFault* fault) {
  if (fault) *fault = {};
  if (!data || data->Size != sizeof(TFWMatrixData) || (!bytes && size)) return kTfwBadArgument;
  if (size > kMaxTfwFileBytes) return Refuse(fault, TfwFault::kTooLong);
  std::string_view text(bytes ? bytes : "", size);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::array<double, 6> values{};
  std::size_t count = 0;
  std::size_t at = 0;
  uint32_t line = 1;
  while (at < text.size()) {
    if (IsBlank(text[at])) {
      line += text[at] == '\n';
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    if (count == values.size()) return Refuse(fault, TfwFault::kCount);
    if (!ParseNumber(text.substr(at, end - at), &values[count]))
      return Refuse(fault, TfwFault::kBadNumber, line);
    ++count;
    at = end;
  }
  if (count != values.size()) return Refuse(fault, TfwFault::kCount);
  TFWMatrixData read{};
  read.Size = sizeof read;
  std::memcpy(reinterpret_cast<char*>(&read) + offsetof(TFWMatrixData, Coeffs), values.data(),
              sizeof values);
  if (const TfwFault why = Check(read); why != TfwFault::kNone) return Refuse(fault, why);
  *data = read;
  return kTfwOk;
}

int CTFWManager::LoadDataFile(const char16_t* path, TFWMatrixData* data, TfwLoadFault* fault) {
  if (fault) *fault = {};
  if (!path || !data || data->Size != sizeof(TFWMatrixData)) return kTfwBadArgument;
  const std::filesystem::path file(std::u16string{path});
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return Refuse(fault, TfwFault::kUnreadable);
  std::ifstream in(file, std::ios::binary);
  if (!in) return Refuse(fault, TfwFault::kUnreadable);
  // One byte past the limit tells a long file from one that fits.
  std::string bytes(kMaxTfwFileBytes + 1, '\0');
  in.read(bytes.data(), std::streamsize(bytes.size()));
  if (in.bad()) return Refuse(fault, TfwFault::kUnreadable);
  bytes.resize(std::size_t(in.gcount()));
  return LoadDataBytes(bytes.data(), bytes.size(), data, fault);
}

int CTFWManager::GeoRefFromTFWData(const TFWMatrixData* data, uint32_t width, uint32_t height,
                                   Pixara::GfxRotoTransStreamableCoeffs* coeffs,
                                   TfwLoadFault* fault) {
  if (fault) *fault = {};
  if (!data || !coeffs || data->Size != sizeof(TFWMatrixData) ||
      coeffs->Size != sizeof(Pixara::GfxRotoTransStreamableCoeffs))
    return kTfwBadArgument;
  if (width == 0 || height == 0) return kTfwBadArgument;
  if (const TfwFault why = Check(*data); why != TfwFault::kNone) return Refuse(fault, why);
  const std::array<double, 6> c = CoeffsOf(*data);
  const double A = c[0], D = c[1], B = c[2], E = c[3], C = c[4], F = c[5];
  // Drawing point (x, y) lies in column x - 0.5 and row (height - y) - 0.5,
  // so the map from drawing points is linear part L = [A -B; D -E] plus
  // the world point of drawing (0, 0).
  const double h = double(height);
  const double L[4] = {A, -B, D, -E};
  const double t[2] = {C - 0.5 * A + B * (h - 0.5), F - 0.5 * D + E * (h - 0.5)};
  // Columns of L: where one pixel step along x and along y goes.
  const double n1 = std::hypot(L[0], L[2]), n2 = std::hypot(L[1], L[3]);
  if (!(n1 > 0) || !(n2 > 0) || !std::isfinite(n1) || !std::isfinite(n2))
    return Refuse(fault, TfwFault::kBadNumber);
  if (std::abs(L[0] * L[1] + L[2] * L[3]) > kMaxTfwSkew * n1 * n2)
    return Refuse(fault, TfwFault::kSkewed);
  const double rotation = std::atan2(L[2], L[0]);
  // The y column against the x column turned a quarter left: its sign says
  // whether the map mirrors.
  const double scaleY = -std::sin(rotation) * L[1] + std::cos(rotation) * L[3];
  const Kartex::T_POINT2D origin{0.5 * double(width), 0.5 * h};
  const Kartex::T_POINT2D world{t[0] + L[0] * origin.x + L[1] * origin.y,
                                t[1] + L[2] * origin.x + L[3] * origin.y};
  if (!std::isfinite(world.x) || !std::isfinite(world.y) || !std::isfinite(scaleY) || scaleY == 0)
    return Refuse(fault, TfwFault::kBadNumber);
  Pixara::GfxRotoTransStreamableCoeffs out = Pixara::IdentityRotoTransCoeffs();
  out.DrawingOrigin = origin;
  out.SpaceOrigin = world;
  out.Rotation = rotation;
  out.ScaleX = n1;
  out.ScaleY = scaleY;
  // The form a fit of rotation and two scales gives: the image is placed by
  // known coordinates, as by control points.
  out.Kind = Pixara::kRtKindTwoScales;
  *coeffs = out;
  return kTfwOk;
}

}  // namespace Imarex

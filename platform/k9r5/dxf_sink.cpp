/*
 * Formats DXF groups as text in a buffer, writes them to a file descriptor and slips in groups the
 * caller did not send. Group 0 begins an entity and sets flags for what it still lacks: a line
 * type after its layer, heights after its layer or subclass marker, an elevation in place of its
 * first group 30. The line type's flag is decided at group 0, so the type must be set before it.
 * After the first error nothing more is written, and Finish returns that error.
 */
#include "platform/k9r5/dxf_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace K9R5 {

namespace {

constexpr std::size_t kDrainAt = 1 << 20;

// Entities with a thickness, and the subclass marker it follows from DXF
// 2000 on (R12 has no subclasses: there it follows the layer).
struct TThickEntity {
  std::string_view type, subclass;
};
constexpr TThickEntity kThickEntities[] = {
    {"POINT", "AcDbPoint"},         {"LINE", "AcDbLine"},          {"CIRCLE", "AcDbCircle"},
    {"ARC", "AcDbCircle"},          {"TEXT", "AcDbText"},          {"LWPOLYLINE", "AcDbPolyline"},
    {"POLYLINE", "AcDb2dPolyline"}, {"POLYLINE", "AcDb3dPolyline"}};

bool IsThick(std::string_view type) {
  for (const TThickEntity& e : kThickEntities)
    if (e.type == type) return true;
  return false;
}

// Whether the subclass marker is the one a thickness follows.
bool IsThickSubclass(std::string_view type, std::string_view subclass) {
  for (const TThickEntity& e : kThickEntities)
    if (e.type == type && e.subclass == subclass) return true;
  return false;
}

// Entities whose first Z is their elevation: the header point of a
// polyline, the elevation point of a hatch.
bool ZIsElevation(std::string_view type) {
  return type == "POLYLINE" || type == "HATCH";
}

}  // namespace

// The base opens a stream of its own, which is never written: /dev/null.
TDxfSink::TDxfSink(int fd, DL_Codes::version version) : DL_WriterA("/dev/null", version), fd_(fd) {
  buffer_.reserve(kDrainAt + 4096);
}

TDxfSink::~TDxfSink() {
  if (fd_ >= 0) ::close(fd_);
}

void TDxfSink::GroupCode(int gc) const {
  char text[16];
  char* end = std::to_chars(text, text + sizeof text, gc).ptr;
  const std::size_t n = end - text;
  // Codes are right-aligned to three places: 5 goes out as two spaces and a 5, 100 as it is.
  if (n < 3) buffer_.append(3 - n, ' ');
  buffer_.append(text, n);
  buffer_ += '\n';
}

void TDxfSink::Drain() const {
  const char* p = buffer_.data();
  std::size_t left = buffer_.size();
  while (left && !error_) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      // A call broken off by a signal is tried again; a short write goes on from where it stopped.
      if (errno == EINTR) continue;
      error_ = errno;
    } else if (n == 0) {
      error_ = EIO;
    } else {
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  // Cleared after an error too, so the buffer does not keep growing while later groups are
  // dropped.
  buffer_.clear();
}

void TDxfSink::dxfReal(int gc, double value) const {
  // Replaces the first Z alone. A polyline's vertices keep theirs, since their group 0 leaves the
  // flag set.
  if (gc == 30 && !elevationDone_) {
    elevationDone_ = true;
    value = elevation_;
  }
  GroupCode(gc);
  // Infinity and NaN would print as words, which a DXF reader cannot take as a number.
  if (!std::isfinite(value)) value = 0.0;
  // Shortest text that reads back to the same value, never in exponent form.
  char text[512];
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  std::string_view s(text, r.ec == std::errc{} ? r.ptr - text : 0);
  buffer_.append(s);
  // Whole values print without a point, so 5 is made 5.0.
  if (s.find('.') == std::string_view::npos) buffer_ += ".0";
  buffer_ += '\n';
  if (buffer_.size() >= kDrainAt) Drain();
}

void TDxfSink::dxfInt(int gc, int value) const {
  GroupCode(gc);
  char text[16];
  char* end = std::to_chars(text, text + sizeof text, value).ptr;
  buffer_.append(text, end);
  buffer_ += '\n';
  if (buffer_.size() >= kDrainAt) Drain();
}

void TDxfSink::dxfHex(int gc, int value) const {
  GroupCode(gc);
  char text[16];
  char* end = std::to_chars(text, text + sizeof text, static_cast<unsigned>(value), 16).ptr;
  for (char* c = text; c != end; ++c)
    if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
  buffer_.append(text, end);
  buffer_ += '\n';
  if (buffer_.size() >= kDrainAt) Drain();
}

void TDxfSink::Value(int gc, std::string_view value) const {
  GroupCode(gc);
  buffer_.append(value);
  buffer_ += '\n';
  if (gc == 0) {
    entityBegun_ = !lineType_.empty() && value != "VERTEX" && value != "SEQEND";
    BeginEntity(value);
  } else if (gc == 8 && entityBegun_) {
    // Cleared before the nested call, so the line type goes out once, after the entity's first
    // layer group.
    entityBegun_ = false;
    Value(6, lineType_);
  }
  // From DXF 2000 on, a LINE waits for its AcDbLine marker; in R12 its group 8 is enough, and a
  // line type has then already gone out ahead of the heights.
  if (!heightsDone_ &&
      (version >= DL_VERSION_2000 ? gc == 100 && IsThickSubclass(entity_, value) : gc == 8))
    WriteHeights();
  if (buffer_.size() >= kDrainAt) Drain();
}

void TDxfSink::BeginEntity(std::string_view type) const {
  entity_ = type;
  const bool part = type == "VERTEX" || type == "SEQEND";
  heightsDone_ = part || !IsThick(type);
  elevationDone_ = part || !ZIsElevation(type);
}

void TDxfSink::WriteHeights() const {
  heightsDone_ = true;
  if (entity_ == "LWPOLYLINE" && elevation_ != 0.0) dxfReal(38, elevation_);
  if (thickness_ != 0.0) dxfReal(39, thickness_);
}

void TDxfSink::dxfString(int gc, const char* value) const {
  Value(gc, value ? std::string_view(value) : std::string_view());
}

void TDxfSink::dxfString(int gc, const std::string& value) const {
  Value(gc, value);
}

int TDxfSink::Finish() {
  if (fd_ < 0) return error_ ? error_ : EBADF;
  Drain();
  // EINVAL comes from descriptors that cannot be synced, such as pipes, and does not count as a
  // failure.
  if (!error_ && ::fsync(fd_) != 0 && errno != EINVAL) error_ = errno;
  if (::close(fd_) != 0 && !error_) error_ = errno;
  // Keeps the destructor from closing the number a second time. A further Finish returns the kept
  // error, or EBADF if there was none.
  fd_ = -1;
  return error_;
}

}  // namespace K9R5

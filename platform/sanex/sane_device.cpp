/*
 * Wraps the SANE C library: sessions share one sane_init and sane_exit by a count under a mutex,
 * and a device opens a handle, sets options by name and scans into a raster image. A session has
 * to be alive before a device is used and until it is closed. Scopes that call SANE hold a guard
 * that puts the process's stop signal actions back when they end. A scan gathers all its bytes
 * first and creates the image only afterwards, so a cancelled or broken scan leaves the image
 * untouched.
 */
#include "platform/sanex/sane_device.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

#include "platform/imarex/raster_image.h"
#include "platform/sanex/reader_threads.h"

namespace Sanex {

namespace {

// sane_init and sane_exit pair up across every session of the process.
std::mutex& SessionMutex() {
  // Made on first use, so a session built during static initialisation finds it ready.
  static std::mutex m;
  return m;
}
int& SessionCount() {
  // Read and changed only with SessionMutex held.
  static int n = 0;
  return n;
}

// A read larger than any line keeps the calls few.
constexpr SANE_Int kReadChunk = 1 << 16;
// Lines of a scan that does not say how many; beyond this it is refused.
constexpr std::size_t kMaxScanBytes = std::size_t(2) << 30;

std::string Text(const char* s) {
  return s ? std::string(s) : std::string();
}

// Back-ends set the actions of the signals that stop a program as they
// please (the test back-end's reader puts SIGTERM back to its default).
// What the process had when SANE started is put back after every call.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Entry i belongs to kStopSignals[i]. Filled when a session starts while none is open.
struct sigaction g_stopActions[std::size(kStopSignals)];

// Under the session mutex, before sane_init.
void SaveStopActions() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    ::sigaction(kStopSignals[i], nullptr, &g_stopActions[i]);
}

// SaveStopActions must have run before. A handler the program installs while a session is open is
// undone here as well, so handlers belong before the first session.
void RestoreStopActions() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    struct sigaction now {};
    if (::sigaction(kStopSignals[i], nullptr, &now) == 0 &&
        (now.sa_handler != g_stopActions[i].sa_handler ||
         now.sa_flags != g_stopActions[i].sa_flags))
      ::sigaction(kStopSignals[i], &g_stopActions[i], nullptr);
  }
}

// Puts them back when a scope of SANE calls ends.
struct TStopActionsKept {
  TStopActionsKept() = default;
  TStopActionsKept(const TStopActionsKept&) = delete;
  TStopActionsKept& operator=(const TStopActionsKept&) = delete;
  // Also covers early returns. The guard needs a name and must stand before the SANE calls: an
  // unnamed one would end with its own statement.
  ~TStopActionsKept() { RestoreStopActions(); }
};

}  // namespace

TSaneSession::TSaneSession() {
  std::lock_guard lock(SessionMutex());
  if (SessionCount() == 0) {
    // Both steps must come before sane_init, which may already start back-end code. The guard
    // follows the save, so it has something to restore.
    PrepareReaderThreads();
    SaveStopActions();
    const TStopActionsKept kept;
    SANE_Int version = 0;
    ok_ = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    // A failed start is not counted, so the next session tries sane_init again.
    if (ok_) ++SessionCount();
  } else {
    ok_ = true;
    ++SessionCount();
  }
}

TSaneSession::~TSaneSession() {
  // A session that never started holds no count to give back.
  if (!ok_) return;
  std::lock_guard lock(SessionMutex());
  if (--SessionCount() == 0) {
    const TStopActionsKept kept;
    sane_exit();
  }
}

// The list and its strings belong to SANE and may go with the next such call, so they are copied.
// SANE_FALSE asks for devices on the network too, and a null pointer ends the list.
std::vector<TDeviceInfo> TSaneSession::Devices() const {
  std::vector<TDeviceInfo> out;
  if (!ok_) return out;
  const TStopActionsKept kept;
  const SANE_Device** list = nullptr;
  if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return out;
  for (const SANE_Device** d = list; *d; ++d)
    out.push_back({Text((*d)->name), Text((*d)->vendor), Text((*d)->model), Text((*d)->type)});
  return out;
}

bool SaneAvailable() {
  // Tried once and remembered: a scanner library that becomes usable later is not noticed. The
  // temporary session closes again at once.
  static const bool available = TSaneSession().Ok();
  return available;
}

struct TSaneDevice::TImpl {
  SANE_Handle handle = nullptr;

  // The option of that name, or -1.
  SANE_Int Find(const char* name) const {
    // Option 0 holds the number of options, itself included, so the search starts at 1. The search
    // is made anew for each setting, since setting one option may switch others on or off.
    SANE_Int count = 0;
    if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
      return -1;
    for (SANE_Int i = 1; i < count; ++i) {
      const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
      if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap) &&
          SANE_OPTION_IS_SETTABLE(d->cap))
        return i;
    }
    return -1;
  }
};

TSaneDevice::TSaneDevice() : impl_(std::make_unique<TImpl>()) {}

TSaneDevice::~TSaneDevice() {
  const TStopActionsKept kept;
  if (impl_->handle) sane_close(impl_->handle);
}

bool TSaneDevice::Open(const std::string& name) {
  const TStopActionsKept kept;
  // The old handle is closed first, so a failed open leaves the former device closed too.
  if (impl_->handle) sane_close(impl_->handle);
  impl_->handle = nullptr;
  return sane_open(name.c_str(), &impl_->handle) == SANE_STATUS_GOOD && impl_->handle;
}

bool TSaneDevice::IsOpen() const {
  return impl_->handle != nullptr;
}

bool TSaneDevice::SetResolution(int dpi) {
  if (!impl_->handle) return false;
  const TStopActionsKept kept;
  const SANE_Int i = impl_->Find(SANE_NAME_SCAN_RESOLUTION);
  if (i < 0) return false;
  const SANE_Option_Descriptor* d = sane_get_option_descriptor(impl_->handle, i);
  // A fixed-point option counts in 1/65536: 300 dpi is passed as 19660800. The back-end may round
  // the value and still answer good, so true does not promise the exact resolution.
  SANE_Word value = d->type == SANE_TYPE_FIXED ? SANE_FIX(double(dpi)) : SANE_Word(dpi);
  return sane_control_option(impl_->handle, i, SANE_ACTION_SET_VALUE, &value, nullptr) ==
         SANE_STATUS_GOOD;
}

bool TSaneDevice::SetMode(const std::string& mode) {
  return SetStringOption(SANE_NAME_SCAN_MODE, mode);
}

bool TSaneDevice::SetStringOption(const std::string& name, const std::string& value) {
  if (!impl_->handle) return false;
  const TStopActionsKept kept;
  const SANE_Int i = impl_->Find(name.c_str());
  if (i < 0) return false;
  const SANE_Option_Descriptor* d = sane_get_option_descriptor(impl_->handle, i);
  if (d->type != SANE_TYPE_STRING || d->size <= 0) return false;
  std::vector<char> buffer(std::size_t(d->size), '\0');
  // SANE's size includes the closing zero, so at most size - 1 bytes are copied: with size 6,
  // "Lineart" is cut to "Linea".
  std::copy_n(value.begin(), std::min(value.size(), buffer.size() - 1), buffer.begin());
  return sane_control_option(impl_->handle, i, SANE_ACTION_SET_VALUE, buffer.data(), nullptr) ==
         SANE_STATUS_GOOD;
}

int TSaneDevice::Scan(Imarex::IRasterImage* image, const std::atomic<bool>& cancel,
                      const std::function<void(int)>& progress, std::string* error) {
  SANE_Handle h = impl_->handle;
  if (!h || !image) return kScanFailed;
  const TStopActionsKept kept;
  auto fail = [&](SANE_Status status) {
    // SANE wants sane_cancel after a started scan however it ended, before the device can be used
    // again. A cancelled scan leaves error unset.
    sane_cancel(h);
    if (status == SANE_STATUS_CANCELLED) return kScanCancelled;
    if (error) *error = Text(sane_strstatus(status));
    return kScanFailed;
  };
  if (cancel.load()) return kScanCancelled;
  SANE_Status status = sane_start(h);
  if (status != SANE_STATUS_GOOD) return fail(status);
  SANE_Parameters p{};
  // Asked after sane_start, because before it the values are only estimates.
  status = sane_get_parameters(h, &p);
  if (status != SANE_STATUS_GOOD) return fail(status);
  const bool colour = p.format == SANE_FRAME_RGB;
  // Takes grey or interleaved RGB in a single frame; scanners that send each colour as its own
  // frame are refused. A positive bytes_per_line is also needed for the divisions below.
  if ((!colour && p.format != SANE_FRAME_GRAY) || !p.last_frame || (colour && p.depth == 1) ||
      (p.depth != 1 && p.depth != 8 && p.depth != 16) || p.bytes_per_line <= 0 ||
      p.pixels_per_line <= 0) {
    if (error) *error = "unsupported image format";
    sane_cancel(h);
    return kScanFailed;
  }
  const std::size_t lineBytes = std::size_t(p.bytes_per_line);
  std::vector<std::uint8_t> data;
  // lines is -1 when the length is not known beforehand; data then grows as it comes and no
  // percentages are reported.
  if (p.lines > 0) data.reserve(lineBytes * std::size_t(p.lines));
  std::vector<std::uint8_t> chunk(kReadChunk);
  int shown = -1;
  for (;;) {
    // Looked at between reads, so a cancel waits until the current sane_read returns.
    if (cancel.load()) return fail(SANE_STATUS_CANCELLED);
    SANE_Int got = 0;
    status = sane_read(h, chunk.data(), kReadChunk, &got);
    // A reader started by sane_start may have changed them since.
    RestoreStopActions();
    if (status == SANE_STATUS_EOF) break;
    if (status != SANE_STATUS_GOOD) return fail(status);
    data.insert(data.end(), chunk.begin(), chunk.begin() + got);
    if (data.size() > kMaxScanBytes) {
      if (error) *error = "scan too large";
      sane_cancel(h);
      return kScanFailed;
    }
    if (progress && p.lines > 0) {
      // With 200 lines of 1000 bytes, a first chunk of 65536 bytes gives 32. The cap is for
      // devices that send more than they announced.
      const int percent =
          int(std::min<std::size_t>(100, data.size() * 100 / (lineBytes * std::size_t(p.lines))));
      if (percent != shown) progress(shown = percent);
    }
  }
  sane_cancel(h);
  // The height comes from the bytes received, not from p.lines, and an unfinished last line is
  // dropped: 2500 bytes at 1000 a line make 2 lines.
  const std::size_t lines = data.size() / lineBytes;
  if (lines == 0) {
    if (error) *error = "no image data";
    return kScanFailed;
  }
  const std::uint32_t width = std::uint32_t(p.pixels_per_line);
  if (image->Create(width, std::uint32_t(lines), colour ? 24 : 8, nullptr) != 0) {
    if (error) *error = "not enough memory";
    return kScanFailed;
  }
  const int channels = colour ? 3 : 1;
  for (std::size_t y = 0; y < lines; ++y) {
    const std::uint8_t* src = data.data() + y * lineBytes;
    std::span<std::uint8_t> row = image->Row(std::uint32_t(y));
    // Counts samples, three to a pixel in colour. The row's own size is a second bound, so a
    // shorter row is not overrun.
    for (std::uint32_t x = 0; x < width * std::uint32_t(channels) && x < row.size(); ++x) {
      if (p.depth == 8) {
        row[x] = src[x];
      } else if (p.depth == 16) {
        // Native byte order: the high byte carries the level.
        std::uint16_t v;
        std::memcpy(&v, src + 2 * x, 2);
        row[x] = std::uint8_t(v >> 8);
      } else {
        // Line art: a set bit is black.
        const bool black = (src[x / 8] >> (7 - x % 8)) & 1;
        row[x] = black ? 0 : 255;
      }
    }
  }
  // May repeat a 100 already reported while reading; it also serves scans of unknown length.
  if (progress) progress(100);
  return kScanDone;
}

}  // namespace Sanex

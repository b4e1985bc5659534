#pragma once
// Scanners through SANE: the devices there are, one device opened with its
// resolution and mode set, and a scan read into a raster image. Plain C++
// without windows; the program shows its own dialogs around it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Imarex {
class IRasterImage;
}

namespace Sanex {

struct TDeviceInfo {
  std::string name;  // what Open takes
  std::string vendor, model, type;
};

// Answers of the scan.
inline constexpr int kScanDone = 0;
inline constexpr int kScanCancelled = 1;
inline constexpr int kScanFailed = 2;

// SANE for the life of the object; several may live at once.
class TSaneSession {
 public:
  TSaneSession();
  ~TSaneSession();
  TSaneSession(const TSaneSession&) = delete;
  TSaneSession& operator=(const TSaneSession&) = delete;

  bool Ok() const { return ok_; }
  // Asks every back-end: may take a while with network scanners.
  std::vector<TDeviceInfo> Devices() const;

 private:
  bool ok_ = false;
};

// Whether SANE starts at all on this machine.
bool SaneAvailable();

class TSaneDevice {
 public:
  TSaneDevice();
  ~TSaneDevice();
  TSaneDevice(const TSaneDevice&) = delete;
  TSaneDevice& operator=(const TSaneDevice&) = delete;

  // A session must be alive. False when the device cannot be opened.
  bool Open(const std::string& name);
  bool IsOpen() const;
  // Each answers whether the device took the value; a device without the
  // option keeps its own.
  bool SetResolution(int dpi);
  bool SetMode(const std::string& mode);  // "Color", "Gray", "Lineart"
  bool SetStringOption(const std::string& name, const std::string& value);

  // Scans one image into `image` (24-bit colour or 8-bit grey). `progress`
  // gets the percentage of lines read when the line count is known; a
  // raised `cancel` stops the scan at the next read. The image is changed
  // only when the whole scan arrived. `error` receives SANE's text of a
  // failure.
  int Scan(Imarex::IRasterImage* image, const std::atomic<bool>& cancel,
           const std::function<void(int percent)>& progress, std::string* error);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace Sanex

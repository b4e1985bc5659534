#pragma once
// The program's clipboard manager: copy and paste of the image windows'
// objects (the private object block) and of a rectified image's raster
// selection (the private raster block beside a picture that other programs
// can paste). The picture is made from a copy of the raster only when a
// program asks for it.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "platform/fondix/std_interface.h"
#include "platform/fondix/std_ref.h"

namespace Imarex {
class IRasterImage;
}

namespace velumo {

class TSourceImageForm;
class TRectifiedImageForm;

inline const QString kClipNativeMime = QStringLiteral("application/x-quenz-velumo-native");
inline const QString kClipRasterMime = QStringLiteral("application/x-quenz-velumo-raster-contour");
// Beside the object block: the boundaries its hatches follow.
inline const QString kClipHatchLinksMime =
    QStringLiteral("application/x-quenz-velumo-hatch-boundaries");
// Beside the object block: how precisely the points of its plumb lines and
// distortion markers were placed, in their order, two a line and three a
// marker, doubles little-endian.
inline const QString kClipPrecisionsMime =
    QStringLiteral("application/x-quenz-velumo-point-precisions");

// Where the blocks go: the system clipboard in the program, a fake in tests.
class IClipboardBackend {
 public:
  virtual ~IClipboardBackend() = default;
  // Replaces the whole content. `raster`, when given, is offered as a
  // picture and converted only when read.
  virtual void SetData(const std::map<QString, QByteArray>& blocks,
                       Fondix::StdRef<Imarex::IRasterImage> raster) = 0;
  virtual bool HasFormat(const QString& mime) const = 0;
  virtual QByteArray Data(const QString& mime) const = 0;
  virtual bool HasImage() const = 0;
  virtual QImage Image() const = 0;
};

// The QClipboard of the running application.
std::unique_ptr<IClipboardBackend> MakeSystemClipboardBackend();

// The picture of a raster as other programs get it.
QImage RasterToQImage(Imarex::IRasterImage* raster);
// A 24-bit raster of a picture; null for an empty picture or without memory.
Fondix::StdRef<Imarex::IRasterImage> QImageToRaster(const QImage& image);

class IVelumoClipboard : public virtual Fondix::IStdInterfaceImp {
 public:
  explicit IVelumoClipboard(std::unique_ptr<IClipboardBackend> backend);

  // 1 with objects on the clipboard, else 2 with a picture, else 0.
  int CanPaste() const;
  // The selection of the window onto the clipboard; whatever was there is
  // replaced. Objects whose project record cannot be found are left out.
  // A long copy of a rectified window's objects offers Cancel: false when
  // the user took it, and the clipboard keeps what it held.
  void Copy(TSourceImageForm& form);
  bool Copy(TRectifiedImageForm& form);
  // The clipboard's objects as new objects of the window, one undo step and
  // the new selection; a damaged block is refused with a message and adds
  // nothing. A rectified window without objects on the clipboard takes a
  // picture into its raster paste tool.
  void Paste(TSourceImageForm& form);
  void Paste(TRectifiedImageForm& form);

  IClipboardBackend& Backend() { return *backend_; }

 protected:
  ~IVelumoClipboard() override = default;

 private:
  std::unique_ptr<IClipboardBackend> backend_;
};

// The program's one manager, made on first use over the system clipboard.
IVelumoClipboard* ClipboardMgr();
// Tests: replaces the manager's backend (null puts the system one back).
void SetClipboardBackendForTesting(std::unique_ptr<IClipboardBackend> backend);

// The message of a refused paste.
void ReportRefusedPaste();

}  // namespace velumo

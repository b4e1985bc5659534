/*
 * Puts the program's data blocks and an optional raster on the system clipboard, and reads blocks
 * and pictures back through a replaceable backend. A copy hands SetData the blocks and the raster,
 * and the mime object built there answers later readers by itself. Two converters carry pixels
 * between rasters and QImage. One static pointer holds the manager, shared by ClipboardMgr and the
 * function that swaps its backend.
 */
#include "velumo/imagewin/velumo_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstring>
#include <new>

#include "platform/imarex/raster_geometry.h"
#include "platform/imarex/raster_image_imp.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/imagewin/raster_presenter.h"

namespace velumo {
namespace {

// QMimeData's own hasImage and imageData ask for this format name, so answering to it is enough to
// offer a picture.
const QString kQtImageMime = QStringLiteral("application/x-qt-image");

// The clipboard's content for one copy: the private blocks as they are,
// the picture made from the kept raster when someone reads it.
class TVelumoMimeData final : public QMimeData {
 public:
  explicit TVelumoMimeData(Fondix::StdRef<Imarex::IRasterImage> raster)
      : raster_(std::move(raster)) {}

  bool hasFormat(const QString& mime) const override {
    return (raster_ && mime == kQtImageMime) || QMimeData::hasFormat(mime);
  }
  QStringList formats() const override {
    QStringList all = QMimeData::formats();
    if (raster_ && !all.contains(kQtImageMime)) all.prepend(kQtImageMime);
    return all;
  }

 protected:
  // The first read converts the raster and keeps the result in picture_ for later reads. A failed
  // conversion leaves picture_ null, so the next read tries again.
  QVariant retrieveData(const QString& mime, QMetaType type) const override {
    if (raster_ && mime == kQtImageMime) {
      if (picture_.isNull()) picture_ = RasterToQImage(raster_.get());
      return picture_;
    }
    return QMimeData::retrieveData(mime, type);
  }

 private:
  Fondix::StdRef<Imarex::IRasterImage> raster_;
  mutable QImage picture_;
};

class TSystemClipboard final : public IClipboardBackend {
 public:
  TSystemClipboard() {
    // A copy in any program may turn Paste on or off.
    if (QClipboard* board = QGuiApplication::clipboard())
      watch_ = QObject::connect(board, &QClipboard::dataChanged, [] {
        if (ProgramMainForm) ProgramMainForm->InvalidateCommands(false);
      });
  }
  // The connection has no receiver object that would end it, so it is cut here; without a
  // clipboard watch_ is empty and this does nothing.
  ~TSystemClipboard() override { QObject::disconnect(watch_); }
  void SetData(const std::map<QString, QByteArray>& blocks,
               Fondix::StdRef<Imarex::IRasterImage> raster) override {
    QClipboard* board = QGuiApplication::clipboard();
    if (!board) return;
    // Made only once the clipboard is known to exist, because setMimeData takes ownership and an
    // earlier return would leak it.
    auto* data = new TVelumoMimeData(std::move(raster));
    for (const auto& [mime, bytes] : blocks) data->setData(mime, bytes);
    board->setMimeData(data);
  }
  bool HasFormat(const QString& mime) const override {
    const QMimeData* data = Current();
    return data && data->hasFormat(mime);
  }
  QByteArray Data(const QString& mime) const override {
    const QMimeData* data = Current();
    return data ? data->data(mime) : QByteArray();
  }
  bool HasImage() const override {
    const QMimeData* data = Current();
    return data && data->hasImage();
  }
  QImage Image() const override {
    const QMimeData* data = Current();
    return data ? qvariant_cast<QImage>(data->imageData()) : QImage();
  }

 private:
  // The clipboard owns the returned data and drops it when its content changes, so callers fetch
  // it anew and do not keep it.
  static const QMimeData* Current() {
    QClipboard* board = QGuiApplication::clipboard();
    return board ? board->mimeData() : nullptr;
  }
  QMetaObject::Connection watch_;
};

IVelumoClipboard*& Manager() {
  static IVelumoClipboard* manager = nullptr;
  return manager;
}

}  // namespace

std::unique_ptr<IClipboardBackend> MakeSystemClipboardBackend() {
  return std::make_unique<TSystemClipboard>();
}

QImage RasterToQImage(Imarex::IRasterImage* raster) {
  std::uint32_t w = 0, h = 0;
  if (!raster || raster->GetSize(&w, &h) != 0 || w == 0 || h == 0) return {};
  QImage out;
  if (!ConvertRasterRect(*raster, QRect(0, 0, int(w), int(h)), out)) return {};
  return out;
}

Fondix::StdRef<Imarex::IRasterImage> QImageToRaster(const QImage& image) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return {};
  auto raster =
      Fondix::StdRef<Imarex::IRasterImage>::Adopt(new (std::nothrow) Imarex::IRfRasterImageImp());
  if (!raster || raster->Create(std::uint32_t(rgb.width()), std::uint32_t(rgb.height()), 24) != 0)
    return {};
  const std::size_t rowBytes = std::size_t(rgb.width()) * 3;
  // Copied row by row because QImage pads its lines to four bytes: a picture 5 pixels wide uses 15
  // bytes of a 16-byte line.
  for (int y = 0; y < rgb.height(); ++y)
    std::memcpy(raster->Row(std::uint32_t(y)).data(), rgb.constScanLine(y), rowBytes);
  return raster;
}

IVelumoClipboard::IVelumoClipboard(std::unique_ptr<IClipboardBackend> backend)
    : backend_(backend ? std::move(backend) : MakeSystemClipboardBackend()) {}

// Objects win when both are there. A raster selection is not asked for by its private block; it
// counts as 2 through the picture beside it.
int IVelumoClipboard::CanPaste() const {
  if (backend_->HasFormat(kClipNativeMime)) return 1;
  return backend_->HasImage() ? 2 : 0;
}

IVelumoClipboard* ClipboardMgr() {
  IVelumoClipboard*& manager = Manager();
  // Lives as long as the program; the system clipboard keeps its last copy.
  if (!manager) manager = new IVelumoClipboard(MakeSystemClipboardBackend());
  return manager;
}

void SetClipboardBackendForTesting(std::unique_ptr<IClipboardBackend> backend) {
  IVelumoClipboard*& manager = Manager();
  // Drops the manager's own reference, so a pointer taken earlier from ClipboardMgr must not be
  // used after this call.
  if (manager) manager->Release();
  manager = new IVelumoClipboard(std::move(backend));
}

void ReportRefusedPaste() {
  TMsgBox::Show(GetMsg(msg::m6503), TMsgIcon::kWarning);
}

}  // namespace velumo

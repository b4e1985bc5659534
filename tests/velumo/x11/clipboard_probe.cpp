// A second program on the same X server as the test's:
//   offer-image W H RRGGBB   puts a picture on the clipboard the way any Qt
//                            program does, and keeps it there;
//   offer-velumo W H RRGGBB  copies the way Velumo does: an object block and
//                            a raster selection whose picture is made only
//                            when asked for;
//   read                     prints what the clipboard holds, as Velumo's
//                            paste sees it.
// An offering probe writes "ready" on its standard output once it owns the
// clipboard and ends after 30 s at the latest.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/imarex/raster_image_imp.h"
#include "velumo/foundation/clipboard_codec.h"
#include "velumo/imagewin/velumo_clipboard.h"

namespace {

using namespace velumo;

int Offer(QApplication& app, const char* kind, int w, int h, unsigned rgb) {
  QImage picture(w, h, QImage::Format_RGB32);
  picture.fill(QColor::fromRgb(QRgb(rgb)));
  if (std::strcmp(kind, "offer-image") == 0) {
    QApplication::clipboard()->setImage(picture);
  } else {
    Fondix::StdRef<Imarex::IRasterImage> raster = QImageToRaster(picture);
    TClipRasterSelection sel;
    sel.box[2] = w - 1, sel.box[3] = h - 1;
    const auto block = EncodeClipRaster(sel);
    TClipNativeWriter objects;
    const auto native = objects.Finish();
    auto backend = MakeSystemClipboardBackend();
    backend->SetData({{kClipRasterMime, QByteArray(reinterpret_cast<const char*>(block.data()),
                                                   qsizetype(block.size()))},
                      {kClipNativeMime, QByteArray(reinterpret_cast<const char*>(native.data()),
                                                   qsizetype(native.size()))}},
                     raster);
  }
  app.processEvents();
  std::printf("ready\n");
  std::fflush(stdout);
  QTimer::singleShot(30000, &app, &QApplication::quit);
  return app.exec();
}

int Read(QApplication& app) {
  auto backend = MakeSystemClipboardBackend();
  // The owner answers through the event loop; give it a few seconds.
  QElapsedTimer waited;
  waited.start();
  while (!backend->HasImage() && !backend->HasFormat(kClipNativeMime) && waited.elapsed() < 5000) {
    app.processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
  IVelumoClipboard* manager = ClipboardMgr();
  std::printf("canpaste %d\n", manager->CanPaste());
  const QImage image = backend->Image();
  Fondix::StdRef<Imarex::IRasterImage> raster = QImageToRaster(image);
  std::uint32_t w = 0, h = 0;
  std::uint8_t s[3] = {};
  if (raster && raster->GetSize(&w, &h) == 0 && w && h) raster->GetPixelSample(w / 2, h / 2, s);
  std::printf("image %u %u %02x%02x%02x\n", w, h, s[0], s[1], s[2]);
  if (backend->HasFormat(kClipRasterMime)) {
    const QByteArray b = backend->Data(kClipRasterMime);
    TClipRasterSelection sel;
    const bool ok = DecodeClipRaster(
        {reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size())}, sel);
    std::printf("raster %d %g %g\n", ok ? 1 : 0, sel.box[2], sel.box[3]);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc == 2 && std::strcmp(argv[1], "read") == 0) return Read(app);
  if (argc == 5 &&
      (std::strcmp(argv[1], "offer-image") == 0 || std::strcmp(argv[1], "offer-velumo") == 0))
    return Offer(app, argv[1], std::atoi(argv[2]), std::atoi(argv[3]),
                 unsigned(std::stoul(argv[4], nullptr, 16)));
  std::fprintf(stderr, "usage: %s read | offer-image|offer-velumo W H RRGGBB\n", argv[0]);
  return 2;
}

/*
 * Keeps fonts and laid-out texts per thread, so that a redraw looks them up instead of building
 * them. Shared gives the thread's cache, Get a font in it, and Laid a text laid out in such a
 * font. Laid texts are keyed by the font's address, so the two maps are emptied together whenever
 * the fonts go. References handed out last only until their map is emptied.
 */
#include "velumo/imagewin/text_font_cache.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cstdlib>

namespace velumo {

TTextFontCache::TTextFontCache() {
  // Faces of drawings and of the program's own texts, with metric-compatible
  // or close installed families in order of preference. Once for all
  // threads, before any of them looks a face up.
  static const bool substituted = [] {
    QFont::insertSubstitutions("Arial", {"Liberation Sans", "Arimo", "DejaVu Sans"});
    QFont::insertSubstitutions("Tahoma", {"DejaVu Sans", "Liberation Sans"});
    QFont::insertSubstitutions("Courier New", {"Liberation Mono", "Cousine", "DejaVu Sans Mono"});
    QFont::insertSubstitutions("Small Fonts", {"DejaVu Sans", "Liberation Sans"});
    QFont::insertSubstitutions("Times New Roman", {"Liberation Serif", "Tinos", "DejaVu Serif"});
    return true;
  }();
  (void)substituted;
}

TTextFontCache& TTextFontCache::Shared() {
  thread_local TTextFontCache cache;
  // Fonts of an application that has ended went with its font database.
  thread_local const void* madeIn = nullptr;
  // A new or ended application object empties the cache before it is handed out again.
  if (const void* app = QCoreApplication::instance(); app != madeIn) {
    cache.Clear();
    madeIn = app;
  }
  return cache;
}

std::size_t TTextFontCache::THash::operator()(const TKey& k) const noexcept {
  return qHash(k.Face) ^ (std::size_t(k.Pixels) * 0x9E3779B97F4A7C15ull) ^ (k.Style << 28);
}

const TTextFontCache::TFont& TTextFontCache::Get(const QString& face, int pixels, bool bold,
                                                 bool italic, bool underline) {
  const int px = std::min(std::abs(pixels), kMaxPixelSize);
  // The style packs three bits: bold with underline is 1 | 4 = 5. Heights -12 and 12 share one
  // entry, and 9000 is stored as 8192.
  const TKey key{face, px, unsigned(bold) | unsigned(italic) << 1 | unsigned(underline) << 2};
  if (auto it = fonts_.find(key); it != fonts_.end()) return *it->second;
  // A full cache drops everything, including fonts the caller may still refer to; Epoch tells that
  // this happened.
  if (fonts_.size() >= kCapacity) Clear();
  QFont font(face);
  if (px > 0) font.setPixelSize(px);
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  QFontMetricsF metrics(font);
  const double ascent = metrics.ascent(), descent = metrics.descent(), height = metrics.height();
  auto entry = std::make_unique<TFont>(TFont{font, std::move(metrics), ascent, descent, height});
  return *fonts_.emplace(key, std::move(entry)).first->second;
}

std::size_t TTextFontCache::TLaidHash::operator()(const TLaidKey& k) const noexcept {
  // Both overloads must give equal hashes for equal keys, or the lookup by view would miss stored
  // texts.
  return (*this)(TLaidView{k.Font, k.Text, k.Degrees});
}

std::size_t TTextFontCache::TLaidHash::operator()(const TLaidView& k) const noexcept {
  return qHash(k.Text) ^ std::hash<const void*>()(k.Font) ^ std::hash<double>()(k.Degrees);
}

const TTextFontCache::TLaid& TTextFontCache::Laid(const TFont& font, QStringView view,
                                                  double degrees) {
  if (auto it = laid_.find(TLaidView{&font, view, degrees}); it != laid_.end()) return it->second;
  // Only the laid texts go here, so the epoch does not change although earlier TLaid references
  // end.
  if (laid_.size() >= kLaidCapacity) laid_.clear();
  const QString text = view.toString();
  TLaidKey key{&font, text, degrees};
  QStaticText laid(text);
  laid.setTextFormat(Qt::PlainText);
  laid.setPerformanceHint(QStaticText::AggressiveCaching);
  // Qt turns clockwise for positive angles on a y-down device, hence the minus sign.
  laid.prepare(QTransform().rotate(-degrees), font.Font);
  TLaid entry{std::move(laid), font.Metrics.horizontalAdvance(text)};
  return laid_.emplace(std::move(key), std::move(entry)).first->second;
}

}  // namespace velumo

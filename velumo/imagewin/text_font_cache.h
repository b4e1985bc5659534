#pragma once
// Fonts of drawn texts by face, pixel height and style, made once and
// kept with their metrics: a redraw of many texts makes no font per text.
// The faces the drawings name that a Linux desktop lacks are mapped to
// installed ones the first time a cache is made. Each thread has a cache
// of its own: a font is not shared between threads.
#include <QFont>
#include <QFontMetricsF>
#include <QStaticText>
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace velumo {

class TTextFontCache {
 public:
  struct TFont {
    QFont Font;
    QFontMetricsF Metrics;
    // Read once: each reading of the metrics looks the font engine up.
    double Ascent = 0, Descent = 0, Height = 0;
  };

  // The largest pixel height a text is drawn with; higher ones are cut.
  static constexpr int kMaxPixelSize = 8192;
  // Entries kept before the cache starts afresh.
  static constexpr std::size_t kCapacity = 512;

  struct TLaid {
    QStaticText Text;
    double Advance;  // along the base line
  };

  // The calling thread's cache.
  static TTextFontCache& Shared();

  // `face` at `pixels` (its absolute value, cut to the limit; 0 leaves the
  // font's own size).
  const TFont& Get(const QString& face, int pixels, bool bold, bool italic, bool underline);
  // The text laid out once in a font of this cache, for drawing it again
  // and again turned by `degrees` counter-clockwise on a y-down device
  // (laid out for that turn: drawn so, it is not laid out anew); its
  // position is the top left of the text, not the base line.
  const TLaid& Laid(const TFont& font, QStringView text, double degrees = 0);
  std::size_t Size() const { return fonts_.size(); }
  void Clear() {
    laid_.clear();
    fonts_.clear();
    ++epoch_;
  }
  // Changes whenever the fonts are dropped: an entry kept from before is gone.
  std::uint64_t Epoch() const { return epoch_; }

 private:
  TTextFontCache();
  struct TKey {
    QString Face;
    int Pixels;
    unsigned Style;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    std::size_t operator()(const TKey& k) const noexcept;
  };
  struct TLaidKey {
    const TFont* Font;
    QString Text;
    double Degrees;
    bool operator==(const TLaidKey&) const = default;
  };
  // The key without a string of its own, to look a text up as it is given.
  struct TLaidView {
    const TFont* Font;
    QStringView Text;
    double Degrees;
  };
  struct TLaidHash {
    using is_transparent = void;
    std::size_t operator()(const TLaidKey& k) const noexcept;
    std::size_t operator()(const TLaidView& k) const noexcept;
  };
  struct TLaidEqual {
    using is_transparent = void;
    static TLaidView View(const TLaidKey& k) { return {k.Font, k.Text, k.Degrees}; }
    static const TLaidView& View(const TLaidView& k) { return k; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
      const TLaidView& x = View(a);
      const TLaidView& y = View(b);
      return x.Font == y.Font && x.Degrees == y.Degrees && x.Text == y.Text;
    }
  };
  // Texts laid out before the cache starts afresh.
  static constexpr std::size_t kLaidCapacity = 1 << 15;
  std::unordered_map<TKey, std::unique_ptr<TFont>, THash> fonts_;
  std::unordered_map<TLaidKey, TLaid, TLaidHash, TLaidEqual> laid_;
  std::uint64_t epoch_ = 0;
};

}  // namespace velumo

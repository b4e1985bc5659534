#include "dravio/model/entity_data.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dravio/model/text_util.h"

namespace Dravio {

uint32_t CADLineStyleNumber(const CADLineStyle& style) {
  uint32_t number;
  std::memcpy(&number, style.Name, sizeof number);
  return number;
}

void CADLineStyleSetNumber(CADLineStyle& style, uint32_t number) {
  std::memset(&style, 0, sizeof style);
  std::memcpy(style.Name, &number, sizeof number);
}

void CADLineStyleSetName(CADLineStyle& style, std::u16string_view name) {
  style.Flags = CAD_LNSTYLE_NAMED;
  CopyToFixed(style.Name, name);
}

bool CADLineStyleEqual(const CADLineStyle& a, const CADLineStyle& b) {
  bool named = (a.Flags & CAD_LNSTYLE_NAMED) != 0;
  if (named != ((b.Flags & CAD_LNSTYLE_NAMED) != 0)) return false;
  if (!named) return CADLineStyleNumber(a) == CADLineStyleNumber(b);
  return EqualNoCase(FixedText(a.Name), FixedText(b.Name));
}

bool CADLineStyleIsNamed(const CADLineStyle& style, std::u16string_view name) {
  return (style.Flags & CAD_LNSTYLE_NAMED) && EqualNoCase(FixedText(style.Name), name);
}

namespace {

const CADLineStyle kNumberZero{};

std::size_t StyleHash(const CADLineStyle& style) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(&style), sizeof style));
}

bool SameBytes(const CADLineStyle& a, const CADLineStyle& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The shared copies, by the hash of their bytes; they live as long as the
// process, so that records copied bytewise keep valid pointers.
class CSharedLineStyles {
 public:
  const CADLineStyle* Find(const CADLineStyle& style) {
    const std::size_t hash = StyleHash(style);
    const std::lock_guard lock(mutex_);
    std::vector<std::unique_ptr<CADLineStyle>>& bucket = styles_[hash];
    for (const auto& s : bucket)
      if (SameBytes(*s, style)) return s.get();
    bucket.push_back(std::make_unique<CADLineStyle>(style));
    return bucket.back().get();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::size_t, std::vector<std::unique_ptr<CADLineStyle>>> styles_;
};

CSharedLineStyles& SharedLineStyles() {
  static auto* styles = new CSharedLineStyles;
  return *styles;
}

}  // namespace

const CADLineStyle& CADLineStyleRef::Get() const {
  return Shared ? *Shared : kNumberZero;
}

void CADLineStyleRef::Set(const CADLineStyle& style) {
  // Runs of records mostly share one style.
  thread_local const CADLineStyle* last = nullptr;
  if (last && SameBytes(*last, style)) {
    Shared = last;
    return;
  }
  last = SharedLineStyles().Find(style);
  Shared = last;
}

}  // namespace Dravio

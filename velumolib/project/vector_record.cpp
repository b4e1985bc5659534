/*
 * Builds and copies vector records and keeps their line style names in one place. Each distinct
 * name is held once in a process-wide table behind a mutex, so a record stores one pointer and
 * equal names mean equal pointers. A new record takes its kind data from its kind, while cloning
 * fills a record that already exists. Codes are reduced to a numeric key after case folding.
 */
#include "velumolib/project/vector_record.h"

#include <mutex>
#include <unordered_map>

#include "velumolib/project/vector_text.h"

namespace VelumoLib {

namespace {

// The shared names, by their text; they live as long as the process, so
// that records copied keep valid pointers.
class TSharedNames {
 public:
  const std::u16string* Find(std::u16string_view name) {
    const std::lock_guard lock(mutex_);
    if (const auto it = names_.find(name); it != names_.end()) return it->second.get();
    auto copy = std::make_unique<std::u16string>(name);
    const std::u16string* kept = copy.get();
    // The key is a view into the heap string that the entry itself owns, so moving the pointer or
    // rehashing leaves it valid; a view of the caller's name could dangle.
    names_.emplace(std::u16string_view(*kept), std::move(copy));
    return kept;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::u16string_view, std::unique_ptr<std::u16string>> names_;
};

TSharedNames& SharedNames() {
  // Never deleted, so name pointers still work in destructors that run at exit.
  static auto* names = new TSharedNames;
  return *names;
}

}  // namespace

TSharedName::TSharedName() {
  static const std::u16string* const continuous = SharedNames().Find(u"CONTINUOUS");
  shared_ = continuous;
}

void TSharedName::Set(std::u16string_view name) {
  // Runs of records mostly share one name.
  thread_local const std::u16string* last = nullptr;
  if (*shared_ == name) return;
  // Only a name that differs from both the current one and this thread's last one takes the lock.
  if (!last || *last != name) last = SharedNames().Find(name);
  shared_ = last;
}

VectorKindData InitialKindData(uint32_t kind) {
  switch (kind) {
    case VVK_SPLINE:
      return VectorSplineData{};
    case VVK_COMPLEXPLINE:
      return VectorComplexPlineData{};
    case VVK_HATCH:
      return VectorHatchData{};
    default:
      return std::monostate{};
  }
}

VLS_VELUMOVECTOR::VLS_VELUMOVECTOR(const VelumoVectorKind& kind)
    : Kind(kind), KindData(InitialKindData(kind.Kind)) {}

void CloneVectorData(const VLS_VELUMOVECTOR& src, VLS_VELUMOVECTOR& dst) {
  dst.Kind = src.Kind;
  dst.UniqueID = src.UniqueID;
  dst.AppRef = src.AppRef;
  dst.ParentUniqueID = src.ParentUniqueID;
  dst.LayerIndex = src.LayerIndex;
  dst.Code = src.Code;
  dst.CodeKey = src.CodeKey;
  dst.Color = src.Color;
  dst.LineWidth = src.LineWidth;
  dst.LineStyleName = src.LineStyleName;
  dst.LineStyleScaleFactor = src.LineStyleScaleFactor;
  dst.Flags = src.Flags;
  dst.Z = src.Z;
  dst.Elevation = src.Elevation;
  dst.Text = src.Text;
  // The record owns its font through a unique_ptr, so the copy needs one of its own.
  dst.Font = src.Font ? std::make_unique<FontSettings>(*src.Font) : nullptr;
  dst.Vertices = src.Vertices;
  dst.KindData = src.KindData;
  if (auto* hatch = std::get_if<VectorHatchData>(&dst.KindData)) hatch->Flags &= ~uint8_t{1};
}

uint32_t CalcVectorCodeKey(std::u16string_view code) {
  uint32_t h = 0;
  Lintra::ForEachFoldedUnit(code, [&h](char16_t c) {
    const uint32_t u = c;
    h = (h == 0 ? 1u : 0u) ^ (u | (u << 8));
  });
  return h;
}

uint32_t CalcVectorCodeKeyW(const char16_t* code) {
  return code ? CalcVectorCodeKey(std::u16string_view(code)) : 0;
}

}  // namespace VelumoLib

#include "velumo/foundation/hatch_setup.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/fondix/std_ref.h"
#include "platform/varix/ini_file.h"
#include "velumo/foundation/folders.h"

namespace velumo {

Trattex::IHatchRegistry* HatchRegistry = nullptr;

namespace {

std::u16string Number(std::int32_t n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Categories a damaged registry file may claim at most.
constexpr std::int32_t kMaxCategories = 1000;

}  // namespace

void LoadHatchRegistry(std::u16string_view extension) {
  FreeHatchRegistry();
  HatchRegistry = Trattex::AllocHatchRegistry();
  auto io = Fondix::StdRef<Trattex::IHatchPatternIO>::Adopt(Trattex::AllocHatchPatternIO());
  HatchRegistry->AttachPatternIO(io.get());

  std::u16string name = u"PatRegistry.ini";
  if (!extension.empty()) {
    // Only "." + a language code: the name stays a plain one in our folder.
    if (extension.front() != u'.' || !IsLanguageCode(extension.substr(1))) return;
    name = u"PatRegistry" + std::u16string(extension);
  }
  std::filesystem::path registry = ResolveDataFile(u"Support/Hatches/" + name);
  std::error_code ec;
  if (registry.empty() || !std::filesystem::is_regular_file(registry, ec)) return;
  const std::filesystem::path folder = registry.parent_path();
  Varix::TIniFile ini(registry);
  std::int32_t count = std::clamp(ini.ReadInteger(u"Categories", u"Count", 0), 0, kMaxCategories);
  for (std::int32_t n = 1; n <= count; ++n) {
    std::u16string category = ini.ReadString(u"Categories", Number(n), u"DEFAULT");
    std::u16string file = ini.ReadString(u"Files", Number(n), u"");
    // A pattern file is a plain name inside the hatch folder.
    if (!IsPlainName(file)) continue;
    Trattex::PatternArray patterns;
    if (io->ReadPatterns(folder / std::filesystem::path(file), 0, Trattex::kMaxPatternsPerFile,
                         patterns) != 0)
      continue;
    for (auto& record : patterns) {
      std::fill(std::begin(record->CategoryName), std::end(record->CategoryName), u'\0');
      category.copy(record->CategoryName, std::min<std::size_t>(category.size(), 63));
      record->CategoryNumber = n;
      HatchRegistry->RegisterPattern(io.get(), std::move(record), nullptr);
    }
  }
}

void FreeHatchRegistry() {
  if (!HatchRegistry) return;
  HatchRegistry->Shutdown();
  Fondix::StdClassFree(std::exchange(HatchRegistry, nullptr));
}

}  // namespace velumo

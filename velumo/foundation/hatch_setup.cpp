#include "velumo/foundation/hatch_setup.h"

#include <QString>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/fondix/std_ref.h"
#include "platform/varix/ini_file.h"
#include "velumo/foundation/folders.h"
#include "velumo/foundation/seams.h"

namespace velumo {

Trattex::IHatchRegistry* HatchRegistry = nullptr;

namespace {

std::u16string Number(std::int32_t n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Categories a damaged registry file may claim at most.
constexpr std::int32_t kMaxCategories = 1000;

// A pattern file's cache: the same name with ".bpa" in the program's cache
// folder. It stands for the file only while it carries the file's own
// modification time, so an edited or another file of that name is read
// again.
std::filesystem::path PatternCache(const std::filesystem::path& file) {
  return Folders().Cache / "Hatches" /
         std::filesystem::path(file.filename()).replace_extension(".bpa");
}

bool CacheIsCurrent(const std::filesystem::path& cache, const std::filesystem::path& file) {
  std::error_code ec, ec2;
  const auto cacheTime = std::filesystem::last_write_time(cache, ec);
  const auto fileTime = std::filesystem::last_write_time(file, ec2);
  return !ec && !ec2 && cacheTime == fileTime;
}

void WriteCache(Trattex::IHatchPatternIO& io, const std::filesystem::path& cache,
                const std::filesystem::path& file, const Trattex::PatternArray& patterns) {
  std::error_code ec;
  std::filesystem::create_directories(cache.parent_path(), ec);
  const std::size_t count =
      std::size_t(std::find(patterns.begin(), patterns.end(), nullptr) - patterns.begin());
  if (io.WritePatterns(cache, patterns, count) != 0) {
    TMsgBox::Show(
        QStringLiteral("Could not write %1!").arg(QString::fromStdU16String(cache.u16string())),
        TMsgIcon::kWarning);
    return;
  }
  std::filesystem::last_write_time(cache, std::filesystem::last_write_time(file, ec), ec);
}

// The patterns of one category's file, from its cache when that is
// current; a file read afresh leaves its cache behind. False when neither
// can be read.
bool ReadPatternsCached(Trattex::IHatchPatternIO& io, const std::filesystem::path& file,
                        Trattex::PatternArray& patterns) {
  const std::filesystem::path cache = PatternCache(file);
  if (CacheIsCurrent(cache, file) &&
      io.ReadPatterns(cache, 0, Trattex::kMaxPatternsPerFile, patterns) == 0)
    return true;
  if (io.ReadPatterns(file, 0, Trattex::kMaxPatternsPerFile, patterns) != 0) return false;
  WriteCache(io, cache, file, patterns);
  return true;
}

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
    if (!ReadPatternsCached(*io, folder / std::filesystem::path(file), patterns)) continue;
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

#include "platform/varix/ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <unicode/ustring.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/lintra/charset.h"
#include "platform/lintra/wide_text.h"

namespace Varix {

namespace fs = std::filesystem;

namespace {

// A settings file larger than this is not ours: it is neither read nor
// replaced.
constexpr std::uintmax_t kMaxIniFile = 4u << 20;

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::string ToAscii(std::u16string_view s) {
  std::string out;
  for (char16_t c : Trim(s)) {
    if (c > 0x7F) return {};
    out += char(c);
  }
  return out;
}

}  // namespace

struct TIniFile::Content {
  struct Section {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> values;
  };
  std::vector<Section> sections;
  bool readable = true;  // false: the file exists but could not be read
  fs::file_time_type stamp{};
  std::uintmax_t size = 0;
  bool exists = false;

  Section* FindSection(std::u16string_view name) {
    for (Section& s : sections)
      if (Lintra::CompareNoCase(s.name, name) == 0) return &s;
    return nullptr;
  }
  static std::pair<std::u16string, std::u16string>* FindKey(Section& s, std::u16string_view key) {
    for (auto& kv : s.values)
      if (Lintra::CompareNoCase(kv.first, key) == 0) return &kv;
    return nullptr;
  }

  void Parse(const std::u16string& text) {
    Section* current = nullptr;
    for (std::size_t pos = 0; pos <= text.size();) {
      std::size_t end = text.find(u'\n', pos);
      if (end == std::u16string::npos) end = text.size();
      std::u16string_view line = Trim(std::u16string_view(text).substr(pos, end - pos));
      pos = end + 1;
      if (line.empty() || line.front() == ';' || line.front() == '#') continue;
      if (line.front() == '[') {
        std::size_t close = line.find(u']');
        if (close == std::u16string_view::npos) continue;
        std::u16string_view name = Trim(line.substr(1, close - 1));
        current = FindSection(name);
        if (!current) current = &sections.emplace_back(Section{std::u16string(name), {}});
        continue;
      }
      std::size_t eq = line.find(u'=');
      if (!current || eq == std::u16string_view::npos) continue;
      std::u16string_view key = Trim(line.substr(0, eq));
      std::u16string_view value = Trim(line.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      if (key.empty() || FindKey(*current, key)) continue;  // the first one counts
      current->values.emplace_back(key, value);
    }
  }

  std::string Serialize() const {
    std::u16string text;
    for (const Section& s : sections) {
      if (!text.empty()) text += u"\n";
      text += u"[" + s.name + u"]\n";
      for (const auto& [k, v] : s.values) text += k + u"=" + v + u"\n";
    }
    std::string out(text.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), int32_t(out.size()), &length, text.data(), int32_t(text.size()),
                       '?', nullptr, &status);
    out.resize(U_SUCCESS(status) ? std::size_t(length) : 0);
    return out;
  }
};

TIniFile::TIniFile(fs::path file, fs::path defaults) : file_(std::move(file)) {
  if (!defaults.empty() && defaults != file_) defaults_ = std::make_unique<TIniFile>(defaults);
}

TIniFile::~TIniFile() = default;

void TIniFile::Load() const {
  std::error_code ec;
  bool exists = fs::exists(file_, ec);
  std::uintmax_t size = exists ? fs::file_size(file_, ec) : 0;
  fs::file_time_type stamp = exists ? fs::last_write_time(file_, ec) : fs::file_time_type{};
  if (content_ && content_->exists == exists && content_->size == size && content_->stamp == stamp)
    return;
  auto next = std::make_unique<Content>();
  next->exists = exists;
  next->size = size;
  next->stamp = stamp;
  if (exists) {
    std::ifstream in(file_, std::ios::binary);
    if (ec || size > kMaxIniFile || !in) {
      next->readable = false;
    } else {
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      next->Parse(Lintra::DecodeText(bytes));
    }
  }
  content_ = std::move(next);
}

bool TIniFile::Find(std::u16string_view section, std::u16string_view key,
                    std::u16string& value) const {
  Load();
  if (Content::Section* s = content_->FindSection(section))
    if (auto* kv = Content::FindKey(*s, key)) {
      value = kv->second;
      return true;
    }
  return defaults_ && defaults_->Find(section, key, value);
}

std::u16string TIniFile::ReadString(std::u16string_view section, std::u16string_view key,
                                    std::u16string_view def) const {
  std::u16string value;
  return Find(section, key, value) ? value : std::u16string(def);
}

std::int32_t TIniFile::ReadInteger(std::u16string_view section, std::u16string_view key,
                                   std::int32_t def) const {
  std::u16string value;
  if (!Find(section, key, value)) return def;
  std::string a = ToAscii(value);
  int base = 10;
  std::size_t from = 0;
  bool negative = !a.empty() && a[0] == '-';
  if (negative || (!a.empty() && a[0] == '+')) from = 1;
  if (a.size() > from + 2 && a[from] == '0' && (a[from + 1] == 'x' || a[from + 1] == 'X')) {
    base = 16;
    from += 2;
  }
  std::int64_t v = 0;
  const char* end = a.data() + a.size();
  auto [ptr, errc] = std::from_chars(a.data() + from, end, v, base);
  if (errc != std::errc() || ptr != end || from == a.size()) return def;
  if (negative) v = -v;
  if (v < INT32_MIN || v > (base == 16 ? std::int64_t(UINT32_MAX) : INT32_MAX)) return def;
  return std::int32_t(std::uint32_t(v));
}

bool TIniFile::ReadBool(std::u16string_view section, std::u16string_view key, bool def) const {
  std::u16string value;
  if (!Find(section, key, value)) return def;
  if (Lintra::CompareNoCase(value, u"true") == 0) return true;
  if (Lintra::CompareNoCase(value, u"false") == 0) return false;
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::u16string_view section, std::u16string_view key, double def) const {
  std::u16string value;
  if (!Find(section, key, value)) return def;
  std::string a = ToAscii(value);
  if (!a.empty() && a[0] == '+') a.erase(0, 1);
  double v = 0;
  const char* end = a.data() + a.size();
  auto [ptr, errc] = std::from_chars(a.data(), end, v);
  if (a.empty() || errc != std::errc() || ptr != end || !std::isfinite(v)) return def;
  return v;
}

bool TIniFile::SectionExists(std::u16string_view section) const {
  Load();
  return content_->FindSection(section) || (defaults_ && defaults_->SectionExists(section));
}

bool TIniFile::ValueExists(std::u16string_view section, std::u16string_view key) const {
  std::u16string value;
  return Find(section, key, value);
}

std::vector<std::pair<std::u16string, std::u16string>> TIniFile::ReadSectionValues(
    std::u16string_view section) const {
  Load();
  Content::Section* s = content_->FindSection(section);
  return s ? s->values : std::vector<std::pair<std::u16string, std::u16string>>{};
}

bool TIniFile::WriteString(std::u16string_view section, std::u16string_view key,
                           std::u16string_view value) {
  Load();
  if (Trim(key).empty() || key.find_first_of(u"=\n\r") != std::u16string_view::npos ||
      section.find_first_of(u"[]\n\r") != std::u16string_view::npos ||
      value.find_first_of(u"\n\r") != std::u16string_view::npos)
    return false;
  Content next = *content_;
  Content::Section* s = next.FindSection(section);
  if (!s) s = &next.sections.emplace_back(Content::Section{std::u16string(section), {}});
  if (auto* kv = Content::FindKey(*s, key))
    kv->second = value;
  else
    s->values.emplace_back(key, value);
  return Commit(next);
}

bool TIniFile::WriteInteger(std::u16string_view section, std::u16string_view key,
                            std::int32_t value) {
  std::string s = std::to_string(value);
  return WriteString(section, key, std::u16string(s.begin(), s.end()));
}

bool TIniFile::WriteBool(std::u16string_view section, std::u16string_view key, bool value) {
  return WriteString(section, key, value ? u"1" : u"0");
}

bool TIniFile::WriteFloat(std::u16string_view section, std::u16string_view key, double value) {
  if (!std::isfinite(value)) return false;
  char buf[64];
  auto [ptr, errc] = std::to_chars(buf, buf + sizeof buf, value);
  return WriteString(section, key, std::u16string(buf, ptr));
}

bool TIniFile::DeleteKey(std::u16string_view section, std::u16string_view key) {
  Load();
  Content next = *content_;
  Content::Section* s = next.FindSection(section);
  if (!s || !Content::FindKey(*s, key)) return true;
  std::erase_if(s->values,
                [&](const auto& kv) { return Lintra::CompareNoCase(kv.first, key) == 0; });
  return Commit(next);
}

bool TIniFile::EraseSection(std::u16string_view section) {
  Load();
  Content next = *content_;
  if (!next.FindSection(section)) return true;
  std::erase_if(next.sections,
                [&](const auto& s) { return Lintra::CompareNoCase(s.name, section) == 0; });
  return Commit(next);
}

bool TIniFile::WriteSectionValues(
    std::u16string_view section,
    const std::vector<std::pair<std::u16string, std::u16string>>& values) {
  Load();
  Content next = *content_;
  Content::Section* s = next.FindSection(section);
  if (!s) s = &next.sections.emplace_back(Content::Section{std::u16string(section), {}});
  s->values.clear();
  for (const auto& kv : values) {
    if (Trim(kv.first).empty() || kv.first.find_first_of(u"=\n\r") != std::u16string::npos ||
        kv.second.find_first_of(u"\n\r") != std::u16string::npos)
      return false;
    s->values.push_back(kv);
  }
  return Commit(next);
}

bool TIniFile::Commit(const Content& next) {
  if (!content_->readable) return false;
  std::error_code ec;
  fs::path dir = file_.parent_path().empty() ? fs::path(".") : file_.parent_path();
  fs::create_directories(dir, ec);
  std::string tmp = (dir / (file_.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  std::string bytes = next.Serialize();
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    ok = n > 0;
    if (ok) done += std::size_t(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // The settings file is the user's: readable by the user only, as mkstemp made it.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), file_.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  content_.reset();  // the next read takes the new stamp
  return true;
}

}  // namespace Varix

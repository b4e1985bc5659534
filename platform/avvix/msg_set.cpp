/*
 * Loads a catalogue file of numbered texts into a map and hands each text out by its id, either
 * raw or passed through a caller's callback. Both load methods go through Read, which fills a
 * separate map and moves it into the set once the whole file has been accepted, so a failed load
 * leaves the set empty. The callback may be set before or after loading, because expansion happens
 * at lookup.
 */
#include "platform/avvix/msg_set.h"

#include <fstream>
#include <iterator>
#include <unordered_map>

#include "platform/avvix/format_checked.h"

namespace Avvix {
namespace {

constexpr std::uintmax_t kMaxFileSize = 16u << 20;

}  // namespace

bool UnescapeMsgText(std::u16string_view in, std::u16string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out += in[i];
      continue;
    }
    // Steps onto the character after the backslash. A text ending in a lone backslash is refused
    // here, before in[i] could read past the end.
    if (++i == in.size()) return false;
    switch (in[i]) {
      case 'n':
        out += u'\n';
        break;
      case 'r':
        out += u'\r';
        break;
      case 't':
        out += u'\t';
        break;
      case '\\':
        out += u'\\';
        break;
      default:
        return false;
    }
  }
  return true;
}

namespace {

bool IsSectionChar(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

// Ten digits at most keep the sum well inside 64 bits, so the range test after the loop is exact:
// 4294967295 passes, 4294967296 is refused. Leading zeros are accepted, so "007" and "7" are the
// same id.
bool ParseId(std::u16string_view s, std::uint32_t& id) {
  if (s.empty() || s.size() > 10) return false;
  std::uint64_t v = 0;
  for (char16_t c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  id = std::uint32_t(v);
  return true;
}

class MsgSetImp final : public IMsgSet, public Fondix::IStdInterfaceImp {
 public:
  int QueryInterface(const Fondix::Guid& iid, void** out) override {
    if (out && iid == IID_IMsgSet) {
      AddRef();
      *out = static_cast<IMsgSet*>(this);
      return Fondix::kQIOk;
    }
    return IStdInterfaceImp::QueryInterface(iid, out);
  }
  void SetVarCallback(MsgVarProc proc, void* user) override {
    proc_ = proc;
    user_ = user;
  }
  int Load(const std::filesystem::path& path) override { return Read(path, nullptr); }
  int LoadPart(const std::filesystem::path& path, std::u16string_view section) override {
    return Read(path, &section);
  }
  int GetMsgText(std::uint32_t id, char16_t* buffer, std::size_t capacity) override {
    if (!buffer || capacity == 0) return 10;
    std::u16string text;
    int rc = Expanded(id, capacity, text);
    // copy writes no terminator. Expanded leaves at most capacity - 1 units, so the zero added
    // next still fits in the buffer.
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return rc;
  }
  int GetMsgText(std::uint32_t id, std::u16string& text) override {
    return Expanded(id, kMaxMsgText + 1, text);
  }
  int GetRawText(std::uint32_t id, std::u16string& text) override {
    auto it = texts_.find(id);
    if (it == texts_.end()) {
      text.clear();
      return 1;
    }
    text = it->second;
    return 0;
  }
  std::size_t Count() const override { return texts_.size(); }

 private:
  int Expanded(std::uint32_t id, std::size_t capacity, std::u16string& out) {
    out.clear();
    auto it = texts_.find(id);
    if (it == texts_.end()) return 1;
    if (proc_)
      proc_(it->second, out, capacity, user_);
    else
      out = it->second;
    // Enforces the limit even when the callback exceeded it. The capacity must be at least 1 here,
    // since 0 would wrap around in the subtraction.
    if (out.size() > capacity - 1) out.resize(capacity - 1);
    return 0;
  }

  int Read(const std::filesystem::path& path, const std::u16string_view* section) {
    texts_.clear();
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec || !std::filesystem::is_regular_file(path, ec)) return 1;
    if (size > kMaxFileSize) return 2;
    std::ifstream in(path, std::ios::binary);
    if (!in) return 1;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return 1;
    std::u16string all;
    if (!Utf8ToUtf16(bytes, all)) return 2;
    std::unordered_map<std::uint32_t, std::u16string> loaded;
    std::unordered_map<std::u16string, int> sectionsSeen;
    std::u16string current;  // empty: outside any section
    bool inScope = section == nullptr;
    bool sectionFound = section == nullptr;
    std::size_t lineNo = 0;
    std::u16string text;
    // The <= gives an empty file one pass, in which its empty first line fails the header test. A
    // text ending in a line feed yields a last empty line, which is skipped.
    for (std::size_t pos = 0; pos <= all.size();) {
      std::size_t end = all.find(u'\n', pos);
      if (end == std::u16string::npos) end = all.size();
      std::u16string_view line(all.data() + pos, end - pos);
      pos = end + 1;
      if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
      if (lineNo++ == 0) {
        if (line != u"#avvix 1") return Fail();
        continue;
      }
      if (line.empty() || line.front() == u';') continue;
      if (line.front() == u'[') {
        if (line.size() < 3 || line.back() != u']') return Fail();
        current.assign(line.substr(1, line.size() - 2));
        for (char16_t c : current)
          if (!IsSectionChar(c)) return Fail();
        if (sectionsSeen[current]++) return Fail();
        // With no section asked for, the first header ends the scope for good, so Load keeps just
        // the lines above it.
        inScope = section && current == *section;
        sectionFound = sectionFound || inScope;
        continue;
      }
      std::size_t eq = line.find(u'=');
      std::uint32_t id;
      if (eq == std::u16string_view::npos || !ParseId(line.substr(0, eq), id)) return Fail();
      // Id, escapes and length are checked before the scope, so a malformed line in an unwanted
      // section also fails the load. Duplicate ids count only within the scope: two sections may
      // use the same number.
      if (!UnescapeMsgText(line.substr(eq + 1), text) || text.size() > kMaxMsgText) return Fail();
      if (!inScope) continue;
      if (!loaded.emplace(id, text).second) return Fail();
    }
    if (!sectionFound) return 1;
    texts_ = std::move(loaded);
    return 0;
  }
  int Fail() {
    texts_.clear();
    return 2;
  }

  std::unordered_map<std::uint32_t, std::u16string> texts_;
  MsgVarProc proc_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace

IMsgSet* AllocMsgSet() {
  return new MsgSetImp();
}

}  // namespace Avvix

/*
 * Parses hatch pattern files into records and keeps a table of patterns that can be looked up by
 * id, name or category, then drawn or hit-tested inside a boundary. Records from ReadPatterns can
 * be moved one by one into RegisterPattern, which refuses known names and gives each new record an
 * id. Drawing and hit testing start from that id: the registry finds the record, and the boundary
 * functions do the geometry. Both classes are reference counted and handed out through the factory
 * functions at the end. Results are small integers, with 0 for success.
 */
#include "platform/trattex/hatch_registry.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>

#include "platform/trattex/thread_scratch.h"

namespace Trattex {
namespace {

// 4 MiB. This also keeps byte counts far inside the int32_t range that ToUtf16 casts to.
constexpr std::uintmax_t kMaxPatternFile = 4u << 20;

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  return u_strCaseCompare(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()),
                          U_FOLD_CASE_DEFAULT, &status);
}

std::u16string Trim(std::u16string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::u16string(s.substr(b, e - b));
}

// Converts in two passes: the first call has no buffer and only measures, so an overflow status is
// its normal answer, and the second fills exactly len units. The missing terminator is only a
// warning in ICU and still passes U_SUCCESS. Malformed UTF-8 makes the function return false.
bool ToUtf16(const std::string& in, std::u16string& out) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = 0;
  u_strFromUTF8(nullptr, 0, &len, in.data(), int32_t(in.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  out.resize(std::size_t(len));
  status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), len, &len, in.data(), int32_t(in.size()), &status);
  return U_SUCCESS(status);
}

// Strict real: the whole field, finite.
bool ParseReal(const std::u16string& field, double& value) {
  std::string ascii;
  for (char16_t c : field) {
    // Checked before the narrowing cast, which could otherwise turn a wide character into a digit.
    if (c > 0x7F) return false;
    ascii += char(c);
  }
  if (ascii.empty()) return false;
  std::istringstream in(ascii);
  in.imbue(std::locale::classic());
  in >> value;
  // The peek rejects leftovers, so "1.5" passes while "1.5x" and "1 2" fail. The classic locale
  // keeps the decimal point a full stop whatever the global locale is.
  return in && in.peek() == EOF && std::isfinite(value);
}

// Empty fields are kept: "0,0,0,0,1," gives six fields, and the empty last one then fails in
// ParseReal instead of passing unnoticed.
std::vector<std::u16string> SplitCommas(std::u16string_view s) {
  std::vector<std::u16string> out;
  std::size_t from = 0;
  for (;;) {
    std::size_t c = s.find(u',', from);
    out.push_back(Trim(s.substr(from, c == std::u16string_view::npos ? c : c - from)));
    if (c == std::u16string_view::npos) return out;
    from = c + 1;
  }
}

class HatchPatternIOImp final : public IHatchPatternIO, public Fondix::IStdInterfaceImp {
 public:
  // The cast to the interface comes before the conversion to void*, because with several bases the
  // interface part may sit at another address than the object. The caller owns the reference added
  // here.
  int QueryInterface(const Fondix::Guid& iid, void** out) override {
    if (out && iid == IID_IHatchPatternIO) {
      AddRef();
      *out = static_cast<IHatchPatternIO*>(this);
      return Fondix::kQIOk;
    }
    return IStdInterfaceImp::QueryInterface(iid, out);
  }

  // Parses into a local array and moves it to out only at the end, so a failed read leaves out
  // empty. A result of 2 with ErrorLine() still 0 means the whole file was refused, for its size
  // or its encoding.
  int ReadPatterns(const std::filesystem::path& path, int, std::size_t capacity,
                   PatternArray& out) override {
    out.clear();
    errorLine_ = 0;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return 1;
    // When the size can't be read, file_size returns the largest uintmax_t, so that case also
    // answers 2.
    if (std::filesystem::file_size(path, ec) > kMaxPatternFile) return 2;
    std::ifstream in(path, std::ios::binary);
    if (!in) return 1;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string text;
    if (!ToUtf16(bytes, text)) return 2;
    PatternArray read;
    std::size_t lineNo = 0;
    for (std::size_t pos = 0; pos <= text.size();) {
      // CR LF, LF and a lone CR all end a line, so that no field read here
      // holds a line break the writer would have to refuse.
      std::size_t end = text.find_first_of(u"\r\n", pos);
      if (end == std::u16string::npos) end = text.size();
      std::u16string line = Trim(std::u16string_view(text).substr(pos, end - pos));
      // For "a\r\nb" the line ends at 1 and the next starts at 3; a lone CR or LF advances by one.
      // At the end of the text, pos becomes size + 1, which ends the loop.
      pos = end + (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);
      ++lineNo;
      if (line.empty() || line[0] == u';') continue;
      if (line[0] == u'*') {
        // Checked only at a name line, so the last pattern taken still gets all its lines.
        // Whatever follows isn't parsed, and errors there go unreported.
        if (read.size() == capacity) break;
        auto rec = std::make_unique<HatchPatternRecord>();
        std::size_t comma = line.find(u',');
        rec->Name =
            Trim(std::u16string_view(line).substr(1, comma == line.npos ? line.npos : comma - 1));
        if (comma != line.npos)
          rec->Description = Trim(std::u16string_view(line).substr(comma + 1));
        if (rec->Name.empty() || rec->Name.size() > 63) return Fail(lineNo, out);
        read.push_back(std::move(rec));
        continue;
      }
      // A line of numbers needs a pattern name above it.
      if (read.empty()) return Fail(lineNo, out);
      std::vector<std::u16string> fields = SplitCommas(line);
      // Five fixed numbers, then up to 16 dashes: "45, 0, 0, 0, 3, 6, -2" has seven fields, and
      // its dashes are 6 and -2.
      if (fields.size() < 5 || fields.size() > 5 + kMaxDashes) return Fail(lineNo, out);
      std::vector<double> v(fields.size());
      for (std::size_t i = 0; i < fields.size(); ++i)
        if (!ParseReal(fields[i], v[i])) return Fail(lineNo, out);
      HatchPatternLine pl{v[0], v[1], v[2], v[3], v[4], {v.begin() + 5, v.end()}};
      // Lines that never repeat across the figure would draw only once.
      if (pl.deltaY == 0) return Fail(lineNo, out);
      if (read.back()->Lines.size() == kMaxPatternLines) return Fail(lineNo, out);
      read.back()->Lines.push_back(std::move(pl));
    }
    out = std::move(read);
    return 0;
  }
  std::size_t ErrorLine() const override { return errorLine_; }
  int WritePatterns(const std::filesystem::path& path, const PatternArray& patterns,
                    std::size_t count) override {
    return WritePatternFile(path, patterns, count);
  }

 private:
  int Fail(std::size_t line, PatternArray& out) {
    out.clear();
    errorLine_ = line;
    return 2;
  }
  std::size_t errorLine_ = 0;
};

class HatchRegistryImp final : public IHatchRegistry, public Fondix::IStdInterfaceImp {
 public:
  // The solid fill is added first and so takes id 1. Its category number is 0, which keeps it out
  // of the category lists until a registered record brings one.
  HatchRegistryImp() {
    auto solid = std::make_unique<HatchPatternRecord>();
    solid->Name = kSolidPatternName;
    solid->Description = u"Solid fill";
    std::uint32_t id;
    Add(std::move(solid), &id);
    solidId_ = id;
  }
  int QueryInterface(const Fondix::Guid& iid, void** out) override {
    if (out && iid == IID_IHatchRegistry) {
      AddRef();
      *out = static_cast<IHatchRegistry*>(this);
      return Fondix::kQIOk;
    }
    return IStdInterfaceImp::QueryInterface(iid, out);
  }
  int AttachPatternIO(IHatchPatternIO* io) override {
    if (!io) return 10;
    // Taken before the old reference is released, so that attaching the same object again can't
    // destroy it in between.
    io->AddRef();
    if (io_) io_->Release();
    io_ = io;
    return 0;
  }
  // The record is consumed even when it is refused. After Shutdown every record answers 2, as a
  // duplicate name does.
  int RegisterPattern(IHatchPatternIO*, std::unique_ptr<HatchPatternRecord> record,
                      std::uint32_t* id) override {
    if (!record || shut_) return record ? 2 : 10;
    std::uint32_t existing;
    if (FindPatternByName(record->Name, &existing) == 0) {
      // The built-in solid fill takes the category a registry file gives it.
      if (existing == solidId_ && record->IsSolid() && patterns_[solidId_]->CategoryNumber == 0) {
        std::copy(std::begin(record->CategoryName), std::end(record->CategoryName),
                  patterns_[solidId_]->CategoryName);
        patterns_[solidId_]->CategoryNumber = record->CategoryNumber;
        NoteCategory(*patterns_[solidId_]);
        // With SOLID arriving in category 3, id 1 joins that list and the incoming record is
        // dropped. A later SOLID in category 5 finds the number already set and answers 2.
        order_[record->CategoryNumber].push_back(solidId_);
        if (id) *id = solidId_;
        return 0;
      }
      return 2;
    }
    return Add(std::move(record), id);
  }
  // Only registration stops; lookups and drawing don't check shut_. The exchange leaves io_ null,
  // so neither a second call nor the destructor releases it twice.
  int Shutdown() override {
    shut_ = true;
    if (io_) std::exchange(io_, nullptr)->Release();
    return 0;
  }
  int FindPatternByName(std::u16string_view name, std::uint32_t* id) const override {
    // Names differ in more than case: a name as registered is the one.
    if (const auto exact = byName_.find(name); exact != byName_.end()) {
      if (id) *id = exact->second;
      return 0;
    }
    // Slow path, a scan of all records. RegisterPattern refuses names that match here, so no more
    // than one record can.
    for (const auto& [pid, rec] : patterns_)
      if (CompareNoCase(rec->Name, name) == 0) {
        if (id) *id = pid;
        return 0;
      }
    return 1;
  }
  // The pointer stays valid as long as the registry lives, since records are never erased and each
  // has its own allocation.
  const HatchPatternRecord* GetPatternInfo(std::uint32_t id) const override {
    auto it = patterns_.find(id);
    return it == patterns_.end() ? nullptr : it->second.get();
  }
  std::uint32_t GetDefaultPatternID() const override { return solidId_; }
  std::vector<HatchCategoryInfo> EnumCategories() const override { return categories_; }
  std::vector<std::uint32_t> EnumCategoryPatterns(std::int32_t category) const override {
    auto it = order_.find(category);
    return it == order_.end() ? std::vector<std::uint32_t>{} : it->second;
  }
  std::size_t PatternCount() const override { return patterns_.size(); }
  int DrawHatchFigure(const HatchFigureParms* request) override {
    if (!request) return 10;
    const HatchPatternRecord* pattern = GetPatternInfo(request->Pattern);
    if (!pattern) return 2;
    // The boundary's room is kept for the thread's next figure, within
    // reason.
    ThreadScratch<HatchBoundary> scratch;
    HatchBoundary& boundary = scratch.Get();
    int rc = ReadHatchBoundary(*request, boundary);
    if (rc == 0) rc = GenerateHatchStrokes(*pattern, boundary, *request);
    constexpr std::size_t kKeptEdges = 1 << 14;
    if (boundary.segments.capacity() > kKeptEdges) boundary.segments = {};
    if (boundary.circles.capacity() > kKeptEdges) boundary.circles = {};
    return rc;
  }
  // The pattern only has to exist; its lines play no part, so a point in the gap between two
  // strokes is still a hit.
  int HitTestHatchFigure(const HatchFigureParms* request, double tolerance, double x,
                         double y) override {
    if (!request) return 10;
    if (!GetPatternInfo(request->Pattern)) return 2;
    return HitTestHatchBoundary(*request, tolerance, x, y);
  }

 protected:
  ~HatchRegistryImp() override {
    if (io_) io_->Release();
  }

 private:
  // Doesn't check for duplicates; RegisterPattern does that first. Category number 0 means no
  // category.
  int Add(std::unique_ptr<HatchPatternRecord> record, std::uint32_t* id) {
    std::uint32_t newId = nextId_++;
    if (record->CategoryNumber != 0) {
      NoteCategory(*record);
      order_[record->CategoryNumber].push_back(newId);
    }
    // Must come before the move below, which empties record.
    byName_.emplace(record->Name, newId);
    patterns_[newId] = std::move(record);
    if (id) *id = newId;
    return 0;
  }
  // The first name seen for a number stays; later records with that number don't rename it.
  void NoteCategory(const HatchPatternRecord& r) {
    for (const auto& c : categories_)
      if (c.number == r.CategoryNumber) return;
    categories_.push_back({r.CategoryNumber, std::u16string(r.CategoryName)});
  }

  std::map<std::uint32_t, std::unique_ptr<HatchPatternRecord>> patterns_;
  // The transparent comparator lets a string view be looked up without building a string.
  std::map<std::u16string, std::uint32_t, std::less<>> byName_;  // as registered
  std::map<std::int32_t, std::vector<std::uint32_t>> order_;
  std::vector<HatchCategoryInfo> categories_;
  IHatchPatternIO* io_ = nullptr;
  std::uint32_t nextId_ = 1;
  std::uint32_t solidId_ = 0;
  bool shut_ = false;
};

}  // namespace

IHatchRegistry* AllocHatchRegistry() {
  return new HatchRegistryImp();
}
IHatchPatternIO* AllocHatchPatternIO() {
  return new HatchPatternIOImp();
}

int trattexAllocIntf(const Fondix::Guid& iid, void** out) {
  if (!out) return 10;
  *out = nullptr;
  if (iid == IID_IHatchRegistry)
    *out = static_cast<IHatchRegistry*>(AllocHatchRegistry());
  else if (iid == IID_IHatchPatternIO)
    *out = static_cast<IHatchPatternIO*>(AllocHatchPatternIO());
  return *out ? 0 : Fondix::kQINoInterface;
}

}  // namespace Trattex

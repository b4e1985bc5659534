/*
 * Names the files that stand beside an image file while it is rewritten, finds them again, and
 * writes and reads the text of their record. A kept name carries a hash of the file's name, so
 * KeptAsideBeside can pick candidates from a folder listing and then asks the record whether it
 * names another file. KeptRecordHead and KeptRecordWritten write the fields in a fixed order, and
 * ParseKeptRecord takes them back in that same order, so the two sides must change together.
 */
#include "platform/fondix/kept_aside.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/fondix/new_file.h"
#include "platform/fondix/real_file.h"

namespace Fondix {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kKeptHead = ".velumo-keep-";
constexpr std::size_t kHashChars = 8, kRandomChars = 8;

// Lower case only, as KeptAsideHead prints the hash with %08x. An empty text passes, so
// SplitKeptAsideName checks the length first.
bool HexDigits(std::string_view s) {
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

fs::path FolderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// A kept file of that file: its record names no other (records of earlier
// versions name none).
bool KeptFor(const fs::path& kept, const fs::path& file) {
  std::string text;
  // The result is not needed: a record that cannot be read leaves the text empty, which does not
  // parse, and the kept file then counts as this file's.
  ReadKeptRecordText(KeptAsideCompanion(kept, kKeptRecordTail), &text);
  TKeptRecord r;
  return !ParseKeptRecord(text, &r) || r.version < 2 || r.file == file.filename().string();
}

}  // namespace

// Only the name is hashed, not the folder, so the head stays the same when the folder is moved.
// Two names can share a 32-bit hash, which is why KeptAsideBeside also reads the record.
std::string KeptAsideHead(const fs::path& file) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : file.filename().string()) hash = (hash ^ std::uint8_t(c)) * 16777619u;
  char hex[kHashChars + 1];
  std::snprintf(hex, sizeof hex, "%08x", hash);
  return std::string(kKeptHead) + hex;
}

fs::path NewKeptAsideName(const fs::path& file) {
  return FolderOf(file) /
         (KeptAsideHead(file) + RandomNamePart(kRandomChars) + std::string(kKeptTail));
}

bool SplitKeptAsideName(std::string_view name, std::string* head, std::string* tail) {
  // Every part has a fixed length: 13 for the fixed head, 8 hash digits, 8 random characters and 4
  // for the tail, 33 in all. The tails must stay equally long, or the cuts below would land in the
  // wrong place.
  const std::size_t headChars = kKeptHead.size() + kHashChars;
  const std::size_t tailChars = kKeptTail.size();
  static_assert(kKeptNewTail.size() == kKeptTail.size() &&
                kKeptRecordTail.size() == kKeptTail.size());
  if (name.size() != headChars + kRandomChars + tailChars || !name.starts_with(kKeptHead) ||
      !HexDigits(name.substr(kKeptHead.size(), kHashChars)) ||
      !IsRandomNamePart(name.substr(headChars, kRandomChars), kRandomChars))
    return false;
  const std::string_view end = name.substr(headChars + kRandomChars);
  if (end != kKeptTail && end != kKeptNewTail && end != kKeptRecordTail) return false;
  if (head) *head = std::string(name.substr(0, headChars));
  if (tail) *tail = std::string(end);
  return true;
}

fs::path KeptAsideCompanion(const fs::path& kept, std::string_view tail) {
  std::string name = kept.filename().string();
  if (name.size() < kKeptTail.size()) return {};
  name.replace(name.size() - kKeptTail.size(), kKeptTail.size(), tail);
  return FolderOf(kept) / name;
}

bool KeptAsideBeside(const fs::path& file) {
  const std::string want = KeptAsideHead(file);
  std::string head, tail;
  std::error_code ec;
  // A folder that cannot be listed, or fails part way, ends the loop, and the answer is false.
  for (fs::directory_iterator it(FolderOf(file), ec), end; !ec && it != end; it.increment(ec))
    if (SplitKeptAsideName(it->path().filename().string(), &head, &tail) && head == want &&
        tail == kKeptTail && KeptFor(it->path(), file))
      return true;
  return false;
}

bool ReadKeptRecordText(const fs::path& record, std::string* text) {
  text->clear();
  const int fd = OpenRegularFile(record, kKeptRecordMostBytes, false);
  if (fd < 0) return false;
  // Room for the largest record is made first, then cut to the bytes read; an empty file gives
  // true with an empty text.
  text->resize(kKeptRecordMostBytes);
  const ssize_t n = ::pread(fd, text->data(), text->size(), 0);
  ::close(fd);
  text->resize(n > 0 ? std::size_t(n) : 0);
  return n >= 0;
}

bool DigestOfFile(int fd, TFileDigest* digest) {
  // Gathered apart, so that a failed read leaves the caller's digest as it was.
  TFileDigest d;
  d.hash = 14695981039346656037ull;  // FNV-1a, 64 bits
  unsigned char buf[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0) return false;
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) d.hash = (d.hash ^ buf[i]) * 1099511628211ull;
    d.size += std::uint64_t(n);
    at += n;
  }
  *digest = d;
  return true;
}

namespace {

constexpr std::string_view kRecordMark1 = "velumo-keep 1";
constexpr std::string_view kRecordMark2 = "velumo-keep 2";

// "<key> <n>:<n bytes>\n": names may hold any byte.
void AppendText(std::string* out, std::string_view key, std::string_view text) {
  out->append(key);
  *out += ' ';
  out->append(std::to_string(text.size()));
  *out += ':';
  out->append(text);
  *out += '\n';
}

// For the key "file", the line "file 5:a.tif" gives n = 5 and the text "a.tif", and at moves 13
// on, past the line end. The length decides where the name ends, so a name may hold a line end
// itself. On failure neither at nor text is changed.
bool TakeText(std::string_view in, std::size_t* at, std::string_view key, std::string* text) {
  std::string_view rest = in.substr(*at);
  if (!rest.starts_with(key) || rest.size() <= key.size() || rest[key.size()] != ' ') return false;
  rest.remove_prefix(key.size() + 1);
  std::size_t n = 0, digits = 0;
  for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9'; ++digits) {
    // Stops long digit runs before they wrap: past this check n is at most 2^32, so n * 10 + 9
    // still fits 64 bits.
    if (n > (std::size_t(1) << 32)) return false;
    n = n * 10 + std::size_t(rest[digits] - '0');
  }
  if (digits == 0 || digits >= rest.size() || rest[digits] != ':') return false;
  rest.remove_prefix(digits + 1);
  if (n >= rest.size() || rest[n] != '\n') return false;
  text->assign(rest.substr(0, n));
  *at = in.size() - rest.size() + n + 1;
  return true;
}

// The line at `at` without its end, moved past; false where none ends.
bool TakeLine(std::string_view in, std::size_t* at, std::string* line) {
  const std::size_t end = in.find('\n', *at);
  if (end == std::string_view::npos) return false;
  line->assign(in.substr(*at, end - *at));
  *at = end + 1;
  return true;
}

std::string DigestLine(const char* key, const TFileDigest& d) {
  char text[80];
  std::snprintf(text, sizeof text, "%s %" PRIu64 " %016" PRIx64 "\n", key, d.size, d.hash);
  return text;
}

bool ParseDigest(const std::string& line, const char* key, TFileDigest* d) {
  const std::string format = std::string(key) + " %" SCNu64 " %" SCNx64;
  return std::sscanf(line.c_str(), format.c_str(), &d->size, &d->hash) == 2;
}

bool ParseRecord2(std::string_view in, std::size_t at, TKeptRecord* r) {
  std::string line;
  // Each step moves at past its line, so the order of these calls is the order KeptRecordHead
  // writes.
  if (!TakeText(in, &at, "file", &r->file) || !TakeText(in, &at, "work", &r->workFile) ||
      !TakeLine(in, &at, &line) || std::sscanf(line.c_str(), "mark %" SCNx64, &r->mark) != 1 ||
      !TakeLine(in, &at, &line))
    return false;
  // Either "before none" or "before" with a size and a digest; other text fails in ParseDigest.
  r->hadWorkFile = line != "before none";
  if (r->hadWorkFile && !ParseDigest(line, "before", &r->workBefore)) return false;
  if (!TakeText(in, &at, "boot", &r->writer.boot) || !TakeLine(in, &at, &line) ||
      std::sscanf(line.c_str(), "writer %lld %llu", &r->writer.pid, &r->writer.start) != 2)
    return false;
  // The new file's line comes whole or not at all.
  r->hasWritten = TakeLine(in, &at, &line) && ParseDigest(line, "written", &r->written);
  r->version = 2;
  return true;
}

bool ParseRecord1(const std::string& in, TKeptRecord* r) {
  // The new file's bytes, then the work file's inode, size and times,
  // which tell nothing sure of its content.
  int had = 0;
  unsigned long long state[5] = {};
  // All eight numbers must be there, though only the size and digest of the new file are kept.
  if (std::sscanf(in.c_str(), "%" SCNu64 " %" SCNx64 " %d %llu %llu %llu %llu %llu",
                  &r->written.size, &r->written.hash, &had, &state[0], &state[1], &state[2],
                  &state[3], &state[4]) != 8)
    return false;
  r->hasWritten = true;
  r->version = 1;
  return true;
}

}  // namespace

std::string KeptRecordHead(const TKeptRecord& r) {
  std::string text(kRecordMark2);
  text += '\n';
  AppendText(&text, "file", r.file);
  AppendText(&text, "work", r.workFile);
  char line[80];
  std::snprintf(line, sizeof line, "mark %016" PRIx64 "\n", r.mark);
  text += line;
  text += r.hadWorkFile ? DigestLine("before", r.workBefore) : std::string("before none\n");
  AppendText(&text, "boot", r.writer.boot);
  std::snprintf(line, sizeof line, "writer %lld %llu\n", r.writer.pid, r.writer.start);
  text += line;
  return text;
}

std::string KeptRecordWritten(const TFileDigest& written) {
  return DigestLine("written", written);
}

bool ParseKeptRecord(std::string_view text, TKeptRecord* record) {
  // Filled apart, so that the caller's record stays untouched when the parse fails half way.
  TKeptRecord r;
  std::size_t at = 0;
  std::string mark;
  if (!TakeLine(text, &at, &mark)) return false;
  const bool parsed = mark == kRecordMark2   ? ParseRecord2(text, at, &r)
                      : mark == kRecordMark1 ? ParseRecord1(std::string(text.substr(at)), &r)
                                             : false;
  if (parsed) *record = std::move(r);
  return parsed;
}

}  // namespace Fondix

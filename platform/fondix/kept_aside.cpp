#include "platform/fondix/kept_aside.h"

#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "platform/fondix/new_file.h"

namespace Fondix {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kKeptHead = ".velumo-keep-";
constexpr std::size_t kHashChars = 8, kRandomChars = 8;

bool HexDigits(std::string_view s) {
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

fs::path FolderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

}  // namespace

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
  for (fs::directory_iterator it(FolderOf(file), ec), end; !ec && it != end; it.increment(ec))
    if (SplitKeptAsideName(it->path().filename().string(), &head, &tail) && head == want &&
        tail == kKeptTail)
      return true;
  return false;
}

bool DigestOfFile(int fd, TFileDigest* digest) {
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

}  // namespace Fondix

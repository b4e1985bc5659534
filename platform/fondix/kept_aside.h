#pragma once
// The old file of an image file, kept aside beside it while a change that
// rewrites it is kept: ".velumo-keep-<8 hex digits, the file's name
// hashed><8 random>.tmp", so that what a killed program left is found
// again from the file's name. Beside it, under the same name with another
// tail, the new file while it is written and the record of what was
// written.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace Fondix {

inline constexpr std::string_view kKeptTail = ".tmp";
// The new file, written in full before it takes the file's place.
inline constexpr std::string_view kKeptNewTail = ".new";
// The size and digest of the new file, written before it takes the file's
// place.
inline constexpr std::string_view kKeptRecordTail = ".rec";

// ".velumo-keep-<8 hex digits>", the head of the kept names of the file.
std::string KeptAsideHead(const std::filesystem::path& file);
// A new kept name for the file, beside it.
std::filesystem::path NewKeptAsideName(const std::filesystem::path& file);
// The head of a kept name (of any of the tails above) and its tail; false
// when the name is none.
bool SplitKeptAsideName(std::string_view name, std::string* head, std::string* tail);
// The kept name with another tail.
std::filesystem::path KeptAsideCompanion(const std::filesystem::path& kept, std::string_view tail);
// True when an old file of `file` is kept aside beside it.
bool KeptAsideBeside(const std::filesystem::path& file);

// The bytes of a file: their count and a 64-bit digest.
struct TFileDigest {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  bool operator==(const TFileDigest&) const = default;
};
// False when the file cannot be read whole.
bool DigestOfFile(int fd, TFileDigest* digest);

// The record of a kept change ("<kept name>.rec"). Its head is written
// before the old file is kept aside: the name of the file it belongs to,
// the work file, the mark the save recording the change writes into the
// work file, the work file's bytes before that save and the writer; then,
// once the new file is written whole, a line with that file's bytes.
// Records of earlier versions (version 1) hold the new file's bytes only.
struct TKeptRecord {
  // The program that writes, told apart from a later one of the same number.
  struct TWriter {
    std::string boot;
    long long pid = 0;
    unsigned long long start = 0;
    bool operator==(const TWriter&) const = default;
  };
  int version = 0;
  std::string file;      // the file's own name, without its folder
  std::string workFile;  // the work file's full name
  std::uint64_t mark = 0;
  bool hadWorkFile = false;
  TFileDigest workBefore;
  TWriter writer;
  bool hasWritten = false;
  TFileDigest written;
};
// A record is never larger.
inline constexpr std::size_t kKeptRecordMostBytes = std::size_t(1) << 16;
// The text of a record, read only from a regular file of a record's size
// under that very name; false otherwise.
bool ReadKeptRecordText(const std::filesystem::path& record, std::string* text);
// The head's text.
std::string KeptRecordHead(const TKeptRecord& record);
// The line of the new file's bytes.
std::string KeptRecordWritten(const TFileDigest& written);
// False when the text is no record, or a head cut short.
bool ParseKeptRecord(std::string_view text, TKeptRecord* record);

}  // namespace Fondix

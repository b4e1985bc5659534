#pragma once
// What an image window read: its file's size, time and digest when the
// window read it, so that a change another program made to the file since
// is found before the window writes over it.
#include <cstdint>
#include <filesystem>

#include "platform/fondix/kept_aside.h"

namespace velumo {

class TBaseImageForm;

struct TFileStamp {
  std::filesystem::path file;  // through links, the file they name
  bool known = false;          // false: nothing could be read
  std::int64_t mtimeNs = 0;
  Fondix::TFileDigest digest;
};

// The file's stamp (through links); with `digest` false only its size and
// time.
TFileStamp StampOfFile(const std::filesystem::path& file, bool digest = true);
// True when `file` holds what the stamp says: the same size and digest,
// and where it is the file stamped the same time.
bool StillAsRead(const TFileStamp& read, const std::filesystem::path& file);

// The stamp of the file the window read; none (not known) for a window
// whose reading was not noted.
void NoteFileRead(const TBaseImageForm* form, TFileStamp stamp);
TFileStamp FileReadBy(const TBaseImageForm* form);
void ForgetFileRead(const TBaseImageForm* form);

}  // namespace velumo

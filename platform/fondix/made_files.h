#pragma once
// The record of the files the program makes beside the user's: what a
// clean-up may take for a leftover must be named there, so that no file of
// the user's is ever removed for its name. One record per process,
// "<pid>-XXXXXX.rec" in the program's own folder, held locked while the
// process runs; a line per file made (its kind, device, inode, size and
// time, name, and for some the work file it belongs to) and a line when a
// file needs no record any more. Without a folder nothing is recorded.
#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <functional>

#include "platform/fondix/new_file.h"

namespace Fondix {

// What a recorded file is.
enum class TMadeKind : char {
  kSaveTemp = 'W',    // "<name>.velumo-XXXXXX.tmp" of a save or backup
  kImageTemp = 'I',   // ".velumo-image-XXXXXXXX.tmp" of an image write
  kCopyTemp = 'P',    // ".velumo-copy-XXXXXX" of a copy
  kBitmapName = 'N',  // ".velumo-name-XXXXXX" and the name it holds
  kComputed = 'C',    // a computed image no save recorded yet
  kScan = 'S',        // a scan kept when the program was stopped
  kKept = 'K',        // ".velumo-keep-..." of a kept image change
};

struct TMadeFile {
  TMadeKind kind = TMadeKind::kSaveTemp;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  std::filesystem::path file;
  // The work file the file belongs to (computed images and scans).
  std::filesystem::path workFile;
};

// The folder of the records, set once at the start (the program's cache);
// empty: none are kept.
void SetMadeFilesFolder(const std::filesystem::path& folder);
std::filesystem::path MadeFilesFolder();
// The program's run is over: this process's record is let go, as if the
// process had ended (removed when it names no file left to settle), and
// nothing more is recorded until a folder is set again.
void EndMadeFilesRecord();

// Notes that this process made `file`, open as `fd` (its device, inode,
// size and time are taken from it).
void RecordMadeFile(TMadeKind kind, const std::filesystem::path& file, int fd,
                    const std::filesystem::path& workFile = {});
// The same for a file by its name; false when it is not there.
bool RecordMadeFile(TMadeKind kind, const std::filesystem::path& file,
                    const std::filesystem::path& workFile = {});
// Notes, before it is made, that this process makes a file under the name
// (taken with O_EXCL: a name taken already is settled at once): a process
// killed between the making and the recording leaves no file unnamed. Its
// device, inode and size are not known yet; its time is the note's.
void AnnounceMadeFile(TMadeKind kind, const std::filesystem::path& file,
                      const std::filesystem::path& workFile = {});
// True for an entry noted before its file was made.
bool Announced(const TMadeFile& made);
// Notes that the file needs no record any more (saved, removed, added).
void RecordSettled(const std::filesystem::path& file);

// True when a record names the file open as `fd` under the name `file`:
// the same file (device and inode) under the same name, or, where a file
// system mounted again numbered its files anew, the same path with the
// size and time recorded, or the same path noted before the file was made
// and the file changed no earlier than the note.
bool RecordedAsMade(const std::filesystem::path& file, int fd);

// RemoveIfUnlocked for a file a record names as made (RecordedAsMade).
bool RemoveMadeIfUnlocked(const std::filesystem::path& file, const TContentCheck& ours = {});

// The files the records of processes no longer running still name, each
// record locked meanwhile; `settle` answers true for a file that needs no
// record any more. A record left naming nothing is removed.
void SettleDeadRecords(const std::function<bool(const TMadeFile&)>& settle);

// True when the file by the name is still the one recorded: the same
// device, inode, size and time.
bool Unchanged(const TMadeFile& made);
// True while a file by the name is the one the entry names, as
// RecordedAsMade tells it.
bool StillMade(const TMadeFile& made);

}  // namespace Fondix

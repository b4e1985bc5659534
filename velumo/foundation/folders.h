#pragma once
// Where the program's files live. The read-only support folder ships with
// the program; settings, the user's own data and caches follow the XDG
// folders, or one folder VELUMO_HOME (tests, automation); temporary files go
// to a private folder removed at exit.
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace velumo {

struct TVelumoFolders {
  std::filesystem::path Support;  // VELUMO_SUPPORT_DIR, else <exe>/../share/velumo
  std::filesystem::path Config;   // "Zeffrom.ini", "toolbars.ini"
  std::filesystem::path Data;     // the user's "VelumoData"
  std::filesystem::path Cache;
};

// Computes the folders from the environment; programDir is the folder of
// the executable. Called again, it recomputes (tests change the environment).
// The record of the files the program makes (platform/fondix/made_files.h)
// goes to "made-files" in the cache folder, Qt's own settings to the config
// folder.
void InitFolders(const std::filesystem::path& programDir);
// The folders, computed from the current executable's folder when
// InitFolders has not run.
const TVelumoFolders& Folders();

// A private folder (mode 0700) in the system temporary folder, made when
// first asked for and removed when the process ends; empty when it cannot
// be made.
const std::filesystem::path& PrivateTempFolder();
void RemovePrivateTempFolder();
// Removes the private folders that copies no longer running left in the
// system temporary folder; answers how many.
std::size_t RemoveDeadPrivateTempFolders();

// A plain file name: letters, digits, '.', '_', '-'; not "." or "..".
bool IsPlainName(std::u16string_view name);
// A language code: 2 to 8 letters or digits.
bool IsLanguageCode(std::u16string_view code);

// A data file by its name relative to the data folder ("MATERIAL.CSV",
// "Support/Cmds/CMDTABLES.ITA"): the user's data folder first, then the
// support folder (the support path is answered when neither holds it). Every
// part of the name must be plain; otherwise the empty path.
std::filesystem::path ResolveDataFile(std::u16string_view name);

}  // namespace velumo

#pragma once
// The program's global record: folders, version texts, the settings file
// and the values read from it once at start-up.
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/varix/ini_file.h"
#include "platform/varix/module_version.h"
#include "platform/varix/mru_file_list.h"

namespace velumo {

struct VelumoGlobalsRec {
  std::filesystem::path DataFolder;  // the user's data folder
  Varix::TModuleVersionInfo VersionInfo;
  std::filesystem::path IniFileName;
  std::u16string EditionName;
  std::u16string AppName;
  std::u16string AppVersionText;
  std::unique_ptr<Varix::TIniFile> IniFile;
  std::unique_ptr<Varix::TMRUFileList> JobMRUList;
  bool MainWindowMaximized = false;
  struct {
    std::int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  } MainWindowRect;
  struct {
    std::int32_t MarginL = 0, MarginT = 0, MarginR = 0, MarginB = 0;
  } Margins;
  std::int32_t MagnifierZoom = 0;
  std::int32_t Language = 0;
  bool UseDirectX = false;
  struct {
    std::int32_t Width = 0, Height = 0;
  } MaxImageSize;
  QStringList DecayTable;
  QStringList MaterialTable;
};

// Valid from InitVelumoGlobals to SaveVelumoGlobals.
extern VelumoGlobalsRec* AppGlobals;
// The text the text tool places, as the main window's text bar holds it.
extern QString TextToolText;

// Builds the record, loads both message sets of the language (and may end
// the process when they are missing), reads the start-up settings.
void InitVelumoGlobals();
// Writes the record back, closes the settings, frees the message sets and
// the record.
void SaveVelumoGlobals();

// The program's name as message boxes show it in their title bar; empty
// before the globals exist. The windowing system is given titles as they
// are, with no name of the program added.
QString AppTitle();

inline constexpr char16_t kEditionWord[] = u"ZEFFROM";

// "<edition> <major>.<minor>.<release> B<build>", each number its 16 bits
// taken as signed.
std::u16string FormatAppVersionText(std::u16string_view edition,
                                    const Varix::TModuleVersionInfo& version);

}  // namespace velumo

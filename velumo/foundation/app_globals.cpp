/*
 * Builds the program-wide settings record at start-up and takes it apart at shutdown.
 * InitVelumoGlobals creates the record and opens its ini file first, since the recent-jobs list,
 * window placement, margins and start-up options are all read through that file. The two CSV
 * tables are loaded as plain lines, and a failure there becomes a start-up report.
 * SaveVelumoGlobals writes the session values back through the same ini file, then frees the
 * record.
 */
#include "velumo/foundation/app_globals.h"

#include <QLocale>
#include <clocale>
#include <fstream>
#include <iterator>

#include "platform/lintra/charset.h"
#include "velumo/foundation/folders.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/startup_report.h"
#include "velumo/foundation/tlstr.h"

namespace velumo {

// Owned here through a raw pointer: null until InitVelumoGlobals runs and again once
// SaveVelumoGlobals has finished.
VelumoGlobalsRec* AppGlobals = nullptr;
QString TextToolText;

QString AppTitle() {
  return AppGlobals ? QString::fromStdU16String(AppGlobals->AppName) : QString();
}

namespace {

// A table file larger than this is not one of ours.
constexpr std::uintmax_t kMaxTableFile = 1u << 20;
constexpr char16_t kJobMRUList[] = u"JobMRUList";

// The lines of a data file, unchanged; false and why when it cannot be read.
bool ReadLines(const std::filesystem::path& path, QStringList& lines, QString& why) {
  // With an error code, file_size reports a missing file here instead of throwing.
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    why = QStringLiteral("cannot open the file");
    return false;
  }
  if (size > kMaxTableFile) {
    why = QStringLiteral("the file is too large");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file whose size could be read but which would not open arrives here with the fail bit set
  // and the end bit clear.
  if (!in.good() && !in.eof()) {
    why = QStringLiteral("cannot read the file");
    return false;
  }
  std::u16string text = Lintra::DecodeText(bytes);
  QString all = QString::fromUtf16(text.data(), qsizetype(text.size()));
  all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines = all.split(u'\n');
  // A closing newline makes split add an empty last entry: "a\nb\n" gives "a", "b" and "". One
  // such entry is dropped, so blank lines before it survive and an empty file gives an empty
  // table.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return true;
}

// On failure the table is left empty, so callers must cope with one that has no lines.
void LoadTable(const char16_t* name, QStringList& table) {
  QString why;
  if (ReadLines(ResolveDataFile(name), table, why)) return;
  table.clear();
  TLStr text;
  text.printf(u"[VelumoGlobals::InitVelumoGlobals]\n\nException: %s\n\n[File %s]",
              {TLStr(why).ToU16(), std::u16string(name)});
  ReportStartupProblem(text.ToQString());
}

}  // namespace

// Each part is cut to a signed 16-bit number before it is widened for %ld, so 2, 1, 0 and 345
// print as "2.1.0 B345" after the edition, while a build of 40000 would print as -25536.
std::u16string FormatAppVersionText(std::u16string_view edition,
                                    const Varix::TModuleVersionInfo& v) {
  TLStr text;
  text.printf(u"%s %ld.%ld.%ld B%ld",
              {std::u16string(edition), std::int64_t(std::int16_t(v.Major)),
               std::int64_t(std::int16_t(v.Minor)), std::int64_t(std::int16_t(v.Release)),
               std::int64_t(std::int16_t(v.Build))});
  return text.ToU16();
}

void InitVelumoGlobals() {
  // Numbers are written and read with '.' whatever the system says.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());

  // A repeated call starts from a new record, which leaves references into the former one
  // dangling.
  delete AppGlobals;
  AppGlobals = new VelumoGlobalsRec();
  VelumoGlobalsRec& g = *AppGlobals;
  const TVelumoFolders& folders = Folders();
  g.DataFolder = folders.Data;
  g.IniFileName = folders.Config / "Zeffrom.ini";
  g.IniFile = std::make_unique<Varix::TIniFile>(g.IniFileName, folders.Support / "Zeffrom.ini");
  g.VersionInfo = Varix::GetModuleVersionInfo(VELUMO_VERSION_MAJOR, VELUMO_VERSION_MINOR,
                                              VELUMO_VERSION_PATCH, VELUMO_BUILD_NUMBER);
  g.JobMRUList = std::make_unique<Varix::TMRUFileList>();
  g.JobMRUList->LoadFromIniFile(*g.IniFile, kJobMRUList);

  g.EditionName = kEditionWord;
  TLStr text;
  text.printf(u"%s", {std::u16string(kEditionWord)});
  g.AppName = text.ToU16();
  g.AppVersionText = FormatAppVersionText(kEditionWord, g.VersionInfo);

  InitLanguage();

  Varix::TIniFile& ini = *g.IniFile;
  g.MainWindowMaximized = ini.ReadBool(u"LastSession", u"MainWindowMaximized", false);
  // After a maximized session the stored corners are not read, and the rectangle stays as the new
  // record made it.
  if (!g.MainWindowMaximized) {
    g.MainWindowRect.X1 = ini.ReadInteger(u"LastSession", u"MainWindowX1", -1);
    g.MainWindowRect.Y1 = ini.ReadInteger(u"LastSession", u"MainWindowY1", -1);
    g.MainWindowRect.X2 = ini.ReadInteger(u"LastSession", u"MainWindowX2", -1);
    g.MainWindowRect.Y2 = ini.ReadInteger(u"LastSession", u"MainWindowY2", -1);
  }
  g.Margins.MarginL = ini.ReadInteger(u"Printer", u"MarginL", 0);
  g.Margins.MarginR = ini.ReadInteger(u"Printer", u"MarginR", 0);
  g.Margins.MarginT = ini.ReadInteger(u"Printer", u"MarginT", 0);
  g.Margins.MarginB = ini.ReadInteger(u"Printer", u"MarginB", 0);
  std::int32_t zoom = ini.ReadInteger(u"StartUp", u"MagnifierZoom", 8);
  // Keeps the zoom even and at least 8: 5 becomes 8, 9 becomes 10, 12 stays.
  if (zoom < 8) zoom = 8;
  if (zoom % 2) ++zoom;
  g.MagnifierZoom = zoom;

  LoadTable(u"DECAY.CSV", g.DecayTable);
  LoadTable(u"MATERIAL.CSV", g.MaterialTable);

  g.Language = ini.ReadInteger(u"StartUp", u"Language", 1);
  g.UseDirectX = ini.ReadBool(u"StartUp", u"UseDirectX", false);
  g.MaxImageSize.Width = ini.ReadInteger(u"StartUp", u"P81099B7C751D", 32000);
  g.MaxImageSize.Height = ini.ReadInteger(u"StartUp", u"P3456A482C4CE", 32000);
}

// The StartUp values are not written here, so a change to them in the record is not kept by this
// call.
void SaveVelumoGlobals() {
  if (!AppGlobals) return;
  VelumoGlobalsRec& g = *AppGlobals;
  Varix::TIniFile& ini = *g.IniFile;
  g.JobMRUList->SaveToIniFile(ini, kJobMRUList);
  g.JobMRUList.reset();
  ini.WriteBool(u"LastSession", u"MainWindowMaximized", g.MainWindowMaximized);
  ini.WriteInteger(u"LastSession", u"MainWindowX1", g.MainWindowRect.X1);
  ini.WriteInteger(u"LastSession", u"MainWindowY1", g.MainWindowRect.Y1);
  ini.WriteInteger(u"LastSession", u"MainWindowX2", g.MainWindowRect.X2);
  ini.WriteInteger(u"LastSession", u"MainWindowY2", g.MainWindowRect.Y2);
  ini.WriteInteger(u"Printer", u"MarginL", g.Margins.MarginL);
  ini.WriteInteger(u"Printer", u"MarginR", g.Margins.MarginR);
  ini.WriteInteger(u"Printer", u"MarginT", g.Margins.MarginT);
  ini.WriteInteger(u"Printer", u"MarginB", g.Margins.MarginB);
  // Must follow the last write, because ini refers to the object freed here.
  g.IniFile.reset();
  FreeMsgSets();
  // The global is nulled before the record is destroyed, so a second call returns at the check
  // above.
  delete std::exchange(AppGlobals, nullptr);
}

}  // namespace velumo

/*
 * Works out the program's folders from the environment, keeps them for the process and finds data
 * files in them by checked names. InitFolders fills the shared g_folders, and Folders does so
 * itself when asked first. The private temporary folder has a life of its own: made on first
 * request, removed at exit or on demand, and made anew if asked for after that.
 */
#include "velumo/foundation/folders.h"

#include <unistd.h>
#include <QSettings>
#include <QString>

#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/fondix/made_files.h"
#include "platform/varix/temp_files.h"

namespace velumo {

namespace fs = std::filesystem;

namespace {

constexpr char kTempFolderPrefix[] = "velumo-";

std::optional<TVelumoFolders> g_folders;
std::unique_ptr<Varix::TLockedTempFolder> g_tempFolder;
// Tells "not asked yet" from "asked and failed", so a failed attempt is not repeated on each call.
bool g_tempTried = false;

// A variable set to nothing counts as unset.
fs::path EnvPath(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? fs::path(v) : fs::path();
}

// An XDG folder, or its default below the home folder.
fs::path XdgFolder(const char* variable, const char* fallback) {
  fs::path p = EnvPath(variable);
  // A relative value is ignored like an unset one. XDG_CACHE_HOME=/x gives /x/VelumoData; without
  // it HOME=/home/u gives /home/u/.cache/VelumoData.
  if (!p.empty() && p.is_absolute()) return p / "VelumoData";
  fs::path home = EnvPath("HOME");
  if (home.empty()) home = fs::temp_directory_path();
  return home / fallback / "VelumoData";
}

fs::path ExecutableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec) : exe.parent_path();
}

bool IsNameChar(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

void InitFolders(const fs::path& programDir) {
  TVelumoFolders f;
  f.Support = EnvPath("VELUMO_SUPPORT_DIR");
  // Normalised as text, without touching the disk: /opt/v/bin becomes /opt/v/share/velumo.
  if (f.Support.empty()) f.Support = (programDir / ".." / "share" / "velumo").lexically_normal();
  fs::path home = EnvPath("VELUMO_HOME");
  // VELUMO_HOME outranks the XDG variables but does not move the support folder.
  if (!home.empty()) {
    f.Config = home / "config";
    f.Data = home / "data";
    f.Cache = home / "cache";
  } else {
    f.Config = XdgFolder("XDG_CONFIG_HOME", ".config");
    f.Data = XdgFolder("XDG_DATA_HOME", ".local/share");
    f.Cache = XdgFolder("XDG_CACHE_HOME", ".cache");
  }
  g_folders = f;
  // The record of the files the program makes beside the user's.
  Fondix::SetMadeFilesFolder(f.Cache / "made-files");
  // Qt's own settings (the file dialogs' state, "QtProject.conf") go with
  // the program's, not to the user's ~/.config.
  const QString config = QString::fromStdU16String(f.Config.u16string());
  // setPath does not reach QSettings objects that already exist, so InitFolders has to run before
  // they are made.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
}

const TVelumoFolders& Folders() {
  if (!g_folders) InitFolders(ExecutableFolder());
  return *g_folders;
}

const fs::path& PrivateTempFolder() {
  // Gives the returned reference something lasting to point to when no folder could be made.
  static const fs::path none;
  if (!g_tempTried) {
    g_tempTried = true;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    // Held locked while the process runs: the next start of any copy
    // removes it once the process is gone, however it ended.
    auto made = ec ? nullptr : std::make_unique<Varix::TLockedTempFolder>(base, kTempFolderPrefix);
    if (made && made->Made()) {
      g_tempFolder = std::move(made);
      // A folder made again after a removal registers the function once more; the extra run finds
      // no folder and returns.
      std::atexit(RemovePrivateTempFolder);
    }
  }
  return g_tempFolder ? g_tempFolder->Path() : none;
}

void RemovePrivateTempFolder() {
  if (!g_tempFolder) return;
  std::error_code ec;
  fs::remove_all(g_tempFolder->Path(), ec);
  g_tempFolder.reset();
  // Lets the next PrivateTempFolder call make a new folder.
  g_tempTried = false;
}

std::size_t RemoveDeadPrivateTempFolders() {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  // Must look for the same prefix that PrivateTempFolder uses, or left folders would not be found.
  return ec ? 0 : Varix::RemoveDeadTempFolders(base, kTempFolderPrefix);
}

bool IsPlainName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (!IsNameChar(c)) return false;
  return true;
}

// "ITA" and "en" pass; "en-US" fails on its hyphen.
bool IsLanguageCode(std::u16string_view code) {
  if (code.size() < 2 || code.size() > 8) return false;
  for (char16_t c : code)
    if (c == '.' || c == '_' || c == '-' || !IsNameChar(c)) return false;
  return true;
}

fs::path ResolveDataFile(std::u16string_view name) {
  fs::path rel;
  for (std::size_t from = 0;;) {
    std::size_t slash = name.find(u'/', from);
    std::u16string_view part =
        name.substr(from, slash == std::u16string_view::npos ? slash : slash - from);
    // An empty part fails too, so an empty name, a leading or trailing slash and "a//b" all give
    // the empty path, as ".." does.
    if (!IsPlainName(part)) return {};
    rel /= fs::path(std::u16string(part));
    if (slash == std::u16string_view::npos) break;
    from = slash + 1;
  }
  std::error_code ec;
  fs::path user = Folders().Data / rel;
  // An error while looking counts as "not there" and leads to the support path.
  if (fs::exists(user, ec)) return user;
  return Folders().Support / rel;
}

}  // namespace velumo

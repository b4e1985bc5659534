/*
 * Loads the main texts and the command tables of the language the settings name, and fetches texts
 * from them by id. InitLanguage must run before the lookups; until then, and after FreeMsgSets,
 * they give empty texts. Plain lookups read text through the set, which has ExpandProc as its
 * variable callback, while messages with arguments take the raw text and expand it in Fill before
 * formatting.
 */
#include "velumo/foundation/messages.h"
#include "velumo/foundation/qt_translations.h"

#include <filesystem>
#include <utility>

#include "platform/fondix/std_interface.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/folders.h"
#include "velumo/foundation/startup_report.h"

namespace velumo {

Avvix::IMsgSet* MainMsgSet = nullptr;
Avvix::IMsgSet* CmdMsgSet = nullptr;

namespace {

constexpr std::size_t kMaxCodeLength = 255;

bool IsVariableName(std::u16string_view name) {
  if (name.empty()) return false;
  for (char16_t c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

void ExpandProc(std::u16string_view text, std::u16string& out, std::size_t capacity, void*) {
  out = ExpandMsgVariable(text, capacity);
}

QString ToQString(const std::u16string& s) {
  return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

QString PathText(const std::filesystem::path& p) {
  return QString::fromStdString(p.string());
}

// The file of a language, or the bare name (never touched on disk) when the
// code is not a plain one.
std::filesystem::path LanguageFile(const std::u16string& prefix, const std::u16string& code) {
  // A code that fails the check never reaches ResolveDataFile; the path then serves only to name
  // the file in the error report.
  if (!IsLanguageCode(code)) return std::filesystem::path(prefix + code);
  return ResolveDataFile(prefix + code);
}

}  // namespace

std::u16string LanguageEntry(std::int32_t n) {
  std::string key = "Language" + std::to_string(n);
  std::u16string k(key.begin(), key.end());
  // Without settings the fallback entry still yields a usable code, ITA, and so the file
  // Velumo.ITA.
  if (!AppGlobals || !AppGlobals->IniFile) return u"Italiano|ITA";
  return AppGlobals->IniFile->ReadString(u"StartUp", k, u"Italiano|ITA");
}

std::u16string LanguageCode(std::u16string_view entry) {
  std::size_t bar = entry.find(u'|');
  // "Italiano|ITA" has its bar at 8, so the code starts at 9 and is "ITA"; an entry without a bar
  // is taken whole.
  std::u16string_view code = bar == std::u16string_view::npos ? entry : entry.substr(bar + 1);
  return std::u16string(code.substr(0, kMaxCodeLength));
}

std::u16string ExpandMsgVariable(std::u16string_view text, std::size_t capacity) {
  std::u16string work(text);
  for (std::size_t from = 0;;) {
    std::size_t p = work.find(u"%%", from);
    if (p == std::u16string::npos) break;
    std::size_t q = work.find(u"%%", p + 2);
    if (q == std::u16string::npos) break;
    std::u16string_view name(work.data() + p + 2, q - p - 2);
    // A "%%" that opens no variable is a printf percent sign: left alone.
    if (!IsVariableName(name)) {
      // Only the first marker is skipped, since the second may open a real variable. In "50%% of
      // %%APPNAME%%" the name between the markers is " of ", which is refused for its spaces; the
      // search resumes at 4 and finds the marker at 8.
      from = p + 2;
      continue;
    }
    std::u16string value;
    if (AppGlobals && name == u"APPNAME") value = AppGlobals->EditionName;
    if (AppGlobals && name == u"APPVER") value = AppGlobals->AppVersionText;
    work.replace(p, q + 2 - p, value);
    // Values are not expanded again: a value holding markers cannot loop.
    from = p + value.size();
  }
  // Capacity counts a terminator, so 2048 leaves at most 2047 characters; a capacity of 0 means no
  // cut.
  if (capacity > 0 && work.size() > capacity - 1) work.resize(capacity - 1);
  return work;
}

Avvix::IMsgSet* AllocMsgSet() {
  Avvix::IMsgSet* set = Avvix::AllocMsgSet();
  if (set) set->SetVarCallback(ExpandProc, nullptr);
  return set;
}

void FreeMsgSets() {
  Fondix::StdClassFree(std::exchange(MainMsgSet, nullptr));
  Fondix::StdClassFree(std::exchange(CmdMsgSet, nullptr));
}

void InitLanguage() {
  // Frees the sets of an earlier call first, so a repeated call does not leak them; texts are
  // empty until the new ones load.
  FreeMsgSets();
  MainMsgSet = AllocMsgSet();
  CmdMsgSet = AllocMsgSet();
  std::int32_t n = AppGlobals && AppGlobals->IniFile
                       ? AppGlobals->IniFile->ReadInteger(u"StartUp", u"Language", 1)
                       : 1;
  std::u16string code = LanguageCode(LanguageEntry(n));

  std::filesystem::path mainFile = LanguageFile(u"Velumo.", code);
  std::error_code ec;
  // The code is tested first, so a refused one is never looked up on disk.
  if (!IsLanguageCode(code) || !std::filesystem::is_regular_file(mainFile, ec))
    ReportStartupFailure(QStringLiteral("Error: file not found \n") + PathText(mainFile) + ".");
  // The main file exists by now, so a failed read is reported as a problem and loading goes on; a
  // failed command table is reported as a failure.
  if (MainMsgSet->Load(mainFile) != 0)
    ReportStartupProblem(QStringLiteral("Error: could not read the file\n") + PathText(mainFile) +
                         ".\n\nThe application might be unstable.");

  std::filesystem::path cmdFile = LanguageFile(u"Support/Cmds/CMDTABLES.", code);
  if (CmdMsgSet->Load(cmdFile) != 0)
    ReportStartupFailure(QStringLiteral("Error: could not read the file\n") + PathText(cmdFile) +
                         ".\n\nThe application will now be terminated.");
  // Qt's own buttons and dialogs follow; without its translation they stay
  // in English.
  InstallQtTranslations(code);
}

QString GetMsg(MsgRef<> id) {
  std::u16string text;
  if (!MainMsgSet || MainMsgSet->GetMsgText(id.id(), text) != 0) return {};
  return ToQString(text);
}

TLStr GetCmdMsg(CmdMsgRef<> id) {
  std::u16string text;
  if (!CmdMsgSet || CmdMsgSet->GetMsgText(id.id(), text) != 0) return TLStr();
  return TLStr(text);
}

namespace detail {

std::u16string RawText(Avvix::IMsgSet* set, std::uint32_t id) {
  std::u16string text;
  if (set) set->GetRawText(id, text);
  return text;
}

QString Fill(Avvix::IMsgSet* set, std::uint32_t id, const std::vector<Avvix::FormatArg>& args) {
  std::u16string raw = RawText(set, id);
  if (raw.empty()) return {};
  std::u16string out;
  // Variables are expanded before the arguments go in, so markers inside an argument stay as they
  // are. The expansion is uncut, leaving the length limit to the formatting, which knows the final
  // text.
  Avvix::FormatChecked(ExpandMsgVariable(raw, 0), args, out, kMsgCapacity);
  return ToQString(out);
}

}  // namespace detail

}  // namespace velumo

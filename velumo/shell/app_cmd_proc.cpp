/*
 * Connects command names typed by the user to the main window's numeric commands. A fixed table
 * pairs each registration id with a handler factory; the root context looks up the name for that
 * id in CmdMsgSet and registers the two together. A menu handler made by such a factory passes its
 * stored code to the processor, which asks the main form to execute it. The context also loads
 * message sets on request, for names that begin with an asterisk.
 */
#include "velumo/shell/app_cmd_proc.h"

#include <new>

#include "platform/haxel/haxel_factories.h"
#include "platform/ordix/input_grammar.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/folders.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"

namespace velumo {
namespace {

// A factory receives only the entry and the processor, so the command id is built into the
// function itself, one instance per id. Returns null when memory runs out.
template <std::uint16_t Id>
Ordix::ICmdHandler* MakeAppCmd(const Ordix::TCmdCtxRegEntry* entry,
                               Ordix::ICmdProcessor* processor) {
  return new (std::nothrow) ICHAppMenuCmd(entry, processor, Id);
}

// Registration id, command id; the last two rows are ready-made handlers.
// clang-format off
#define ROW(reg, id) {reg, &MakeAppCmd<id>}
// The ids follow no formula (5305 gives 408, 5306 gives 406), and two registrations may share a
// command: 5016 and 5204 both run 305.
constexpr TAppCmdRow kRows[] = {
    ROW(5000, 101),  ROW(5001, 102),  ROW(5002, 103),  ROW(5003, 104),  ROW(5004, 105),
    ROW(5005, 106),  ROW(5006, 107),  ROW(5007, 108),  ROW(5008, 109),  ROW(5009, 110),
    ROW(5010, 111),  ROW(5011, 112),  ROW(5012, 113),  ROW(5013, 114),  ROW(5014, 115),
    ROW(5015, 151),  ROW(5016, 305),  ROW(5018, 200),  ROW(5100, 201),  ROW(5101, 202),
    ROW(5102, 203),  ROW(5103, 204),  ROW(5104, 205),  ROW(5105, 206),  ROW(5106, 208),
    ROW(5107, 209),  ROW(5108, 210),  ROW(5200, 301),  ROW(5201, 302),  ROW(5202, 303),
    ROW(5203, 304),  ROW(5204, 305),  ROW(5205, 306),  ROW(5206, 307),  ROW(5300, 401),
    ROW(5301, 402),  ROW(5302, 403),  ROW(5303, 404),  ROW(5304, 405),  ROW(5305, 408),
    ROW(5306, 406),  ROW(5307, 407),  ROW(5308, 410),  ROW(5309, 411),  ROW(5310, 414),
    ROW(5311, 413),  ROW(5312, 415),  ROW(5313, 416),  ROW(5400, 501),  ROW(5401, 502),
    ROW(5402, 503),  ROW(5403, 504),  ROW(5404, 505),  ROW(5405, 506),  ROW(5406, 507),
    ROW(5407, 508),  ROW(5500, 584),  ROW(5501, 551),  ROW(5502, 552),  ROW(5503, 553),
    ROW(5504, 554),  ROW(5505, 555),  ROW(5506, 556),  ROW(5507, 557),  ROW(5508, 585),
    ROW(5509, 579),  ROW(5510, 580),  ROW(5511, 581),  ROW(5512, 582),  ROW(5513, 583),
    ROW(5514, 586),  ROW(5600, 701),  ROW(5602, 652),  ROW(5603, 653),  ROW(5604, 654),
    ROW(5605, 655),  ROW(5606, 656),  ROW(5607, 657),  ROW(5608, 658),  ROW(5609, 659),
    ROW(5610, 660),  ROW(5611, 661),  ROW(5612, 662),  ROW(5613, 663),  ROW(5614, 667),
    ROW(5615, 671),  ROW(5616, 702),  ROW(5617, 703),  ROW(5618, 704),  ROW(5619, 705),
    ROW(5620, 706),  ROW(5621, 707),  ROW(5622, 708),  ROW(5800, 905),  ROW(5801, 903),
    ROW(5802, 904),  ROW(5803, 901),  ROW(5900, 1303), ROW(5901, 1304), ROW(5902, 1305),
    ROW(5903, 1306), ROW(5904, 1307), ROW(5905, 1308), ROW(5906, 1310), ROW(6000, 1402),
    ROW(6001, 1401), {1000, &Haxel::ICHVer::CreateHandler},
    {1001, &Haxel::ICHSysInfo::CreateHandler},
};
#undef ROW
// clang-format on
static_assert(std::size(kRows) == 108);

}  // namespace

std::span<const TAppCmdRow> AppCmdRows() {
  return kRows;
}

// Finds the code by building a throwaway handler without entry or processor and asking it; the
// adopted reference frees it on return. So 5204 gives 305, and an id not in the table gives 0.
std::uint16_t AppCmdIdOf(std::uint32_t registrationId) {
  for (const TAppCmdRow& row : kRows) {
    if (row.registrationId != registrationId) continue;
    // The factories are ours only when they make menu handlers.
    auto probe = Fondix::StdRef<Ordix::ICmdHandler>::Adopt(row.factory(nullptr, nullptr));
    auto* menu = dynamic_cast<ICHMenuCmdBase*>(probe.get());
    return menu ? std::uint16_t(menu->GetAppCmdCode()) : 0;
  }
  return 0;
}

// Returns 1 both when there is no main window and when it did not run the code; the data argument
// is unused.
int IAppCmdProc::ExecAppCmd(std::uint16_t code, std::uint32_t) {
  TFenzoMainForm* main = TFenzoMainForm::Instance();
  return main && main->ExecCommand(code) ? 0 : 1;
}

ICHMenuCmdBase::ICHMenuCmdBase(const Ordix::TCmdCtxRegEntry* entry, Ordix::ICmdProcessor* processor,
                               unsigned code)
    : ICmdHandlerImp(entry, processor), code_(code) {
  // The definition is loaded only when part 4 names something. A failed load is reported with all
  // five parts, but the handler is still constructed with its code.
  if (GetDefPart(4).empty() || LoadCmdDef(nullptr) != 0) return;
  QString text = QStringLiteral("ICADToolCmdHandler: message file not found!\n\rCmd def. is [");
  for (int i = 0; i < 5; ++i) text += QString::fromStdU16String(GetDefPart(i)) + ';';
  TMsgBox::Show(text + "].", TMsgIcon::kInformation, TMsgButtons::kOk);
}

int ICHMenuCmdBase::RunMenuCmd() {
  Ordix::ICmdProcessor* processor = GetProcessor();
  // A missing processor and a command that did not run both end as 2. The code is narrowed to 16
  // bits, which holds every id in the table.
  return processor && processor->ExecAppCmd(std::uint16_t(code_), 0) == 0 ? 0 : 2;
}

// For "*abc : def" the file is "abc" and the section "def", both trimmed, and only that section is
// loaded; "*abc" loads the whole file. The result is cleared first, so the failures found here
// leave it null.
int IAppCmdCtx::QueryInterfaceByName(const char16_t* name, void** out) {
  if (out) *out = nullptr;
  if (!name || !out) return Ordix::kBadArgument;
  const std::u16string_view text(name);
  if (text.empty() || text.front() != u'*')
    return IRootCmdContextImp::QueryInterfaceByName(name, out);
  const std::u16string_view rest = text.substr(1);
  const std::size_t colon = rest.find(u':');
  const std::u16string file(
      colon == std::u16string_view::npos ? rest : Ordix::TrimBlanks(rest.substr(0, colon)));
  // Only plain names of our own folder.
  if (!IsPlainName(file)) return Ordix::kBadArgument;
  const std::filesystem::path path = ResolveDataFile(u"Support/Cmds/" + file);
  Avvix::IMsgSet* set = AllocMsgSet();
  if (!set) return Ordix::kCreationFailed;
  const int loaded = colon == std::u16string_view::npos
                         ? set->Load(path)
                         : set->LoadPart(path, Ordix::TrimBlanks(rest.substr(colon + 1)));
  if (loaded != 0) {
    // Ownership passes to the caller only on success; a set that failed to load is released here
    // and its error code handed back.
    set->Release();
    return loaded;
  }
  *out = set;
  return Ordix::kOk;
}

int IAppCmdCtx::RegisterAppCommands() {
  if (!CmdMsgSet) return Ordix::kOk;
  for (const TAppCmdRow& row : kRows) {
    char16_t text[256];
    // A row without a text in the current set is skipped, so that command cannot be started by
    // name; the others still register.
    if (CmdMsgSet->GetMsgText(row.registrationId, text, 256) != 0) continue;
    RegisterCmd(text, row.factory, nullptr, row.registrationId, nullptr);
  }
  return Ordix::kOk;
}

int IAppCmdCtx::UnregisterAppCommands() {
  return UnregisterAllCmds();
}

}  // namespace velumo

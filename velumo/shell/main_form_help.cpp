// The main window's help command.
#include <QDesktopServices>
#include <QUrl>
#include <filesystem>

#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/desktop_open.h"
#include "velumo/foundation/folders.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/shell/main_form.h"

namespace velumo {
namespace {

// The handler lives in a static built at first use, shared by Open and Install. While it is empty,
// Open goes to the desktop.
TDesktopOpener::THandler& OpenerHandler() {
  static TDesktopOpener::THandler handler;
  return handler;
}

// Documents only: the help never runs a program.
bool IsHelpDocument(const std::filesystem::path& path) {
  std::u16string ext = path.extension().u16string();
  // Only ASCII capitals are lowered: 'P' (0x50) becomes 'p' (0x70), so ".PDF" passes as ".pdf".
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c += 0x20;
  return ext == u".html" || ext == u".htm" || ext == u".pdf";
}

}  // namespace

bool TDesktopOpener::Open(const QString& path) {
  if (OpenerHandler()) return OpenerHandler()(path);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

TDesktopOpener::THandler TDesktopOpener::Install(THandler handler) {
  // The previous handler goes back to the caller, who can install it again later; installing an
  // empty one returns Open to the desktop.
  return std::exchange(OpenerHandler(), std::move(handler));
}

void TMainForm::DoCmd_HelpOpenHelp() {
  // Language 1 stands in while the globals do not exist yet.
  const std::int32_t n = AppGlobals ? AppGlobals->Language : 1;
  std::u16string name = u"VelumoEng.chm";
  if (AppGlobals && AppGlobals->IniFile)
    name = AppGlobals->IniFile->ReadString(u"HelpSystem", QString::number(n).toStdU16String(),
                                           u"VelumoEng.chm");
  const std::filesystem::path path = ResolveDataFile(name);
  std::error_code ec;
  // With the error code a failed file check answers false instead of throwing, and the user gets
  // the message below.
  if (!path.empty() && IsHelpDocument(path) && std::filesystem::is_regular_file(path, ec)) {
    const QString page = QString::fromStdU16String(path.u16string());
    // Without a program for the page the user learns where it is.
    if (!TDesktopOpener::Open(page))
      TMsgBox::Show(FormatMsg(msg::m7036, Text(page)), TMsgIcon::kWarning);
    // Leaves also when opening failed, so the user never sees both messages.
    return;
  }
  TMsgBox::Show(FormatMsg(msg::m7035, Text(name)), TMsgIcon::kCritical);
}

}  // namespace velumo

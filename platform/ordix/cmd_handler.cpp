/*
 * Gives handlers their common ground: the definition's texts, prompt messages found through the
 * entry's context, and a Start that runs the menu command and ends at once.
 */
#include "platform/ordix/cmd_handler.h"

#include "platform/ordix/cmd_io_target.h"

namespace Ordix {

ICmdHandlerImp::ICmdHandlerImp(const TCmdCtxRegEntry* entry, ICmdProcessor* processor)
    : entry_(entry), processor_(processor) {
  // Copied, so GetDefPart does not depend on the entry staying registered.
  if (entry) definition_ = entry->definition;
}

const std::u16string& ICmdHandlerImp::GetDefPart(int index) const {
  static const std::u16string kNone;
  return index >= 0 && index < 5 ? definition_[std::size_t(index)] : kNone;
}

int ICmdHandlerImp::LoadCmdDef(const char16_t* from) {
  const std::u16string name = from ? std::u16string(from) : definition_[4];
  ICmdContext* context = Context();
  if (name.empty() || !context) return 0;
  void* set = nullptr;
  if (context->QueryInterfaceByName(name.c_str(), &set) != kOk || !set) return 0;
  // The query has already added a reference, which Adopt takes over without counting again.
  prompts_ = Fondix::StdRef<Avvix::IMsgSet>::Adopt(static_cast<Avvix::IMsgSet*>(set));
  return 1;
}

int ICmdHandlerImp::GetDefMsg(std::uint32_t id, std::u16string& text) const {
  text.clear();
  if (!prompts_) return kNo;
  return prompts_->GetMsgText(id, text) == 0 ? kOk : kNo;
}

int ICmdHandlerImp::Start(int) {
  // Any answer ends the handler as done; kWrongState only adds the error line.
  if (RunMenuCmd() == kWrongState)
    if (ICmdIOTarget* io = IO()) io->PrintError(kErrNotAvailable, 0);
  return kHandlerDone;
}

ICmdIOTarget* ICmdHandlerImp::IO() const {
  return processor_ ? processor_->GetIOTarget() : nullptr;
}

void ICmdHandlerImp::PrintMsg(std::uint32_t id) const {
  std::u16string text;
  ICmdIOTarget* io = IO();
  // A non-null io implies a non-null processor_, since IO gets it from there.
  if (io && processor_->GetMsg(id, text) == kOk) io->PrintLine(text.c_str());
}

}  // namespace Ordix

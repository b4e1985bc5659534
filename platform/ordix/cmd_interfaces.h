#pragma once
// The command manager's objects: the processor that reads what the user
// types, the tree of command contexts (one root, one child per image
// window) holding the registered commands, and the handlers that run them.
//
// A command is registered from its definition "name;aliases;options;
// default;promptset": the name is one word, matched without regard to case;
// aliases are comma-separated; options are the comma-separated keywords a
// running handler accepts; the prompt set names the messages its prompts
// come from ("*file:section", loaded through the contexts).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fondix/std_interface.h"
#include "platform/fondix/std_ref.h"
#include "platform/kartex/types.h"

namespace Ordix {

inline constexpr int kOk = 0;
inline constexpr int kNo = 1;
inline constexpr int kWrongState = 2;
inline constexpr int kBadArgument = 10;
inline constexpr int kNotImplemented = 21;
inline constexpr int kCreationFailed = 30;

// Answers of a handler's input operations.
inline constexpr int kHandlerGoesOn = 0;     // it still owns the prompt
inline constexpr int kHandlerDone = 1;       // it ended normally (reason 0)
inline constexpr int kHandlerCancelled = 2;  // it ended otherwise (reason 1)

// Reasons of CmdHandlerTerminated.
inline constexpr int kReasonDone = 0;
inline constexpr int kReasonCancelled = 1;

// What a running handler takes now.
inline constexpr std::uint32_t kExpectPoint = 1;
inline constexpr std::uint32_t kExpectValue = 2;
inline constexpr std::uint32_t kExpectText = 4;

class ICmdIOTarget;
class ICmdProcessor;
class ICmdContext;
class IRootCmdContext;
class ICmdHandler;
struct TCmdCtxRegEntry;

// Makes the handler of a registered command; null when it cannot.
using CmdHandlerFactory = ICmdHandler* (*)(const TCmdCtxRegEntry* entry, ICmdProcessor* processor);
// Non-zero when it wrote message id into the buffer (size units, zero-ended).
using GetMsgProc = int (*)(std::uint32_t id, char16_t* buffer, std::uint32_t size, void* user);
// Non-zero stops the enumeration.
using EnumCmdsProc = int (*)(const TCmdCtxRegEntry* entry, void* user);

class ICmdHandler : public virtual Fondix::IStdInterface {
 public:
  virtual const TCmdCtxRegEntry* GetEntry() const = 0;
  virtual ICmdProcessor* GetProcessor() const = 0;
  // Fields 0 to 4 of the definition.
  virtual const std::u16string& GetDefPart(int index) const = 0;
  // Loads the prompt messages of the definition's fifth field (null) or of
  // the given name: non-zero when loaded, 0 when not.
  virtual int LoadCmdDef(const char16_t* from) = 0;
  // A prompt message of the loaded set; 1 when absent.
  virtual int GetDefMsg(std::uint32_t id, std::u16string& text) const = 0;
  // 0 run, 2 not run, 21 not a menu command.
  virtual int RunMenuCmd() = 0;
  // Shows the prompt of the current step again.
  virtual int DoStep() = 0;

  // passive 1: the handler's tool was started otherwise (a button) and the
  // command line follows it. Answers kHandler...
  virtual int Start(int passive) = 0;
  virtual std::uint32_t Expects() const = 0;
  // Comma-separated keywords accepted now.
  virtual std::u16string GetOptions() const = 0;
  // coordinates: 2 or 3; imageCoordinates: the point was typed with "!".
  virtual int OnPoint(const Kartex::T_POINT3D& point, int coordinates, int imageCoordinates) = 0;
  virtual int OnValue(double value) = 0;
  virtual int OnText(std::u16string_view text) = 0;
  virtual int OnOption(std::size_t index) = 0;
  virtual int OnEmptyInput() = 0;
  // The processor ends the handler (a new command, a closed window).
  virtual int OnCancel(int reason) = 0;
  // Follows what the tool did meanwhile; kHandler... answers.
  virtual int Poll() = 0;
  // Kept-alive handlers that do not run: 0 when their tool has just become
  // active without them.
  virtual int WantsPassiveStart() = 0;
};

// A registered command.
struct TCmdCtxRegEntry {
  std::u16string name;
  std::vector<std::u16string> aliases;
  std::array<std::u16string, 5> definition;
  std::vector<std::u16string> folded;  // name and aliases, case-folded
  CmdHandlerFactory factory = nullptr;
  const void* user = nullptr;  // image windows: the tool name (const char16_t*)
  std::uint32_t registrationId = 0;
  std::uint16_t id = 0;
  ICmdContext* context = nullptr;
  Fondix::StdRef<ICmdHandler> keptAlive;
};

class ICmdContext : public virtual Fondix::IStdInterface {
 public:
  // 0 registered (*outId the command's id when outId is given), 10 for a
  // bad definition, 2 when the name or an alias is taken in this context.
  virtual int RegisterCmd(const char16_t* definition, CmdHandlerFactory factory, const void* user,
                          std::uint32_t registrationId, std::uint16_t* outId) = 0;
  virtual int UnregisterAllCmds() = 0;
  // Makes the command's handler now and keeps it until unregistered.
  virtual int CreateAndKeepAlive(ICmdProcessor* processor, std::uint16_t id) = 0;
  virtual int EnumCmds(EnumCmdsProc callback, void* user) = 0;
  virtual int SetSuperCtx(ICmdContext* super) = 0;
  virtual ICmdContext* GetSuperCtx() const = 0;
  virtual int RemoveChildCtx(ICmdContext* child) = 0;
  virtual int Activate() = 0;

  // The named object with a reference added, as the interface the name
  // stands for; 10 for a name nobody knows.
  virtual int QueryInterfaceByName(const char16_t* name, void** out) = 0;
  virtual int QueryDataValue(const char16_t* name, void* out) = 0;
  virtual int SelectTool(const char16_t* toolName, int flag) = 0;
  // flag bit 0 (kClickImage): image coordinates, else world coordinates;
  // bit 1 (kClickOwnZ): the point's Z was typed with it.
  virtual int SimulateClick(const Kartex::T_POINT3D* point, int flag) = 0;
  static constexpr int kClickImage = 1, kClickOwnZ = 2;
  // 0 handled.
  virtual int DispatchAppCmd(std::uint32_t code, void* data, int flag) = 0;
  virtual int CmdHandlerTerminated(const TCmdCtxRegEntry* entry, int reason) = 0;

  // The manager's own bookkeeping.
  virtual std::vector<const TCmdCtxRegEntry*> Entries() const = 0;
  virtual bool HoldsEntry(const TCmdCtxRegEntry* entry) const = 0;
  virtual ICmdHandler* RunningHandler() const = 0;
  virtual void SetRunningHandler(ICmdHandler* handler) = 0;
  virtual const std::vector<ICmdContext*>& Children() const = 0;
  // False once the context left its super context.
  virtual bool Attached() const = 0;
  virtual void Detach() = 0;
};

class IRootCmdContext : public virtual ICmdContext {
 public:
  virtual int SetCmdProcessor(ICmdProcessor* processor) = 0;
  virtual ICmdProcessor* GetCmdProcessor() const = 0;
  // The context last activated, the root itself when none.
  virtual ICmdContext* GetActiveCtx() const = 0;
  virtual void SetActiveCtx(ICmdContext* context) = 0;
};

class ICmdProcessor : public virtual Fondix::IStdInterface {
 public:
  virtual int SetGetMsgProc(GetMsgProc proc, void* user) = 0;
  virtual int SetIOTarget(ICmdIOTarget* target) = 0;
  virtual ICmdIOTarget* GetIOTarget() const = 0;
  virtual int SetRootCtx(IRootCmdContext* root) = 0;
  virtual IRootCmdContext* GetRootCtx() const = 0;
  // Starts the named command as if typed; 0 when a handler now owns the
  // prompt.
  virtual int RunCmd(const char16_t* name) = 0;
  // One line the user entered; 0 when a handler now owns the prompt,
  // non-zero when the standing prompt should show.
  virtual int HandleUserInput(const char16_t* line) = 0;
  // 0 handled.
  virtual int DispatchAppCmd(std::uint32_t code, void* data) = 0;
  virtual int ExecAppCmd(std::uint16_t code, std::uint32_t data) = 0;
  // The idle driver: running handlers follow their tools; a tool started
  // by a button gets its command line.
  virtual int IdlePoll() = 0;
  // A text of the command tables; 1 when there is none.
  virtual int GetMsg(std::uint32_t id, std::u16string& text) const = 0;
  // Ends the running handler of the context; 1 when none runs.
  virtual int CancelCmd(ICmdContext* context, int reason) = 0;
};

}  // namespace Ordix

#pragma once
// The program's command objects as the windows see them. The main window
// makes the processor, the root context, the output target and the command
// line, and sets these; each is null before it is made and after it goes.
#include <QString>

class QObject;

namespace Ordix {
class ICmdProcessor;
class ICmdIOTarget;
class ICmdContext;
}  // namespace Ordix

namespace velumo {

// The command line's contexts: one per window that takes commands; the one
// selected is shown.
class ICmdLineContexts {
 public:
  virtual bool PushContext(const QObject* owner) = 0;
  virtual bool PopContext(const QObject* owner) = 0;
  virtual bool SelectContext(const QObject* owner) = 0;
  virtual bool AddOutputLine(const QString& text) = 0;

 protected:
  ~ICmdLineContexts() = default;
};

extern Ordix::ICmdProcessor* CmdProcessor;
extern Ordix::ICmdIOTarget* AppCmdIOTarget;
// The root context, which holds the application commands.
extern Ordix::ICmdContext* AppRootCmdCtx;
extern ICmdLineContexts* CmdLineContexts;

}  // namespace velumo

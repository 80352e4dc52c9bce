// The dialog program: start-up, message loop and shutdown.
#include <csignal>
#include <cstdlib>

#include "ui/maindlg.h"
#include "ui/statdlg.h"
#include "ui/pm/pm.h"

int main(int argc, char** argv) {
  // A file size limit makes an export fail with its message and the partial
  // file removed, instead of ending the program in the middle of the file.
  std::signal(SIGXFSZ, SIG_IGN);
  hab = WinInitialize(0);
  const HMQ hmq = WinCreateMsgQueue(hab, 32);
  StartMainDialog(argc, argv);
  QMSG qmsg;
  while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);
  CloseMainDialog();
  // The worker of a pass abandoned on Cancel may still be blocked in I/O that
  // never returns. It is not waited for: its export has no name left (a
  // nameless file, or a temporary removed at the Cancel), so nothing of it
  // stays; nothing it uses is torn down under it, and no stream is flushed
  // (its export's would block as it does). The program ends here.
  if (WorkerOut()) std::_Exit(0);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return 0;
}

// The dialog program: start-up, message loop and shutdown.
#include <csignal>

#include "ui/lists.h"
#include "ui/maindlg.h"
#include "ui/pm/pm.h"

int main(int argc, char** argv) {
  // A file size limit makes an export fail with its message and the partial
  // file removed, instead of ending the program in the middle of the file.
  std::signal(SIGXFSZ, SIG_IGN);
  FillTypList();
  hab = WinInitialize(0);
  const HMQ hmq = WinCreateMsgQueue(hab, 32);
  StartMainDialog(argc, argv);
  QMSG qmsg;
  while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);
  CloseMainDialog();
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return 0;
}

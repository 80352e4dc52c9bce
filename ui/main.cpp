// The dialog program: start-up, message loop and shutdown.
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "ui/pm/pm.h"

int main(int argc, char** argv) {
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

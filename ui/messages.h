// Message boxes of the front end and the product information dialog.
#pragma once

#include <cstdint>
#include <string>

#include "ui/pm/pm.h"

// The main dialog (set by the start-up); owner of message 16.
extern HWND hwndDlg;

// Shows the message box of a result code, owned by `owner` (code 16: the main
// dialog), and returns when it is closed.
void HandleError(int16_t code, HWND owner);
// The same with the reason below the text, in parentheses ("": none).
void HandleError(int16_t code, HWND owner, const std::string& reason);
// A movable message box with an OK button and the default caption.
void DisplayMessage(HWND owner, ULONG style, const char* text);
// Procedure of the product information dialog 300 (loaded modeless).
MRESULT AboutProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Message boxes of the front end and the product information dialog.
#pragma once

#include <cstdint>
#include <string>

#include "front/messages.h"
#include "ui/pm/pm.h"

// The main dialog (set by the start-up); owner of message 16.
extern HWND hwndDlg;

// Shows the message box of a result code, owned by `owner` (code 16: the main
// dialog), with the reason (in English words, "": none) below the text in the
// edition's language, and returns when it is closed.
void HandleError(int16_t code, HWND owner, const std::string& reason = "");
// A movable message box with an OK button and the default caption, and a
// detail line below the text unless it is null or "".
void DisplayMessage(HWND owner, ULONG style, const char* text, const char* detail = nullptr);
// The edition's language for the shared texts of front/.
Lang EditionLang();
// Procedure of the product information dialog 300 (loaded modeless).
MRESULT AboutProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

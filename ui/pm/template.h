// Resources as data: dialog templates in dialog units, the string table, the
// help table, the icon and the picture. Each edition (ui/res/en, ui/res/de)
// defines one ResourceSet; each program defines EditionResources.
#pragma once

#include "ui/pm/pm.h"

enum class CtlClass : uint8_t { Button, Static, EntryField, ComboBox, SpinButton, Slider };

// Dialog units: x is a quarter of the dialog font's average character width, y
// an eighth of its height; (x, y) is the lower left corner, measured from the
// lower left of the dialog's client area. Drop-down controls include their
// open list in cy and show their entry at the top of that box.
struct CtlTemplate {
  CtlClass cls;
  USHORT id;
  PCSZ text;    // "~" marks the mnemonic; "#500" names a pointer or bitmap
  ULONG style;  // WS_*, and the class's BS_/SS_/ES_/CBS_/SPBS_/SLS_ and DT_ bits
  SHORT x, y, cx, cy;
  PCSZ font;     // "8.Helvetica", or nullptr for the dialog's font
  LONG fgColor;  // 0xRRGGBB, or -1 for the default
  LONG data;     // Slider: increments of its scale
};

struct DlgTemplate {
  USHORT id;
  PCSZ title;
  ULONG frameFlags;    // FCF_*
  SHORT x, y, cx, cy;  // relative to the owner dialog, or to the screen
  PCSZ font;           // nullptr: the layer's dialog font
  LONG bgColor;        // 0xRRGGBB, or -1 for the default
  const CtlTemplate* controls;
  int controlCount;
};

struct StringEntry {
  ULONG id;
  PCSZ text;
};

// Help table: per dialog its subtable (control -> panel) and extended panel.
struct HelpSubEntry {
  USHORT control;
  USHORT panel;
};
struct HelpTableEntry {
  USHORT window;    // dialog id
  USHORT subtable;  // subtable id
  USHORT extPanel;  // extended help panel
  const HelpSubEntry* entries;
  int entryCount;
};

struct ImageResource {
  ULONG id;
  const unsigned char* png;
  size_t size;
};

struct ResourceSet {
  PCSZ name;  // "en" or "de"
  BOOL german;
  const DlgTemplate* dialogs;
  int dialogCount;
  const StringEntry* strings;
  int stringCount;
  const HelpTableEntry* helpTable;  // resource IDH_TABLE, ended by window 0
};

extern const ResourceSet ResEnglish;  // ui/res/en
extern const ResourceSet ResGerman;   // ui/res/de

// The program's own edition: defined by ui/res/<edition>/edition.cpp, which
// only that edition's program links (the tests define their own).
const ResourceSet& EditionResources();

// The resources in use (the edition's, unless a test switched them).
const ResourceSet& PmResources();
void PmUseResources(const ResourceSet& res);
const DlgTemplate* PmFindDialog(ULONG id);

// Shared by both editions: the program's icon (pointer 500) and picture
// (bitmap 301), PNG images drawn at build time by ui/res/makeart.cpp.
extern const ImageResource ArtPointer500;
extern const ImageResource ArtBitmap301;

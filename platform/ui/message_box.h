// Message boxes and modal dialogs on GTK 3, transient for a window of ours or for a
// window of another program given by its X11 id.
#pragma once

#include <cstdint>

#include "platform/ui/messages.h"
#include "platform/win/wide_string.h"

typedef struct _GtkDialog GtkDialog;

namespace orv::ui {

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONHAND = MB_ICONERROR;
constexpr UINT MB_ICONSTOP = MB_ICONERROR;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONASTERISK = MB_ICONINFORMATION;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Starts GTK once, in the GTK module (gtk_module.h); false without a display or the module.
bool InitGtk();

// Shows the box and waits for the answer: IDOK, IDCANCEL, IDYES or IDNO. Closing the box
// gives IDCANCEL (IDOK for a box with OK alone). 0 when no box can be shown (no display);
// the text then goes to standard error so it is not lost.
int MessageBox(HWND owner, WStringView text, WStringView caption, UINT type);
// The same, transient for a window of another program (0: none).
int MessageBoxForX11Parent(std::uintptr_t parentXid, WStringView text, WStringView caption, UINT type);

// Runs a dialog (from GtkBuilder, say) modally until it answers, transient for the X11
// window (0: none), and gives gtk_dialog_run's response. The dialog stays; the caller
// destroys it.
int RunDialogModal(GtkDialog* dialog, std::uintptr_t parentXid);

}  // namespace orv::ui

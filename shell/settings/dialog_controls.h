// The controls of a running dialog, by their numeric ids, as the dialog procedures see
// them. The GTK dialogs implement it over their builder objects; tests use a fake, so
// that the procedures run without a display.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/types.h"

// Dialog ids and the ids of the controls they share.
constexpr int IDD_SETTINGS = 106;
constexpr int IDD_DISPLAY = 200;
constexpr int IDD_DISPLAY_MULTI = 201;
constexpr int IDD_SOUND = 2214;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

class DialogControls {
public:
    virtual ~DialogControls() = default;

    virtual void SetTitle(const std::string& text) = 0;
    virtual std::string Text(int id) = 0;
    virtual void SetText(int id, const std::string& text) = 0;
    virtual void Enable(int id, bool enabled) = 0;
    virtual bool Checked(int id) = 0;
    virtual void SetChecked(int id, bool checked) = 0;

    // Combo boxes: items with a value each; -1 selects nothing.
    virtual void ClearItems(int id) = 0;
    virtual void AddItem(int id, const std::string& text, std::intptr_t data) = 0;
    virtual void Select(int id, int index) = 0;
    virtual int Selection(int id) = 0;
    virtual std::intptr_t ItemData(int id, int index) = 0;

    // Trackbars.
    virtual void SetRange(int id, int low, int high) = 0;
    virtual void SetTickFrequency(int id, int frequency) = 0;
    virtual void SetPosition(int id, int position) = 0;
    virtual int Position(int id) = 0;

    // Tab controls.
    virtual void AddTab(int id, const std::string& text) = 0;
    virtual int CurrentTab(int id) = 0;

    // An information box over the dialog.
    virtual void ShowInformation(const std::string& caption, const std::string& text) = 0;
    // Runs another dialog owned by this one; its result.
    virtual int RunChildDialog(int dialogId) = 0;
    // Closes the dialog with the result.
    virtual void EndDialog(int result) = 0;
};

// What a dialog procedure does with the dialog's moments; ids are control ids.
class DialogProcedure {
public:
    virtual ~DialogProcedure() = default;
    virtual void OnInit(DialogControls& dlg) = 0;
    // A button, check box or radio button was clicked.
    virtual void OnCommand(DialogControls& dlg, int id) = 0;
    // A combo box's selection changed.
    virtual void OnSelectionChange(DialogControls&, int) {}
    // A tab control's tab changed.
    virtual void OnTabChange(DialogControls&, int) {}
};

// The controls of a dialog as plain state, with the hidden templates of the real
// descriptions, so that dialog procedures run without a display.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shell/settings/settings_dialogs.h"

// Keeps the state of each control in one map keyed by control id, so whatever a dialog procedure
// does ends up in plain fields that a test can read. Check, Choose and SwitchTab first write what
// the user would have changed and then notify the procedure, which reads it back through the
// overridden methods. Open has to come before them and before Click, because the procedure pointer
// is null until then. Looking up an id for the first time creates a control with default state, so
// ids need no declaring.
class FakeControls : public DialogControls {
public:
    struct Control {
        std::string text;
        bool enabled = true;
        bool checked = false;
        std::vector<std::pair<std::string, std::intptr_t>> items;
        int selection = -1;
        int low = 0, high = 0, tick = 0, position = 0;
        std::vector<std::string> tabs;
        int currentTab = -1;
    };

    FakeControls() {
        controls[IDC_TAB_TEMPLATE].text = "Monitor %d";
        controls[IDC_AUTOMATIC_TEMPLATE].text = "Automatic";
        controls[IDC_MODE_TEMPLATE].text = "%d by %d, %d bit color";
    }

    // Runs the procedure as the toolkit would: init, then the given steps.
    void Open(DialogProcedure& procedure) {
        // Only the address is kept, so the procedure must live as long as further steps are run on
        // it.
        procedure_ = &procedure;
        procedure.OnInit(*this);
    }
    void Click(int id) { procedure_->OnCommand(*this, id); }
    void Check(int id, bool checked) {
        controls[id].checked = checked;
        procedure_->OnCommand(*this, id);
    }
    void Choose(int id, int index) {
        controls[id].selection = index;
        procedure_->OnSelectionChange(*this, id);
    }
    void SwitchTab(int id, int tab) {
        controls[id].currentTab = tab;
        procedure_->OnTabChange(*this, id);
    }
    std::vector<std::string> ItemTexts(int id) {
        std::vector<std::string> out;
        for (auto& item : controls[id].items) out.push_back(item.first);
        return out;
    }

    void SetTitle(const std::string& text) override { title = text; }
    std::string Text(int id) override { return controls[id].text; }
    void SetText(int id, const std::string& text) override { controls[id].text = text; }
    void Enable(int id, bool enabled) override { controls[id].enabled = enabled; }
    bool Checked(int id) override { return controls[id].checked; }
    void SetChecked(int id, bool checked) override { controls[id].checked = checked; }
    void ClearItems(int id) override {
        // The selection goes with the items, since an old index would mean nothing in a new list.
        // AddItem selects nothing, so it stays -1 until Select or Choose sets it.
        controls[id].items.clear();
        controls[id].selection = -1;
    }
    void AddItem(int id, const std::string& text, std::intptr_t data) override {
        controls[id].items.emplace_back(text, data);
    }
    void Select(int id, int index) override { controls[id].selection = index; }
    int Selection(int id) override { return controls[id].selection; }
    // A bad index throws std::out_of_range; -1, meaning no selection, becomes a huge size_t and
    // throws too.
    std::intptr_t ItemData(int id, int index) override { return controls[id].items.at(size_t(index)).second; }
    void SetRange(int id, int low, int high) override {
        controls[id].low = low;
        controls[id].high = high;
    }
    void SetTickFrequency(int id, int frequency) override { controls[id].tick = frequency; }
    void SetPosition(int id, int position) override { controls[id].position = position; }
    int Position(int id) override { return controls[id].position; }
    void AddTab(int id, const std::string& text) override {
        controls[id].tabs.push_back(text);
        // The first tab added becomes the current one without an OnTabChange call; later tabs
        // leave the choice alone.
        if (controls[id].currentTab < 0) controls[id].currentTab = 0;
    }
    int CurrentTab(int id) override { return controls[id].currentTab; }
    void ShowInformation(const std::string& caption, const std::string& text) override {
        information.emplace_back(caption, text);
    }
    int RunChildDialog(int dialogId) override {
        children.push_back(dialogId);
        // The id is recorded in either case; without a handler the child dialog counts as
        // cancelled.
        return runChild ? runChild(dialogId) : IDCANCEL;
    }
    // Only notes the result and stops nothing. As the field starts at 0, a 0 there does not show
    // that a dialog has ended.
    void EndDialog(int r) override { result = r; }

    std::map<int, Control> controls;
    std::string title;
    std::vector<std::pair<std::string, std::string>> information;
    std::vector<int> children;
    std::function<int(int)> runChild;
    int result = 0;

private:
    DialogProcedure* procedure_ = nullptr;
};

// Undo histories: every undoable parameter embeds one as its first observer.
// The player installs no UndoManager, so histories only follow their baseline.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "core/params/media_param_base.h"

class UndoCtrl;

// The recorder of an editing host. It is handed (control, source) before the
// control's baseline moves, so recording at that moment keeps the previous value.
class UndoManager {
public:
    virtual ~UndoManager() = default;
    virtual void OnUndoableChange(UndoCtrl* control, MediaControl* source) = 0;
};

// Process-wide; null unless a host installs one (the player never does).
UndoManager* GetUndoManager();
void SetUndoManager(UndoManager* manager);

class UndoCtrl : public MediaControl {
public:
    static constexpr std::size_t kMaxSteps = 20;

    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual void RecordUndoStep() = 0;

protected:
    // The manager hand-over that every history does when a source caused the change.
    void HandToManager(MediaControl* source) {
        if (source && !source->SuppressesUndo())
            if (UndoManager* m = GetUndoManager()) m->OnUndoableChange(this, source);
    }
};

// The equality Undo and Redo use to decide whether to write the baseline back.
template <class T>
struct UndoEquals {
    static bool Equal(const T& a, const T& b) { return MediaParamEquals<T>::Equal(a, b); }
};

// History of one parameter: newest entry first, at most kMaxSteps. cursor_ is the
// entry the next Undo uses (history_.size() when there is nothing to undo); the
// entries before it are what Redo brings back.
template <class T>
class UndoCtrlT : public UndoCtrl {
public:
    UndoCtrlT() = default;

    void Bind(MediaParamTB<T>* param) { param_ = param; }

    void OnParamDestroyed() override { param_ = nullptr; }

    void OnChanged(MediaControl* source) override {
        HandToManager(source);
        if (param_) baseline_ = param_->Get();
    }

    void RecordUndoStep() override {
        if (!steps_) steps_ = std::make_unique<Steps>();
        auto& h = steps_->history;
        h.erase(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(steps_->cursor));
        h.insert(h.begin(), baseline_);
        if (h.size() > kMaxSteps) h.pop_back();
        steps_->cursor = 0;
    }

    void Undo() override {
        if (steps_ && steps_->cursor < steps_->history.size()) {
            std::swap(baseline_, steps_->history[steps_->cursor]);
            ++steps_->cursor;
        }
        WriteBack();
    }

    void Redo() override {
        if (steps_ && !steps_->history.empty() && steps_->cursor > 0) {
            --steps_->cursor;
            std::swap(baseline_, steps_->history[steps_->cursor]);
        }
        WriteBack();
    }

    const T& Baseline() const { return baseline_; }
    const std::vector<T>& History() const {
        static const std::vector<T> kNone;
        return steps_ ? steps_->history : kNone;
    }
    std::size_t Cursor() const { return steps_ ? steps_->cursor : 0; }

private:
    void WriteBack() {
        if (!param_ || UndoEquals<T>::Equal(param_->Get(), baseline_)) return;
        param_->Load(baseline_);
        // Being the source, this control is skipped, so its baseline stays put.
        param_->NotifyChanged(this);
    }

    // Only an editing host records steps; the player's parameters never allocate this.
    struct Steps {
        std::vector<T> history;
        std::size_t cursor = 0;
    };

    T baseline_{};
    MediaParamTB<T>* param_ = nullptr;
    std::unique_ptr<Steps> steps_;
};

// The same history over a list of shared point handles (paths). Path must be a
// MediaParam with `std::vector<Handle>& Points()`. Undo and Redo swap the live list
// with the entry and always notify the path's observers.
template <class Handle, class Path>
class UndoVectorCtrl : public UndoCtrl {
public:
    void Bind(Path* path) { path_ = path; }

    void OnParamDestroyed() override { path_ = nullptr; }

    void OnChanged(MediaControl* source) override {
        HandToManager(source);
        if (path_) baseline_ = path_->Points();
    }

    void RecordUndoStep() override {
        history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(cursor_));
        history_.insert(history_.begin(), baseline_);
        if (history_.size() > kMaxSteps) history_.pop_back();
        cursor_ = 0;
    }

    void Undo() override {
        if (!path_) return;
        if (!history_.empty() && cursor_ < history_.size()) {
            std::swap(path_->Points(), history_[cursor_]);
            ++cursor_;
        }
        Finish();
    }

    void Redo() override {
        if (!path_) return;
        if (!history_.empty() && cursor_ > 0) {
            --cursor_;
            std::swap(path_->Points(), history_[cursor_]);
        }
        Finish();
    }

    const std::vector<std::vector<Handle>>& History() const { return history_; }
    std::size_t Cursor() const { return cursor_; }

private:
    void Finish() {
        baseline_ = path_->Points();
        path_->NotifyChanged(this);
    }

    std::vector<Handle> baseline_;
    Path* path_ = nullptr;
    std::vector<std::vector<Handle>> history_;
    std::size_t cursor_ = 0;
};

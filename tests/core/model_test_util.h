#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/params/media_param_base.h"
#include "core/stream/io_context.h"
#include "core/stream/memory_writer.h"
#include "platform/win/crt_rand.h"

// An observer that logs "<name>" into a shared journal on every change.
class JournalControl : public MediaControl {
public:
    JournalControl(std::vector<std::string>* journal, std::string name) : journal_(journal), name_(std::move(name)) {}
    void OnChanged(MediaControl*) override { journal_->push_back(name_); }
    void OnParamDestroyed() override { journal_->push_back(name_ + ":gone"); }

private:
    std::vector<std::string>* journal_;
    std::string name_;
};

// The bytes an object's writer produces.
template <class WriteFn>
std::vector<std::uint8_t> WrittenBytes(WriteFn&& write) {
    QS_IOF_W stream;
    IOF_WriteContext context(&stream);
    write(context);
    return stream.Bytes();
}

// How many crt_rand draws fn makes (up to 16): the generator's next value after fn
// is matched against the seeded sequence.
inline int DrawsMade(const std::function<void()>& fn) {
    crt_srand(12345);
    fn();
    const int next = crt_rand();
    crt_srand(12345);
    for (int k = 0; k <= 16; ++k)
        if (crt_rand() == next) return k;
    return -1;
}

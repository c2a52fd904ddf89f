// Reading fixture bytes through the object stream, and the bytes an object writes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/stream/io_context.h"
#include "core/stream/memory_writer.h"

namespace test_support {

// A read context over a private, exact-size copy of the bytes (so that ASan sees any
// read past them). An empty fixture is still a block, not "no source".
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes)
        : bytes_(bytes),
          buffer_(bytes_.empty() ? &kEmpty : bytes_.data(), bytes_.size()),
          context_(std::make_unique<QS_IOF_Memory>(&buffer_)) {}
    IOF_ReadContext& context() { return context_; }
    ResourceBuffer& buffer() { return buffer_; }
    size_t remaining() const { return buffer_.Remaining(); }
    size_t consumed() const { return bytes_.size() - buffer_.Remaining(); }

private:
    static inline const std::uint8_t kEmpty = 0;
    std::vector<std::uint8_t> bytes_;
    ResourceBuffer buffer_;
    IOF_ReadContext context_;
};

template <class Object>
std::vector<BYTE> Written(Object& object) {
    QS_IOF_W writer;
    IOF_WriteContext context(&writer);
    object.Write(context);
    return writer.TakeBytes();
}

}  // namespace test_support

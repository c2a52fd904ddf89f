// Readers over fixture bytes and the stored blocks the effect fixtures share.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/stream/io_context.h"
#include "core/stream/memory_writer.h"
#include "scene/document/doc_res_manager.h"
#include "support/byte_builder.h"
#include "support/stream_fixture.h"

namespace fx_test {

using test_support::Reader;

using test_support::Written;

// The item's scene-item base block in its oldest form: the name only.
inline ByteBuilder& ItemBase(ByteBuilder& b, const std::string& name = "item") {
    return b.block("QS_ABObj_Constructor", 1).wstr(name);
}

constexpr const char* kGuidText = "{12345678-9ABC-DEF0-1122-334455667788}";

// "QS_FX_Constructor" of the given version with recognisable values.
inline ByteBuilder& FxBase(ByteBuilder& b, std::uint32_t version, std::uint32_t phaseOffsetRaw = 25) {
    b.block("QS_FX_Constructor", version).u32(75).i32(1).guid(kGuidText).wstr("mask").u8(1);
    b.wstr("Parvenna.dll").i64(210);
    if (version >= 2) b.u32(100);
    if (version >= 3) {
        const float corners[12] = {100, 100, 0, 300, 100, 0, 100, 200, 0, 300, 200, 0};
        for (float f : corners) b.f32(f);
        b.i32(7);
    }
    if (version >= 4) b.u32(phaseOffsetRaw);
    return ItemBase(b, "falls");
}

// A document of the given size made current for the test's lifetime.
class ScopedDocument {
public:
    ScopedDocument(int width, int height) : previous_(DocResManagerSlot::Get()) {
        doc.ViewInfo().pictureWidth = width;
        doc.ViewInfo().pictureHeight = height;
        DocResManagerSlot::Set(&doc);
    }
    ~ScopedDocument() { DocResManagerSlot::Set(previous_); }
    QS_DocResManager doc;

private:
    KZI_DocResManager* previous_;
};

}  // namespace fx_test

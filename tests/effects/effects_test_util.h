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

namespace fx_test {

// Reads one item through the class registry, as a slide does.
template <class T>
std::unique_ptr<T> ReadItem(const ByteBuilder& b, size_t* left = nullptr) {
    Reader r(b.data());
    std::unique_ptr<QS_ABObj_Constructor> item(r.context().ReadPolymorphicObject<QS_ABObj_Constructor>());
    if (left) *left = r.remaining();
    return std::unique_ptr<T>(dynamic_cast<T*>(item.release()));
}

// The object's bytes agree with the fixture up to the scene-item base block (written in
// its newest form), and read back whole.
template <class T>
void ExpectWritesTheStoredLayout(T& object, const ByteBuilder& fixture, const std::string& itemName = "falls") {
    const std::vector<BYTE> written = Written(object);
    const size_t baseSize = ByteBuilder().block("QS_ABObj_Constructor", 1).wstr(itemName).size();
    const size_t prefix = fixture.size() - baseSize;
    ASSERT_GT(written.size(), prefix);
    EXPECT_EQ(std::vector<BYTE>(written.begin(), written.begin() + prefix),
              std::vector<BYTE>(fixture.data().begin(), fixture.data().begin() + prefix));
    ByteBuilder again;
    again.raw(written.data(), written.size());
    size_t left = 1;
    EXPECT_TRUE(ReadItem<T>(again, &left));
    EXPECT_EQ(left, 0u);
}

// Every cut of a block short of its end is the load failure, never a crash.
template <class T>
void ExpectCutsFail(const ByteBuilder& whole) {
    for (size_t cut = 1; cut < whole.size(); cut += 7) {
        ByteBuilder b;
        b.raw(whole.data().data(), cut);
        EXPECT_ANY_THROW(ReadItem<T>(b)) << cut;
    }
}

}  // namespace fx_test

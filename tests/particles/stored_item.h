// Reading a stored particle item through the class registry, as a slide does, and
// checking that what we write back is what was stored.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "scene/items/scene_item.h"
#include "support/byte_builder.h"
#include "support/stream_fixture.h"

namespace particles_test {

template <class T = QS_ABObj_Constructor>
std::unique_ptr<T> ReadItem(const ByteBuilder& b, size_t* left = nullptr) {
    test_support::Reader r(b.data());
    std::unique_ptr<QS_ABObj_Constructor> item(r.context().ReadPolymorphicObject<QS_ABObj_Constructor>());
    if (left) *left = r.remaining();
    return std::unique_ptr<T>(dynamic_cast<T*>(item.release()));
}

// Our bytes up to the scene-item base block (written in its current version) equal
// the fixture's, and what we write reads back whole and writes the same.
inline void ExpectWrittenAsStored(QS_ABObj_Constructor& item, const ByteBuilder& expected) {
    const std::vector<BYTE> written = test_support::Written(item);
    ByteBuilder head;
    head.wstr("QS_ABObj_Constructor");
    const auto& e = expected.data();
    const auto at = std::search(e.begin(), e.end(), head.data().begin(), head.data().end());
    ASSERT_NE(at, e.end());
    ASSERT_GT(written.size(), size_t(at - e.begin()));
    EXPECT_TRUE(std::equal(e.begin(), at, written.begin()));
    ByteBuilder again;
    again.raw(written.data(), written.size());
    size_t left = 1;
    auto reread = ReadItem(again, &left);
    ASSERT_TRUE(reread);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(test_support::Written(*reread), written);
}

}  // namespace particles_test

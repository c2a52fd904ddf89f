/*
 * Checks how stored objects are turned back into C++ objects by the class name in their block
 * header. A small family of test classes is registered, and the reader looks up the name, creates
 * the object and passes it the stored version. A derived class reads its own fields first and then
 * the block of its base, which carries a version of its own. The cases cover round trips, older
 * versions, unknown names, cut-off data and nesting that goes too deep.
 */
#include <gtest/gtest.h>

#include "core/stream/io_context.h"
#include "core/stream/memory_writer.h"
#include "stream_test_util.h"
#include "support/byte_builder.h"

// A small family of our own, read through its own registry as every family is.
namespace {

class TestShape : public QS_IOF_Item {
public:
    DWORD color = 0;
    void Read(IOF_ReadContext& c, unsigned version) {
        // Version 1 stored no color, so for such a block nothing may be read and the default 0
        // stays.
        if (version >= 2) color = c.ReadDword();
    }
    void Write(IOF_WriteContext& c) override {
        c.WriteBlockHeader("TestShape", 2);
        c.WriteDword(color);
    }
};

class TestCircle : public TestShape {
public:
    float radius = 1.0f;
    WString label;
    void Read(IOF_ReadContext& c, unsigned version) {
        radius = c.ReadFloat();
        // The label was added in version 3. Reading it from an older block would consume the bytes
        // of the base header that follows.
        if (version >= 3) label = c.ReadWideString();
        // The base has its own header, so its version is independent of the circle's and must be
        // the one passed on below.
        const DWORD baseVersion = c.ReadBlockHeader();
        TestShape::Read(c, baseVersion);
    }
    void Write(IOF_WriteContext& c) override {
        // The current version and the field order must match Read: own fields first, then the
        // complete base block.
        c.WriteBlockHeader("TestCircle", 3);
        c.WriteFloat(radius);
        c.WriteWideString(label);
        TestShape::Write(c);
    }
};

ORV_REGISTER_CLASS(TestShape, TestCircle);
ORV_REGISTER_CLASS(TestShape, TestCircle);  // a second registration of one class does nothing

std::vector<std::uint8_t> CircleV3() {
    return ByteBuilder().block("TestCircle", 3).f32(2.5f).wstr("sun").block("TestShape", 2).u32(0xFF00FF).data();
}

}  // namespace

TEST(ClassRegistry, PolymorphicReadCreatesTheClassAndReadsItsBaseBlock) {
    FixtureReader r(CircleV3());
    // The caller owns the created object. Its type comes from the name in the data, so the pointer
    // to the base really refers to a circle.
    std::unique_ptr<TestShape> shape(r.context().ReadPolymorphicObject<TestShape>());
    auto* circle = dynamic_cast<TestCircle*>(shape.get());
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->radius, 2.5f);
    EXPECT_EQ(circle->label, u"sun");
    EXPECT_EQ(circle->color, 0xFF00FFu);
    EXPECT_EQ(r.remaining(), 0u);

    QS_IOF_W w;
    IOF_WriteContext wc(&w);
    shape->Write(wc);
    EXPECT_EQ(w.Bytes(), CircleV3());
}

TEST(ClassRegistry, OldVersionsReadTheirOwnFields) {
    // A version 2 circle without a label over a version 1 shape without a color: both fields must
    // keep their defaults.
    FixtureReader r(ByteBuilder().block("TestCircle", 2).f32(4.0f).block("TestShape", 1).data());
    std::unique_ptr<TestShape> shape(r.context().ReadPolymorphicObject<TestShape>());
    auto* circle = dynamic_cast<TestCircle*>(shape.get());
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->radius, 4.0f);
    EXPECT_EQ(circle->label, u"");
    EXPECT_EQ(circle->color, 0u);
}

TEST(ClassRegistry, OneEntryPerNameAndNamesAreCaseSensitive) {
    EXPECT_EQ(GetClassRegistry<TestShape>().size(), 1u);
    // A different case, a trailing space and an empty name must all fail to match. TestShape fails
    // as well, because just the circle was registered in this family.
    for (const char* name : {"testcircle", "TestCircle ", "TestShape", ""}) {
        FixtureReader r(ByteBuilder().block(name, 3).f32(1).wstr("").block("TestShape", 2).u32(0).data());
        try {
            // Should the read succeed by mistake, the object is freed before the failure is
            // reported.
            delete r.context().ReadPolymorphicObject<TestShape>();
            ADD_FAILURE() << name << " was read";
        } catch (const HResultError& e) {
            EXPECT_EQ(e.code(), ORV_E_MEDIANOTFOUND);
            EXPECT_NE(std::string(e.what()).find("unregistered class"), std::string::npos);
        }
    }
}

TEST(ClassRegistry, FamiliesAreSeparate) {
    // The lookup goes to the registry of another family, where the circle is unknown; this kind of
    // lookup answers with null instead of throwing.
    EXPECT_EQ(CreateTimeLineByName(u"TestCircle"), nullptr);
}

TEST(ClassRegistry, EveryTruncationOfAnObjectFailsCleanly) {
    ExpectEveryPrefixFailsCleanly(CircleV3(), [](IOF_ReadContext& c) { delete c.ReadPolymorphicObject<TestShape>(); });
}

namespace {
class TestNest : public QS_IOF_Item {
public:
    std::unique_ptr<TestNest> inner;
    void Read(IOF_ReadContext& c, unsigned version) {
        // Version 1 means that another object follows, and any other version ends the chain. Each
        // level is a nested call, so the data decides how deep the stack goes.
        if (version == 1) inner.reset(c.ReadPolymorphicObject<TestNest>());
    }
    void Write(IOF_WriteContext&) override {}
};
ORV_REGISTER_CLASS(TestNest, TestNest);
}  // namespace

TEST(ClassRegistry, ADeepNestOfObjectsIsALoadFailureNotAStackOverflow) {
    ByteBuilder nest;
    // The chain has no end marker, but the depth has to be refused long before the data runs out,
    // or the recursion would use up the stack.
    for (int i = 0; i < 100000; ++i) nest.block("TestNest", 1);
    FixtureReader r(nest.data());
    EXPECT_THROW(delete r.context().ReadPolymorphicObject<TestNest>(), HResultError);

    ByteBuilder shallow;
    // Ten levels that each hold another one plus the closing version 0 make 11 objects, which
    // shows that ordinary nesting still loads.
    for (int i = 0; i < 10; ++i) shallow.block("TestNest", 1);
    shallow.block("TestNest", 0);
    FixtureReader ok(shallow.data());
    std::unique_ptr<TestNest> root(ok.context().ReadPolymorphicObject<TestNest>());
    int depth = 0;
    for (auto* n = root.get(); n; n = n->inner.get()) ++depth;
    EXPECT_EQ(depth, 11);
}

// Stored blocks of the generator bases and kinds, read from fixtures written from
// their layouts for every version, written back in the newest form, and read again
// to the same bytes.
#include <gtest/gtest.h>

#include <vector>

#include "generator_test_util.h"

using namespace gen_test;

namespace {

// The bytes of a block up to the scene-item base, which is written in its newest form.
std::vector<BYTE> UpToItemBase(const std::vector<BYTE>& bytes, size_t itemBaseSize) {
    // The scene-item base is the tail of a fixture, so cutting its size off the end leaves the
    // kind's own blocks. itemBaseSize must not exceed the length of bytes, or the iterator pair
    // runs backwards.
    return std::vector<BYTE>(bytes.begin(), bytes.end() - std::ptrdiff_t(itemBaseSize));
}

size_t ItemBaseSize() {
    ByteBuilder b;
    return ItemBase(b).size();
}

template <class Kind>
std::unique_ptr<Drawn<Kind>> ReadKind(const ByteBuilder& b) {
    // A read that stops short leaves bytes behind and fails the check on remaining(). That check
    // is an EXPECT because ASSERT macros return without a value and would not compile in a
    // function that returns the kind.
    Reader r(b.data());
    auto kind = std::make_unique<Drawn<Kind>>();
    kind->ReadWhole(r.context());
    EXPECT_EQ(r.remaining(), 0u);
    return kind;
}

// The writer gives the fixture's bytes (a fixture of the newest versions) up to the
// scene-item base.
template <class Kind>
void ExpectWritesFixture(Drawn<Kind>& kind, const ByteBuilder& fixture) {
    const std::vector<BYTE> written = Written(kind);
    const size_t prefix = fixture.size() - ItemBaseSize();
    // Guards the iterator arithmetic below. A failure returns from this helper but not from the
    // calling test, which goes on.
    ASSERT_GT(written.size(), prefix);
    EXPECT_EQ(std::vector<BYTE>(written.begin(), written.begin() + std::ptrdiff_t(prefix)),
              UpToItemBase(fixture.data(), ItemBaseSize()));
}

// Written once, read back and written again: the same bytes (what scene-recode relies on).
template <class Kind>
void ExpectStableRewrite(Drawn<Kind>& kind) {
    // Unlike the fixture comparison, this one takes in the whole output, item base included. The
    // starting point is what the writer gave, so a kind read from an old version can be checked
    // too.
    const std::vector<BYTE> first = Written(kind);
    ByteBuilder again;
    again.raw(first.data(), first.size());
    auto reread = ReadKind<Kind>(again);
    EXPECT_EQ(Written(*reread), first);
}

}  // namespace

TEST(GeneratorBlock, EveryVersionReadsItsFieldsOrTheOlderDefaults) {
    struct Case {
        std::uint32_t version;
        size_t origins;
        unsigned life, rate, growth, speed;
        int emitting;
    };
    // Columns follow the fields of Case. Versions 1 and 2 give life 20 and rate 30 with the other
    // numbers 0; version 3 gives 5, 12, 3, 40 and 1. Origins are there from version 2.
    const Case cases[] = {{1, 0, 20, 30, 0, 0, 0}, {2, 2, 20, 30, 0, 0, 0}, {3, 2, 5, 12, 3, 40, 1}};
    for (const Case& c : cases) {
        ByteBuilder b;
        // The textured block stays at version 3 while the generator base under it changes.
        TexBlock(b, 3, c.version);
        auto gen = ReadKind<QS_TexParticleGenerator>(b);
        ASSERT_EQ(gen->origins.size(), c.origins) << c.version;
        if (c.origins) {
            EXPECT_EQ(gen->origins.back().position.y, 40.0f);
            EXPECT_EQ(gen->origins.back().previousPosition.z, 1.0f);
            EXPECT_TRUE(gen->origins.back().processes.empty());
        }
        EXPECT_EQ(gen->lifeTime.Get(), c.life);
        EXPECT_EQ(gen->emissionRate.Get(), c.rate);
        EXPECT_EQ(gen->growth.Get(), c.growth);
        EXPECT_EQ(gen->startSpeed.Get(), c.speed);
        EXPECT_EQ(gen->emitting.Get(), c.emitting);
        EXPECT_EQ(gen->name, u"gen");
        // The clock is not stored: factor 1.0 from raw 50.
        EXPECT_FLOAT_EQ(gen->speed.Factor(), 1.0f);
    }
}

TEST(TexGeneratorBlock, EveryVersionReadsItsFieldsOrTheDefaults) {
    for (std::uint32_t version : {1u, 2u, 3u}) {
        ByteBuilder b;
        TexBlock(b, version);
        auto gen = ReadKind<QS_TexParticleGenerator>(b);
        ASSERT_EQ(gen->images.size(), 2u);
        EXPECT_EQ(gen->images.front().Path(), u"Parvenna.dll");
        EXPECT_EQ(gen->images.back().Stamp(), 77);
        EXPECT_EQ(gen->effectFile.Stamp(), 301);
        EXPECT_EQ(gen->primaryColor.color.Get(), 0x000080FFu);
        EXPECT_EQ(gen->primaryColor.Alpha(), 127);   // 255 - 2.55 x 50
        EXPECT_EQ(gen->secondaryColor.color.Get(), 0x00112233u);
        EXPECT_EQ(gen->blendMode.Get(), 2);
        // The vertical flip arrives with version 2 and the frame-set flag with version 3; older
        // blocks read as 0.
        EXPECT_EQ(gen->flipVertical.Get(), version >= 2 ? 1 : 0);
        EXPECT_EQ(gen->flipHorizontal.Get(), 0);
        EXPECT_EQ(gen->libraryFrameSets, version >= 3 ? 1 : 0);
        // 5 is the version 3 life time of the generator base, so that base is in its newest form
        // under each textured version here.
        EXPECT_EQ(gen->lifeTime.Get(), 5u);
    }
}

TEST(TexGeneratorBlock, WriterProducesTheStoredLayout) {
    ByteBuilder b;
    TexBlock(b, 3);
    auto gen = ReadKind<QS_TexParticleGenerator>(b);
    const std::vector<BYTE> written = Written(*gen);
    ASSERT_GT(written.size(), b.size() - ItemBaseSize());
    EXPECT_EQ(std::vector<BYTE>(written.begin(), written.begin() + std::ptrdiff_t(b.size() - ItemBaseSize())),
              UpToItemBase(b.data(), ItemBaseSize()));
    ExpectStableRewrite(*gen);
}

TEST(GeneratorBlock, OriginCountsBeyondTheDataFailTheLoad) {
    ByteBuilder b;
    // 0x40000000 claims 1,073,741,824 origins while a single point follows. At 12 bytes a point
    // that is 12 GiB, and the same product is 0 in 32-bit arithmetic, so a check on a wrapped size
    // would let it through.
    b.block("QS_ParticleGenerator", 2).u32(0x40000000).f32(1).f32(2).f32(3);
    ItemBase(b);
    ByteBuilder whole;
    whole.block("QS_TexParticleGenerator", 1).u32(0).wstr("").i64(0).u32(0).u32(0).u32(0).u32(0).i32(0);
    whole.raw(b.data().data(), b.size());
    Reader r(whole.data());
    Drawn<QS_TexParticleGenerator> gen;
    EXPECT_ANY_THROW(gen.ReadWhole(r.context()));
}

namespace {

// The kinds' blocks over the newest textured block, or over the oldest one.
ByteBuilder& TexBase(ByteBuilder& b, bool oldest = false) { return oldest ? TexBlock(b, 1, 1) : TexBlock(b, 3, 3); }

// Corners 0 and 1 share x 10, corners 2 and 3 share x 90, and y alternates between 20 and 80.
// Corner 3's x and corner 1's y therefore show whether the order was kept.
const float kCorners[12] = {10, 20, 0, 10, 80, 0, 90, 20, 0, 90, 80, 0};

ByteBuilder& Corners(ByteBuilder& b) {
    for (float f : kCorners) b.f32(f);
    return b;
}

}  // namespace

TEST(KindBlocks, StaticAndRegionKeepTheirPlacement) {
    ByteBuilder s;
    s.block("QS_StaticGenerator", 1).f32(320).f32(240).f32(0);
    TexBase(s);
    auto centre = ReadKind<QS_StaticGenerator>(s);
    EXPECT_EQ(centre->centre.Get().x, 320.0f);
    EXPECT_EQ(centre->centre.Get().y, 240.0f);
    ExpectWritesFixture(*centre, s);
    ExpectStableRewrite(*centre);

    ByteBuilder r;
    Corners(r.block("QS_ParticleRctRgnGenerator", 1));
    TexBase(r);
    auto region = ReadKind<QS_ParticleRctRgnGenerator>(r);
    EXPECT_EQ(region->region.corners[3].Get().x, 90.0f);
    EXPECT_EQ(region->region.corners[1].Get().y, 80.0f);
    ExpectWritesFixture(*region, r);
    ExpectStableRewrite(*region);
}

TEST(KindBlocks, OriginGeneratorVersionOneKeepsSpreadZero) {
    for (std::uint32_t version : {1u, 2u}) {
        ByteBuilder b;
        b.block("QS_ParticleOriginGenerator", version).u32(50).u32(4).u32(7).u32(90);
        // The spread lies between the direction and the clock. Reading it from a version 1 block
        // would take the clock's 50 as the spread and shift the rest by four bytes.
        if (version >= 2) b.u32(15);
        b.u32(50);
        b.block("QS_StaticGenerator", 1).f32(1).f32(2).f32(0);
        TexBase(b, version == 1);
        auto gen = ReadKind<QS_ParticleOriginGenerator>(b);
        EXPECT_FLOAT_EQ(gen->originLife.Result(), 2.0f);   // 50 x 0.04
        EXPECT_EQ(gen->originRate.Get(), 4u);
        EXPECT_EQ(gen->originSize.Get(), 7u);
        EXPECT_EQ(gen->launchDirection.Get(), 90u);
        EXPECT_EQ(gen->launchDirection.spread.Get(), version >= 2 ? 15u : 0u);
        EXPECT_FLOAT_EQ(gen->originClock.Factor(), 1.0f);   // raw 50 x 0.02
        EXPECT_EQ(gen->centre.Get().y, 2.0f);
        // The writer gives the newest form, so a version 1 fixture cannot match it; the rewrite
        // check below suits both.
        if (version == 2) ExpectWritesFixture(*gen, b);
        ExpectStableRewrite(*gen);
    }
}

TEST(KindBlocks, SingleRectVersionOneSkipsItsTwoExtraFloats) {
    std::vector<std::vector<BYTE>> rewritten;
    for (std::uint32_t version : {1u, 2u}) {
        ByteBuilder b;
        Corners(b.block("QS_SingleRectGN", version));
        // The two floats must be consumed, or the header of the static block after them would be
        // read from the wrong place.
        if (version == 1) b.f32(5).f32(6);
        b.block("QS_StaticGenerator", 1).f32(0).f32(0).f32(0);
        TexBase(b);
        auto gen = ReadKind<QS_SingleRectGN>(b);
        EXPECT_EQ(gen->rect.corners[2].Get().x, 90.0f);
        EXPECT_EQ(gen->rect.corners[1].Get().y, 80.0f);
        if (version == 2) ExpectWritesFixture(*gen, b);
        rewritten.push_back(Written(*gen));
    }
    // Both read the same: the version-1 block is written as the newest one.
    EXPECT_EQ(rewritten[0], rewritten[1]);
}

TEST(KindBlocks, PathReadsItsPointsAndCopesWithNone) {
    // Three points at x 0, 10 and 20, or none; with none there is no Point(2) to look at, but the
    // write and rewrite must still work.
    for (std::uint32_t count : {0u, 3u}) {
        ByteBuilder b;
        b.block("QS_PathGenerator", 1).u32(count);
        for (std::uint32_t i = 0; i < count; ++i) b.f32(float(i) * 10).f32(5).f32(0);
        TexBase(b);
        auto gen = ReadKind<QS_PathGenerator>(b);
        ASSERT_EQ(gen->path.PointCount(), int(count));
        if (count) {
            EXPECT_EQ(gen->path.Point(2)->Get().x, 20.0f);
        }
        ExpectWritesFixture(*gen, b);
        ExpectStableRewrite(*gen);
    }
}

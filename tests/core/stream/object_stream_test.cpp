/*
 * Checks the basic values of the stream format in both directions: numbers, strings, vectors,
 * points and GUIDs. One byte fixture is read value by value, cut off at each length, and compared
 * with what the writer produces. String lengths come in three widths, and reader and writer have
 * to agree where each begins. Lengths and counts that the data cannot back up must raise an error,
 * and reading without a source leaves the targets as they were.
 */
#include <gtest/gtest.h>

#include "core/stream/io_context.h"
#include "core/stream/memory_writer.h"
#include "stream_test_util.h"
#include "support/byte_builder.h"

namespace {

// The order of the values is fixed by ReadAllKinds and by the writer test below, so a new kind has
// to be added in all three places.
std::vector<std::uint8_t> AllKindsFixture() {
    return ByteBuilder()
        .u32(0xDEADBEEF)             // dword
        .u32(4000000000u)            // uint
        .i32(-7)                     // int
        .f32(1.5f)                   // float
        .u8(2)                       // bool: any non-zero byte is true
        .u8(0x41)                    // char
        .u16(0xFFFE)                 // short
        .i64(-1234567890123LL)       // int64
        .bytes({1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF})  // point (1, -2)
        .bytes({9, 8, 7})            // raw bytes
        .wstr("Ab")
        .data();
}

// With check off the values are read and then ignored, which lets the truncation test use the same
// sequence without comparing anything.
void ReadAllKinds(IOF_ReadContext& c, bool check) {
    auto& s = c.Stream();
    DWORD d = 0;
    UINT u = 0;
    int i = 0;
    float f = 0;
    bool b = false;
    char ch = 0;
    std::int16_t sh = 0;
    std::int64_t l = 0;
    POINT p;
    BYTE raw[3] = {};
    WString w;
    s.ReadDword(&d);
    s.ReadUInt(&u);
    s.ReadInt(&i);
    s.ReadFloat(&f);
    s.ReadBool(&b);
    s.ReadChar(&ch);
    s.ReadShort(&sh);
    s.ReadInt64(&l);
    s.ReadPoint(&p);
    s.ReadBytes(3, raw);
    s.ReadWideString(&w);
    if (!check) return;
    EXPECT_EQ(d, 0xDEADBEEFu);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(f, 1.5f);
    EXPECT_TRUE(b);
    EXPECT_EQ(ch, 'A');
    // The stored 0xFFFE is read as a signed 16-bit number, which is -2.
    EXPECT_EQ(sh, -2);
    EXPECT_EQ(l, -1234567890123LL);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, -2);
    EXPECT_EQ(raw[0], 9);
    EXPECT_EQ(raw[2], 7);
    EXPECT_EQ(w, u"Ab");
}

}  // namespace

TEST(ObjectStream, ReadsEveryValueKindFromItsStoredBytes) {
    FixtureReader r(AllKindsFixture());
    ReadAllKinds(r.context(), true);
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ObjectStream, EveryTruncationOfTheValueFixtureFailsCleanly) {
    ExpectEveryPrefixFailsCleanly(AllKindsFixture(), [](IOF_ReadContext& c) { ReadAllKinds(c, false); });
}

TEST(ObjectStream, WriterProducesTheSameBytesItReads) {
    QS_IOF_W w;
    IOF_WriteContext c(&w);
    c.WriteDword(0xDEADBEEF);
    c.WriteUInt(4000000000u);
    c.WriteInt(-7);
    c.WriteFloat(1.5f);
    c.WriteBool(true);
    c.WriteChar('A');
    c.WriteShort(-2);
    c.WriteInt64(-1234567890123LL);
    c.WritePoint(POINT{1, -2});
    const BYTE raw[3] = {9, 8, 7};
    w.WriteBytes(3, raw);
    c.WriteWideString(u"Ab");
    auto expected = AllKindsFixture();
    // Four values of four bytes come before the bool, so it sits at offset 16. The fixture holds 2
    // there, which reads as true but is not what the writer emits.
    expected[16] = 1;  // the writer stores true as 1
    EXPECT_EQ(w.Bytes(), expected);
}

struct WideCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    // Counts the string alone, without the extra byte that the test appends.
    size_t consumed;
    WString value;
};

TEST(ObjectStream, WideStringLengthForms) {
    // The byte 0xFF after the marker says that a two-byte length follows, low byte first: 0x012C
    // is 300. With 600 bytes of text the total is 606.
    std::vector<std::uint8_t> len300 = {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01};
    for (int k = 0; k < 300; ++k) len300.insert(len300.end(), {'x', 0});
    // A length below 0xFF fits in one byte. 0xFF leads to a two-byte length, and 0xFFFF there
    // leads to a four-byte one. The marker bytes themselves are skipped without being compared, as
    // the fifth case shows.
    const WideCase cases[] = {
        {"empty", {0xFF, 0xFE, 0xFF, 0x00}, 4, u""},
        {"one-byte length", {0xFF, 0xFE, 0xFF, 0x02, 0x41, 0, 0x62, 0}, 8, u"Ab"},
        {"two-byte length", {0xFF, 0xFE, 0xFF, 0xFF, 0x05, 0x00, 'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0}, 16, u"abcde"},
        {"four-byte length",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0, 0, 0, 'x', 0, 'y', 0, 'z', 0}, 16, u"xyz"},
        {"other marker bytes", {0x00, 0x11, 0x22, 0x01, 'q', 0}, 6, u"q"},
        {"NUL cuts the value, all units consumed", {0xFF, 0xFE, 0xFF, 0x03, 'a', 0, 0, 0, 'c', 0}, 10, u"a"},
        {"length 300", len300, 606, WString(300, u'x')},
    };
    for (const auto& tc : cases) {
        auto bytes = tc.bytes;
        bytes.push_back(0x5A);  // the next value starts right after the string
        FixtureReader r(bytes);
        // Holds old text, so that the empty case proves the target is replaced and not left alone.
        WString w = u"old";
        r.context().Stream().ReadWideString(&w);
        EXPECT_EQ(w, tc.value) << tc.what;
        EXPECT_EQ(r.consumed(), tc.consumed) << tc.what;
        // Reading the appended byte proves the position: a string that consumed too little or too
        // much would return something else here.
        EXPECT_EQ(r.context().ReadChar(), 0x5A) << tc.what;
    }
}

TEST(ObjectStream, WriterPicksTheLengthFormTheReaderTakes) {
    // The lengths sit on both sides of each switch: 254 still fits in one byte, 255 needs two,
    // 65534 still fits in two and 65535 needs four.
    for (size_t length : {0u, 1u, 254u, 255u, 300u, 65534u, 65535u, 70000u}) {
        QS_IOF_W w;
        const WString s(length, u'k');
        w.WriteWideString(&s);
        FixtureReader r(w.Bytes());
        EXPECT_EQ(r.context().ReadWideString(), s) << length;
        EXPECT_EQ(r.remaining(), 0u) << length;
    }
}

TEST(ObjectStream, HugeLengthsAndCountsFailWithoutAllocating) {
    // A 4-byte length of 2^32-1 units with 4 bytes behind it.
    FixtureReader s(ByteBuilder().bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).u32(0).data());
    EXPECT_THROW(s.context().ReadWideString(), HResultError);

    FixtureReader v(ByteBuilder().u32(0xFFFFFFFF).u32(1).data());
    std::vector<DWORD> out;
    EXPECT_THROW(v.context().ReadDwordVector(out), HResultError);

    // 0x40000000 elements of four bytes are 2^32 bytes, which becomes 0 in 32 bits. A size check
    // on that product would pass, so the count itself has to be compared with the data.
    FixtureReader u(ByteBuilder().u32(0x40000000).u32(1).data());
    std::vector<UINT> uints;
    EXPECT_THROW(u.buffer().ReadUIntVector(&uints), HResultError);
}

TEST(ObjectStream, ContainersAppendAndAZeroCountKeepsWhatWasThere) {
    FixtureReader r(ByteBuilder().u32(2).u32(10).u32(20).u32(0).data());
    std::vector<DWORD> v = {1};
    // The elements are added behind the 1 that was there. The count of 0 that follows adds nothing
    // and does not clear the vector.
    r.context().ReadDwordVector(v);
    EXPECT_EQ(v, (std::vector<DWORD>{1, 10, 20}));
    r.context().ReadDwordVector(v);
    EXPECT_EQ(v.size(), 3u);
}

TEST(ObjectStream, UIntVectorOfFloatsReplacesTheVector) {
    FixtureReader r(ByteBuilder().u32(2).f32(0.25f).f32(2.0f).data());
    std::vector<float> delays = {9, 9, 9};
    // Despite its name this call fills a vector of floats, taking each four-byte element as a
    // float. It replaces the three old entries, unlike ReadDwordVector, which appends.
    r.buffer().ReadUIntVector(&delays);
    EXPECT_EQ(delays, (std::vector<float>{0.25f, 2.0f}));
}

TEST(ObjectStream, NarrowStringFromMemoryConsumesNothing) {
    FixtureReader r(ByteBuilder().u8(3).bytes({'a', 'b', 'c'}).data());
    std::string s = "old";
    // Reading from memory clears the target and leaves the position alone, although a length and
    // three characters are waiting.
    r.context().Stream().ReadNarrowString(&s);
    EXPECT_EQ(s, "");
    EXPECT_EQ(r.consumed(), 0u);
}

TEST(ObjectStream, NoSourceLeavesTargetsAlone) {
    // A buffer without any data counts as having no source: the reads return without an error, and
    // both targets keep their values.
    ResourceBuffer empty;
    IOF_ReadContext c(new QS_IOF_Memory(&empty));
    DWORD d = 77;
    c.Stream().ReadDword(&d);
    WString w = u"kept";
    c.Stream().ReadWideString(&w);
    EXPECT_EQ(d, 77u);
    EXPECT_EQ(w, u"kept");
}

TEST(ObjectStream, GuidTextRoundTripsAndMalformedTextIsReported) {
    const GUID g = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    QS_IOF_W w;
    IOF_WriteContext wc(&w);
    wc.WriteGuid(g);
    // A GUID is stored as text in braces with capital hex digits, not as 16 raw bytes.
    EXPECT_EQ(w.Bytes(), ByteBuilder().guid("{01020304-0506-0708-090A-0B0C0D0E0F10}").data());

    FixtureReader r(w.Bytes());
    GUID back;
    EXPECT_EQ(r.context().ReadGuid(back), S_OK);
    EXPECT_EQ(back, g);

    FixtureReader bad(ByteBuilder().wstr("not a guid").data());
    GUID kept = g;
    // Bad text comes back as a failing result code and not as an exception, so callers must look
    // at it. The target keeps its earlier value.
    EXPECT_TRUE(FAILED(bad.context().ReadGuid(kept)));
    EXPECT_EQ(kept, g);
}

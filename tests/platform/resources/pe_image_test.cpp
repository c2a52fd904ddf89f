// The PE resource reader on libraries built by windres (PE32 and PE32+), on
// every truncation of them, on random corruptions, and on hand-made images.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/resources/pe_image.h"
#include "platform/win/crt_rand.h"
#include "platform/win/files.h"

namespace {

std::vector<BYTE> Fixture(const char* name) {
    auto bytes = ReadWholeFile(std::string(FIXTURE_DIR) + "/" + name);
    EXPECT_TRUE(bytes) << name;
    return bytes ? *bytes : std::vector<BYTE>{};
}

std::string Text(const PeResourceImage& img, const std::optional<PeResourceData>& d) {
    if (!d) return "<none>";
    auto s = img.DataOf(*d);
    return std::string(s.begin(), s.end());
}

// Every kind of lookup once; returns a digest so the compiler keeps the work.
std::size_t ExerciseAll(const PeResourceImage& img) {
    std::size_t sum = 0;
    const ResourceId types[] = {MAKEINTRESOURCE(10), ResourceId("DDS"), MAKEINTRESOURCE(6), ResourceId("CUSTOM")};
    const ResourceId names[] = {MAKEINTRESOURCE(1), MAKEINTRESOURCE(5), MAKEINTRESOURCE(200), ResourceId("SPLASH"),
                                MAKEINTRESOURCE(300), ResourceId("named")};
    for (const auto& t : types)
        for (const auto& n : names)
            for (WORD lang : {WORD(0), WORD(0x407)})
                if (auto d = img.Find(t, n, lang)) {
                    auto bytes = img.DataOf(*d);
                    for (BYTE b : bytes) sum += b;
                }
    for (UINT id : {3u, 1000u, 1001u, 1015u, 2108u, 17u})
        if (auto s = img.LoadString(id)) sum += s->size();
    return sum;
}

class PeImageTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PeImageTest, FindsResourcesByIdNameTypeAndLanguage) {
    auto img = PeResourceImage::FromBytes(Fixture(GetParam()));
    ASSERT_TRUE(img->Valid());
    EXPECT_EQ(img->IsPe32Plus(), std::string(GetParam()) == "fixture64.dll");

    struct Case {
        ResourceId type, name;
        WORD lang;
        const char* expected;
    };
    const Case cases[] = {
        {ResourceId("DDS"), MAKEINTRESOURCE(5), 0, "five-neutral"},
        {ResourceId("dds"), MAKEINTRESOURCE(5), 0x409, "five-neutral"},  // neutral answers any language
        {ResourceId("DDS"), ResourceId("splash"), 0, "splash-by-name"},  // names without regard to case
        {ResourceId(u"Dds"), ResourceId(u"SpLaSh"), 0, "splash-by-name"},
        {MAKEINTRESOURCE(10), MAKEINTRESOURCE(200), 0, "rcdata-200"},
        {MAKEINTRESOURCE(10), ResourceId("#200"), 0, "rcdata-200"},     // "#200" is id 200
        {ResourceId("#10"), MAKEINTRESOURCE(200), 0, "rcdata-200"},
        {ResourceId("DDS"), MAKEINTRESOURCE(107), 0, "ZLW v 4.0.0 scene bytes"},
        {ResourceId("CUSTOM"), ResourceId("NAMED"), 0, "rcdata-200"},
        {ResourceId("DDS"), MAKEINTRESOURCE(1), 0x407, "deutsch-1"},
        {ResourceId("DDS"), MAKEINTRESOURCE(1), 0x409, "english-1"},
        {ResourceId("DDS"), MAKEINTRESOURCE(1), 0, "english-1"},          // no neutral: the user's language
        {ResourceId("DDS"), MAKEINTRESOURCE(1), 0x40C, "english-1"},
        {MAKEINTRESOURCE(10), MAKEINTRESOURCE(300), 0x409, "only-german-300"},  // the first present
        {ResourceId("DDS"), MAKEINTRESOURCE(6), 0, "<none>"},
        {ResourceId("DDS"), ResourceId("SPLASHX"), 0, "<none>"},
        {ResourceId("DD"), MAKEINTRESOURCE(5), 0, "<none>"},
        {MAKEINTRESOURCE(11), MAKEINTRESOURCE(200), 0, "<none>"},
        {ResourceId("DDS"), ResourceId("5"), 0, "<none>"},                // a name, not an id
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + " lang " + std::to_string(c.lang));
        EXPECT_EQ(Text(*img, img->Find(c.type, c.name, c.lang)), c.expected);
    }
}

TEST_P(PeImageTest, LoadsStringsFromTheirBlocks) {
    auto img = PeResourceImage::FromBytes(Fixture(GetParam()));
    EXPECT_EQ(img->LoadString(1000).value_or(u"?"), u"Orvessa");
    EXPECT_EQ(img->LoadString(1000, 0x407).value_or(u"?"), u"Orvessa DE");
    EXPECT_EQ(img->LoadString(1001).value_or(u"?"), u"second");
    EXPECT_EQ(img->LoadString(1015).value_or(u"?"), u"last of its block");
    EXPECT_EQ(img->LoadString(2108).value_or(u"?"), u"Could not load required media.");
    EXPECT_EQ(img->LoadString(3).value_or(u"?"), u"\u00e9t\u00e9");
    EXPECT_FALSE(img->LoadString(1002));       // empty slot of a present block
    EXPECT_FALSE(img->LoadString(1001, 0x407));  // the German block lacks it
    EXPECT_FALSE(img->LoadString(5000));       // absent block
    EXPECT_FALSE(img->LoadString(0x10000));
}

TEST_P(PeImageTest, EveryTruncationReadsSafely) {
    const auto whole = Fixture(GetParam());
    for (std::size_t n = 0; n < whole.size(); ++n) {
        // An exact-size copy, so that ASan sees a read past the cut.
        auto img = PeResourceImage::FromBytes(std::vector<BYTE>(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
        ExerciseAll(*img);
    }
}

TEST_P(PeImageTest, RandomCorruptionsReadSafely) {
    const auto whole = Fixture(GetParam());
    crt_srand(1234);
    for (int round = 0; round < 4000; ++round) {
        auto bytes = whole;
        const int edits = 1 + crt_rand() % 8;
        for (int e = 0; e < edits; ++e) {
            // Mostly the headers and the directory, where offsets and counts live.
            std::size_t at = (crt_rand() % 4 == 0) ? std::size_t(crt_rand() * 7919u) % bytes.size()
                                                     : std::size_t(crt_rand()) % std::min<std::size_t>(bytes.size(), 0x600);
            bytes[at] = crt_rand() % 2 ? BYTE(crt_rand()) : BYTE(0xFF);
        }
        // Moving the copy into the image keeps ASan's view of its end exact.
        auto img = PeResourceImage::FromBytes(std::move(bytes));
        ExerciseAll(*img);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, PeImageTest, ::testing::Values("fixture64.dll", "fixture32.dll"));

// A PE32 image written by hand from the format's layout: one section holding
// the resource tree, with the names and offsets placed where the layout says.
class HandMadeImage {
public:
    HandMadeImage() : b_(0x400, 0) {
        Put16(0, 0x5A4D);         // "MZ"
        Put32(0x3C, 0x40);        // e_lfanew
        Put32(0x40, 0x00004550);  // "PE\0\0"
        Put16(0x44, 0x014C);      // i386
        Put16(0x46, 1);           // one section
        Put16(0x54, 0xE0);        // size of the optional header
        Put16(0x58, 0x10B);       // PE32
        Put32(0x58 + 92, 16);     // data directories
        Put32(0x58 + 96 + 16, 0x1000);  // resources at RVA 0x1000
        Put32(0x58 + 96 + 20, 0x200);
        const std::size_t sec = 0x58 + 0xE0;
        std::memcpy(&b_[sec], ".rsrc", 5);
        Put32(sec + 8, 0x200);   // virtual size
        Put32(sec + 12, 0x1000); // virtual address
        Put32(sec + 16, 0x200);  // raw size
        Put32(sec + 20, 0x200);  // raw offset
    }
    // Directory at resource offset `at` with the given entries (name/id, data).
    void Directory(std::size_t at, std::vector<std::pair<DWORD, DWORD>> entries, WORD named) {
        Put16(0x200 + at + 12, named);
        Put16(0x200 + at + 14, WORD(entries.size() - named));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Put32(0x200 + at + 16 + 8 * i, entries[i].first);
            Put32(0x200 + at + 20 + 8 * i, entries[i].second);
        }
    }
    void Name(std::size_t at, const char16_t* s) {
        WORD n = 0;
        while (s[n]) ++n;
        Put16(0x200 + at, n);
        for (WORD i = 0; i < n; ++i) Put16(0x200 + at + 2 + 2 * i, s[i]);
    }
    void Data(std::size_t at, DWORD rva, DWORD size) {
        Put32(0x200 + at, rva);
        Put32(0x200 + at + 4, size);
    }
    void Put16(std::size_t at, WORD v) { b_[at] = BYTE(v), b_[at + 1] = BYTE(v >> 8); }
    void Put32(std::size_t at, DWORD v) { Put16(at, WORD(v)), Put16(at + 2, WORD(v >> 16)); }
    std::vector<BYTE> b_;
};

TEST(PeImageLayout, ReadsAHandMadeTreeWithNamedTypeAndDataByRva) {
    HandMadeImage m;
    // root: type "DDS" (named) -> dir 0x30; dir 0x30: id 7 -> dir 0x48; 0x48: lang 0x409 -> data 0x60.
    m.Directory(0x00, {{0x80000000u | 0x80, 0x80000000u | 0x30}}, 1);
    m.Directory(0x30, {{7, 0x80000000u | 0x48}}, 0);
    m.Directory(0x48, {{0x409, 0x60}}, 0);
    m.Data(0x60, 0x1000 + 0x100, 4);
    m.Name(0x80, u"DDS");
    std::memcpy(&m.b_[0x300], "ABCD", 4);
    auto img = PeResourceImage::FromBytes(m.b_);
    ASSERT_TRUE(img->Valid());
    auto d = img->Find(ResourceId("dds"), MAKEINTRESOURCE(7), 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->offset, 0x300u);
    EXPECT_EQ(d->size, 4u);
    EXPECT_EQ(d->language, 0x409);
    EXPECT_EQ(Text(*img, d), "ABCD");
}

TEST(PeImageLayout, RejectsDataOutsideTheFileAndLoopsInTheTree) {
    HandMadeImage m;
    // Every directory entry points back at the root, and the data entry's size
    // runs past the section.
    m.Directory(0x00, {{7, 0x80000000u}, {8, 0x80000000u | 0x30}}, 0);
    m.Directory(0x30, {{8, 0x80000000u | 0x30}, {9, 0x60}}, 0);
    m.Data(0x60, 0x1000 + 0x100, 0x1000);
    auto img = PeResourceImage::FromBytes(m.b_);
    ASSERT_TRUE(img->Valid());
    EXPECT_FALSE(img->Find(MAKEINTRESOURCE(7), MAKEINTRESOURCE(7), 0));
    EXPECT_FALSE(img->Find(MAKEINTRESOURCE(8), MAKEINTRESOURCE(8), 0));  // a directory where data belongs
    EXPECT_FALSE(img->Find(MAKEINTRESOURCE(8), MAKEINTRESOURCE(9), 9));  // data past the section
    // A count of entries larger than the block holds is not walked.
    m.Put16(0x200 + 14, 0xFFFF);
    EXPECT_FALSE(PeResourceImage::FromBytes(m.b_)->Find(MAKEINTRESOURCE(7), MAKEINTRESOURCE(7), 0));
}

TEST(PeImageLayout, NonPeBytesAreNotAnImage) {
    const std::vector<BYTE> junk = {'M', 'Z', 0, 0};
    EXPECT_FALSE(PeResourceImage::FromBytes(junk)->Valid());
    EXPECT_FALSE(PeResourceImage::FromBytes({})->Valid());
    EXPECT_FALSE(PeResourceImage::FromBytes({})->LoadString(1));
}

}  // namespace

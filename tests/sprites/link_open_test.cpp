// A text link opens its web address through the desktop's handler: a stand-in handler
// records what it was given, so that an address full of shell syntax is seen to
// arrive whole, as one argument, and text that is no web address is never handed on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/ui/open_url.h"
#include "sprites/older_text_items.h"
#include "sprites/text_items.h"
#include "tests/effects/effects_test_util.h"

using namespace fx_test;

namespace {

class LinkOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvessa-link-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir_ = pattern;
        const std::string handler = dir_ + "/handler";
        // Writes its argument count, then each argument on a line of its own.
        std::ofstream(handler) << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \""
                               << dir_ << "/got.tmp\"\nmv \"" << dir_ << "/got.tmp\" \"" << dir_ << "/got\"\n";
        ASSERT_EQ(chmod(handler.c_str(), 0755), 0);
        orv::ui::SetUrlOpenerProgram(handler);
    }
    void TearDown() override {
        orv::ui::SetUrlOpenerProgram("");
        std::remove((dir_ + "/got").c_str());
        std::remove((dir_ + "/handler").c_str());
        rmdir(dir_.c_str());
    }
    // What the handler recorded, waiting for it a few seconds; empty when it never ran.
    std::string Received(std::chrono::milliseconds wait = std::chrono::milliseconds(5000)) {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            std::ifstream in(dir_ + "/got");
            if (in) return std::string(std::istreambuf_iterator<char>(in), {});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }
    std::string dir_;
};

}  // namespace

TEST_F(LinkOpenTest, AnAddressWithShellSyntaxArrivesAsOneArgument) {
    ScopedDocument document(800, 600);
    DocViewInfo& view = document.doc.ViewInfo();
    view.xScale = view.yScale = 1.0f;
    view.viewQuad.SetRect(0.0f, 0.0f, 800.0f, 600.0f);
    const std::string address = "https://example.org/a b;touch \"$HOME/x\"&q=`id`|$(ls)'>/tmp/y";
    QS_TextLinkConstructor link;
    link.Text.Load(kzi_string(Utf8ToWide(address)));
    link.Center.Load(D3DXVECTOR3(400.0f, 300.0f, 0.0f));
    link.PixelWidth.Load(300);
    link.PixelHeight.Load(40);
    EXPECT_FALSE(link.MouseClick(10, 10));
    EXPECT_EQ(Received(std::chrono::milliseconds(300)), "");   // a miss opens nothing
    EXPECT_TRUE(link.MouseClick(400, 300));
    EXPECT_EQ(Received(), "1\n" + address + "\n");
}

TEST_F(LinkOpenTest, OnlyWebAddressesAreHandedOn) {
    for (const char* text : {"/usr/bin/xterm", "file:///etc/passwd", "javascript:alert(1)", "Hello", "http://",
                             "https://bad\naddress", ""})
        EXPECT_FALSE(orv::ui::IsWebAddress(text)) << text;
    for (const char* text : {"http://example.org", "HTTPS://example.org/x?y=1"})
        EXPECT_TRUE(orv::ui::IsWebAddress(text)) << text;

    // The older link's text that names a program is not opened.
    ScopedDocument document(800, 600);
    QS_TextLink link;
    link.TextStyle.Text.Load(kzi_string(WString(u"/usr/bin/xterm")));
    link.corners.SetCentered(100.0f, 40.0f, D3DXVECTOR3(50.0f, 50.0f, 0.0f));
    EXPECT_TRUE(link.MouseClick(50, 50));
    EXPECT_EQ(Received(std::chrono::milliseconds(300)), "");
    link.TextStyle.Text.Load(kzi_string(WString(u"http://example.org/old")));
    EXPECT_TRUE(link.MouseClick(50, 50));
    EXPECT_EQ(Received(), "1\nhttp://example.org/old\n");
}

// Shared pieces of the sound tests: a loopback output rendered frame by frame,
// the process-wide sound made and released around each test, a current
// document holding embedded files, a private registry file, and MP3 bytes.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/stream/io_context.h"
#include "core/stream/memory_writer.h"
#include "platform/audio/al_device.h"
#include "platform/registry/registry.h"
#include "scene/document/doc_res_manager.h"
#include "shell/saver/scene_saver.h"
#include "shell/sound/sound_system.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "support/stream_fixture.h"

namespace sound_test {

using namespace audio_test;

constexpr int kRate = 44100;
constexpr int kFrame = 735;   // one frame of the frame loop at 60 per second
HWND const kWindow = reinterpret_cast<HWND>(0x5150);

using test_support::Reader;

using test_support::Written;

inline void SetDword(const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, Utf8ToWide(kSettingsKeyPath), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

inline double Rms(const std::vector<float>& out, size_t from, size_t to, int channel) {
    if (to <= from) return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(out[i * 2 + size_t(channel)]) * out[i * 2 + size_t(channel)];
    return std::sqrt(sum / double(to - from));
}

inline double Peak(const std::vector<float>& out, size_t from, size_t to) {
    double peak = 0;
    for (size_t i = from * 2; i < to * 2 && i < out.size(); ++i) peak = std::max(peak, double(std::fabs(out[i])));
    return peak;
}

// The loopback output with DirectSound, a current document and a private
// registry; everything process-wide is released at the end.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        registryFile_ = folder_.Path("settings.ini");
        SetRegistryFileForTesting(registryFile_);
        ResetSoundSettingsForTesting();
        loopback_ = AlDevice::OpenLoopback(kRate);
        ASSERT_TRUE(loopback_);
        ASSERT_TRUE(InitDirectSound(kWindow));
        document_ = std::make_unique<QS_DocResManager>();
        DocResManagerSlot::Set(document_.get());
    }
    void TearDown() override {
        ShutdownSound();
        SetMediaEventPoster(nullptr);
        DocResManagerSlot::Set(nullptr);
        document_.reset();
        SetRegistryFileForTesting("");
    }

    // Embeds a file under a link of the document.
    QS_FileLink3 Embed(const std::string& path, const std::vector<std::uint8_t>& bytes) {
        QS_FileLink3 link;
        link.AssignValue(Utf8ToWide(path), 0);
        EmbeddedFileRecord record(Utf8ToWide(path));
        record.SetData(bytes.data(), bytes.size());
        document_->Tables().embeddedFiles[link.Key()] = {record};
        return link;
    }

    // The frame loop: the per-frame step, the audio update, one frame of output.
    template <class Step>
    void Frames(int count, Step&& step) {
        for (int i = 0; i < count; ++i) {
            step();
            UpdateAudio();
            const auto out = loopback_->Render(kFrame);
            output_.insert(output_.end(), out.begin(), out.end());
        }
    }
    void Frames(int count) {
        Frames(count, [] {});
    }
    size_t FramesOut() const { return output_.size() / 2; }

    ScratchFolder folder_;
    std::string registryFile_;
    std::shared_ptr<AlDevice> loopback_;
    std::unique_ptr<QS_DocResManager> document_;
    std::vector<float> output_;
};

}  // namespace sound_test

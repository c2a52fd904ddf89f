// A child process that plays a scene's music and an MP3 item and then exits
// leaves nothing in the temporary folder. Its own program: the fork happens
// before this process has opened any audio device or started any thread.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/win/temp_folder.h"
#include "scene/slides/slide_show.h"
#include "shell/sound/sound_items.h"
#include "sound_test_util.h"

namespace {

using namespace sound_test;

// Runs in the child: returns the temporary folder's path after using it.
std::string PlayAndLeave(bool shutDownFirst) {
    auto loopback = AlDevice::OpenLoopback(kRate);
    if (!loopback || !InitDirectSound(kWindow) || !BuildMusicGraph(kWindow)) return "";
    QS_SlideShow_Light root;
    auto* file = new QS_AudioFile;
    const auto wav = Wav16(2, kRate, StereoTone(4000, 1));
    file->blob.SetName(u"C:\\Music\\track.wav");
    file->blob.SetData(wav.data(), wav.size());
    root.audioFiles.emplace_back(file);
    size_t cursor = 0;
    StartSceneSound(&root, cursor);

    QS_MP3_Constructor item;
    const auto mp3 = EncodeMp3(StereoTone(kRate / 2, 2), kRate);
    item.blob.SetName(u"C:\\Music\\item.mp3");
    item.blob.SetData(mp3.data(), mp3.size());
    // Left alive on purpose: static clean-up and the exit must still remove its file.
    // (Made in the initialiser, so it goes before the object map it registers in.)
    static std::unique_ptr<QS_ABObj> run(item.CreateRenderObj());
    run->Update(0);
    for (int i = 0; i < 5; ++i) {
        UpdateAudio();
        loopback->Render(kFrame);
    }
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(TempFolder())) ++files;
    if (files < 2) return "";
    if (shutDownFirst) ShutdownSound();
    return TempFolder();
}

void ExpectChildLeavesNothing(bool shutDownFirst) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipeFds[0]);
        const std::string folder = PlayAndLeave(shutDownFirst);
        if (::write(pipeFds[1], folder.data(), folder.size()) < 0) std::_Exit(3);
        ::close(pipeFds[1]);
        std::exit(folder.empty() ? 2 : 0);   // a normal exit: static clean-up and exit handlers run
    }
    ::close(pipeFds[1]);
    std::string folder;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0) folder.append(buffer, size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child could not play";
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

TEST(SoundExit, NoTemporaryAudioFileOutlivesTheProgram) {
    ExpectChildLeavesNothing(false);
    ExpectChildLeavesNothing(true);
}

}  // namespace

/*
 * Holds the state of still and animated pictures and decides which frame is showing. TextureSet
 * and FrameSet both pass their clock to AdvanceFrameClock and move their index only when it
 * reports a switch; CurrentFrame then picks the texture. Callers supply the time, in the same
 * seconds as the delays, and advance before they ask for the frame.
 */
#include "scene/resources/resource_types.h"

#include "platform/win/files.h"

// Accepts a null texture, which empties the info but still records the size. A picture of 800 x
// 600 gets the aspect 0.75, height over width.
void TextureInfo::Set(IDirect3DTexture9* tex, const PictureSize& size) {
    texture = tex;   // adds the new reference before releasing the old one
    width = size.width;
    height = size.height;
    // A picture that reported no size has no shape; keep the neutral aspect.
    aspect = width ? static_cast<float>(height) / static_cast<float>(width) : 1.0f;
}

void TextureSet::SetSingle(const TextureInfo& info) {
    frames.clear();
    frames.push_back(info.texture);
    width = info.width;
    height = info.height;
    aspect = info.aspect;
    lastSwitch = 0.0f;
}

TextureInfo TextureSet::GetFirstFrameInfo() const {
    TextureInfo info;
    if (!frames.empty()) info.texture = frames.front();
    info.width = width;
    info.height = height;
    info.aspect = aspect;
    return info;
}

bool AdvanceFrameClock(float t, float& lastSwitch, const std::vector<float>& delays, int frameIndex) {
    // Time that runs backwards restarts the wait from the new moment; otherwise the frame would
    // stand still until t had passed the old switch again.
    if (t < lastSwitch) lastSwitch = t;
    if (delays.empty()) return false;
    // An index outside the delays uses the first delay instead of reading out of bounds.
    const size_t index = frameIndex >= 0 && size_t(frameIndex) < delays.size() ? size_t(frameIndex) : 0;
    if (t - lastSwitch > delays[index]) {
        // The switch is dated to t, not to when it fell due. With a delay of 0.1 and a last switch
        // at 2.0, a call at 2.25 moves one frame and the next waits until after 2.35, so late
        // calls skip no frames.
        lastSwitch = t;
        return true;
    }
    return false;
}

void TextureSet::AdvanceFrame(float t) {
    // The modulus cannot be zero, because the clock never reports a switch for empty delays. With
    // three delays the index runs 0, 1, 2, 0.
    if (AdvanceFrameClock(t, lastSwitch, delays, frameIndex))
        frameIndex = static_cast<int>((size_t(frameIndex) + 1) % delays.size());
}

// The pointer is borrowed: the set keeps the reference. It can be null even for a set with frames,
// if that frame did not decode.
IDirect3DTexture9* TextureSet::CurrentFrame() const {
    if (frames.empty()) return nullptr;
    const size_t i = frameIndex >= 0 && size_t(frameIndex) < frames.size() ? size_t(frameIndex) : 0;
    return frames[i].Get();
}

// The texture size is set equal to the picture size, matching the scales, which stay at 1. The
// frames are shared by reference, and playback starts at frame 0.
FrameSet::FrameSet(const TextureSet& set)
    : pictureWidth(set.width),
      pictureHeight(set.height),
      textureWidth(set.width),
      textureHeight(set.height),
      aspect(set.aspect),
      frames(set.frames),
      delays(set.delays) {}

FrameSet& FrameSet::operator=(FrameSet&& o) noexcept {
    // Moving the vectors onto themselves could empty them, so self-assignment leaves early.
    if (this == &o) return *this;
    frames = std::move(o.frames);
    delays = std::move(o.delays);
    pictureWidth = o.pictureWidth;
    pictureHeight = o.pictureHeight;
    textureWidth = o.textureWidth;
    textureHeight = o.textureHeight;
    uScale = o.uScale;
    vScale = o.vScale;
    aspect = o.aspect;
    frameIndex = o.frameIndex;
    lastSwitch = o.lastSwitch;
    return *this;
}

void FrameSet::AdvanceFrame(float t) {
    if (AdvanceFrameClock(t, lastSwitch, delays, frameIndex))
        frameIndex = static_cast<int>((size_t(frameIndex) + 1) % delays.size());
}

void FrameSet::AdvanceFrameBackward(float t) {
    // Going back from frame 0 wraps to the last: with four delays the index runs 0, 3, 2, 1.
    if (AdvanceFrameClock(t, lastSwitch, delays, frameIndex))
        frameIndex = frameIndex <= 0 ? static_cast<int>(delays.size()) - 1 : frameIndex - 1;
}

IDirect3DTexture9* FrameSet::CurrentFrame() const {
    if (frames.empty()) return nullptr;
    const size_t i = frameIndex >= 0 && size_t(frameIndex) < frames.size() ? size_t(frameIndex) : 0;
    return frames[i].Get();
}

void FrameFileBytes::Allocate(DWORD newSize) {
    bytes = std::make_shared<std::vector<BYTE>>(newSize);
    size = newSize;
}

void FrameFileBytes::ReadFile(const WString& path) {
    auto data = ReadWholeFile(WideToUtf8(path));
    if (!data) return;
    // A fresh buffer is made instead of overwriting the old one, so copies of this record that
    // share the old bytes keep them.
    Allocate(static_cast<DWORD>(data->size()));
    std::copy(data->begin(), data->end(), bytes->begin());
}

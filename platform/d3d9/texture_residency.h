// Large managed textures made from a picture file need not keep their GL storage while nothing
// draws with them: under a software rasteriser that storage is the process's own memory, and a
// slide show of full-screen photographs would otherwise hold every one of them for the whole
// show. Such a texture keeps what it needs to write its levels again (the file's bytes) and
// gives its storage back when the device holds more than a budget of them and it has not been
// drawn for a while. Its next use makes the storage again and refills it with the same texels,
// so nothing a caller sees changes but the time that use takes. So that this time is not
// taken in a frame, the texture likely to be drawn next (in a show, the one drawn longest ago)
// is decoded ahead on another thread while there is room in the budget.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace orv::d3d9 {

class Texture;

class TextureResidency {
public:
    using Clock = std::chrono::steady_clock;

    // Textures smaller than this are not worth a second decode.
    static constexpr std::size_t kSmallestRefillable = std::size_t(1) << 20;
    // About two full-screen photographs at 1920 x 1080.
    std::size_t budgetBytes = std::size_t(16) << 20;
    // A texture drawn within this time is still in use (a slide and its fades).
    Clock::duration idle = std::chrono::seconds(2);

    void Add(Texture* texture);
    void Remove(Texture* texture);
    // GL bytes of the refillable textures that hold their storage.
    std::size_t ResidentBytes() const;
    // Over budget (counting `wanted` more bytes): lets go of the storage of refillable textures
    // that `bound` does not hold, first those never drawn (the newest first) when
    // `neverDrawnToo`, then those idle longest, until the rest fit.
    void Trim(Clock::time_point now, const std::function<bool(const Texture*)>& bound, std::size_t wanted = 0,
              bool neverDrawnToo = true);
    // Starts decoding the texture likely to be wanted next, when none is decoded ahead yet and
    // it fits, once idle ones are let go, in the budget or beside one other of its size.
    void DecodeAhead(Clock::time_point now, const std::function<bool(const Texture*)>& bound);

private:
    std::vector<Texture*> textures_;   // in the order they became refillable
};

}  // namespace orv::d3d9

// For picture loaders: how a texture's levels are written again. `decode` does the work that
// needs no device (it may run on another thread) and returns what `fill` takes, or null when
// it fails; `fill` writes every level of the texture as the loader did, from what `decode`
// made or, given null, from the start, and returns whether it could.
struct TextureRefill {
    std::function<std::shared_ptr<void>()> decode;
    std::function<bool(IDirect3DTexture9*, const std::shared_ptr<void>&)> fill;
};
// TextureMayRefill says whether the texture takes one (a managed
// texture of this layer, large enough to be worth it); SetTextureRefill does nothing otherwise.
// A texture whose contents are later changed (a lock for writing, an upload) drops its refill
// and keeps its storage from then on.
bool TextureMayRefill(IDirect3DTexture9* texture);
void SetTextureRefill(IDirect3DTexture9* texture, TextureRefill refill);
// For tests: whether the texture holds GL storage now, or is being (or was) decoded ahead of
// its next use, and the device's budget and idle time.
bool TextureIsResident(IDirect3DTexture9* texture);
bool TextureIsDecodedAhead(IDirect3DTexture9* texture);
void SetTextureResidencyLimits(IDirect3DDevice9* device, std::size_t budgetBytes,
                               std::chrono::milliseconds idle);

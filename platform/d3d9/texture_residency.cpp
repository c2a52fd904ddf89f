#include "platform/d3d9/texture_residency.h"

#include <algorithm>

#include "platform/d3d9/device.h"
#include "platform/d3d9/texture.h"

namespace orv::d3d9 {

void TextureResidency::Add(Texture* texture) { textures_.push_back(texture); }

void TextureResidency::Remove(Texture* texture) {
    textures_.erase(std::remove(textures_.begin(), textures_.end(), texture), textures_.end());
}

std::size_t TextureResidency::ResidentBytes() const {
    std::size_t bytes = 0;
    for (const Texture* t : textures_)
        if (t->Resident() || t->DecodedAhead()) bytes += t->GlBytes();
    return bytes;
}

void TextureResidency::Trim(Clock::time_point now, const std::function<bool(const Texture*)>& bound,
                            std::size_t wanted, bool neverDrawnToo) {
    for (Texture* t : textures_) t->StampDrawn(now);
    std::size_t resident = ResidentBytes() + wanted;
    if (resident <= budgetBytes) return;
    std::vector<Texture*> idle;
    for (auto it = textures_.rbegin(); it != textures_.rend(); ++it) {
        Texture* t = *it;
        if (!t->Resident() || bound(t)) continue;
        if (t->EverDrawn() ? now - t->LastDrawn() >= this->idle : neverDrawnToo) idle.push_back(t);
    }
    // Newest first among the never drawn (a show starts with the pictures it loaded first),
    // then the longest idle.
    std::stable_sort(idle.begin(), idle.end(), [](const Texture* a, const Texture* b) {
        if (a->EverDrawn() != b->EverDrawn()) return !a->EverDrawn();
        return a->EverDrawn() && a->LastDrawn() < b->LastDrawn();
    });
    for (Texture* t : idle) {
        if (resident <= budgetBytes) break;
        if (t->Evict()) resident -= t->GlBytes();
    }
}

void TextureResidency::DecodeAhead(Clock::time_point now, const std::function<bool(const Texture*)>& bound) {
    Texture* next = nullptr;
    for (Texture* t : textures_) {
        if (t->DecodedAhead()) return;   // one at a time, until it is used
        if (t->Resident()) continue;
        // The first loaded of those never drawn, else the one drawn longest ago.
        if (!next || (next->EverDrawn() && (!t->EverDrawn() || t->LastDrawn() < next->LastDrawn()))) next = t;
    }
    if (!next) return;
    // Loaded and not yet drawn is likelier to come first: only the idle make room.
    Trim(now, bound, next->GlBytes(), false);
    // A show holds the picture it draws and the one to come; pictures larger than the budget
    // still get that much room, but not a third one while a fade draws two.
    std::size_t largest = next->GlBytes();
    for (const Texture* t : textures_)
        if (t->Resident()) largest = std::max(largest, t->GlBytes());
    if (ResidentBytes() + next->GlBytes() <= std::max(budgetBytes, 2 * largest)) next->StartDecodeAhead();
}

}  // namespace orv::d3d9

using namespace orv::d3d9;

bool TextureMayRefill(IDirect3DTexture9* texture) {
    const Texture* t = AsTexture(texture);
    return t && t->MayRefill();
}

void SetTextureRefill(IDirect3DTexture9* texture, TextureRefill refill) {
    if (Texture* t = AsTexture(texture)) t->SetRefill(std::move(refill));
}

bool TextureIsResident(IDirect3DTexture9* texture) {
    const Texture* t = AsTexture(texture);
    return t && t->Resident();
}

bool TextureIsDecodedAhead(IDirect3DTexture9* texture) {
    const Texture* t = AsTexture(texture);
    return t && t->DecodedAhead();
}

void SetTextureResidencyLimits(IDirect3DDevice9* device, std::size_t budgetBytes, std::chrono::milliseconds idle) {
    auto* d = dynamic_cast<Device*>(device);
    if (!d) return;
    d->Residency().budgetBytes = budgetBytes;
    d->Residency().idle = idle;
}

// Where new particles are born (geometric emitters) and how many are due in a step
// (counting emitters). Emitters are plain members of the systems that use them.
#pragma once

#include <memory>
#include <vector>

#include "core/params/compound_param.h"
#include "core/params/media_param.h"
#include "core/params/scaled_param.h"
#include "particles/particle.h"

class IOF_ReadContext;
class IOF_WriteContext;

class KZI_ImetterGeom {
public:
    // count fresh particles (no life routine, empty chain) at points of the shape;
    // none for count <= 0.
    virtual ParticleList Emit(int count) = 0;

protected:
    ~KZI_ImetterGeom() = default;
};

class KZI_ImetterCaunter {
public:
    virtual int Count(float dt) = 0;

protected:
    ~KZI_ImetterCaunter() = default;
};

class KZI_PointImitter : public KZI_ImetterGeom {
public:
    ParticleList Emit(int count) override;

    MediaParamT<D3DXVECTOR3> point{D3DXVECTOR3(0, 0, 0)};

protected:
    // The birth point of one particle (its random draws, u1 first).
    virtual D3DXVECTOR3 BirthPoint() { return point.Get(); }
};

// Uniform angle, radius uniform up to half the diameter.
class KZI_CircleImitter : public KZI_PointImitter {
public:
    float diameter = 0.0f;

protected:
    D3DXVECTOR3 BirthPoint() override;
};

// Within the sector's spread about its direction, up to length from the point.
class KZI_SectorImitter : public KZI_PointImitter {
public:
    MediaSector sector;
    MediaParamT<unsigned int> length{0u};

protected:
    D3DXVECTOR3 BirthPoint() override;
};

// Uniform in the box spanned by the first and the last corner.
class KZI_RectImitter : public KZI_ImetterGeom {
public:
    ParticleList Emit(int count) override;

    MediaQuad quad;
};

class IPR_ArrayPtclDeath;

// One particle at most on each of a list of positions; an entry is free again when the
// particle on it ends.
class KZI_PosArrImitter : public KZI_ImetterGeom {
public:
    struct Entry {
        float x = 0, y = 0, z = 0;
        const IPR_ArrayPtclDeath* holder = nullptr;
    };
    // The entries and the free list live in a block of their own that the particles'
    // death routines refer to weakly: a particle outliving its emitter, or an emitter
    // read again, gives nothing back to a list that is gone.
    struct Slots {
        std::vector<Entry> entries;
        std::vector<int> free;   // entry indexes
    };

    KZI_PosArrImitter() : slots_(std::make_shared<Slots>()) {}
    // The copy has slots of its own, with the same entries and free list.
    KZI_PosArrImitter(const KZI_PosArrImitter& o) : slots_(std::make_shared<Slots>(*o.slots_)) {}
    KZI_PosArrImitter& operator=(const KZI_PosArrImitter& o) {
        if (this != &o) slots_ = std::make_shared<Slots>(*o.slots_);
        return *this;
    }

    ParticleList Emit(int count) override;

    // Count, then x, y, z per entry; every entry read is free, in order.
    void Read(IOF_ReadContext& context);
    void Write(IOF_WriteContext& context) const;
    // Appends a free entry.
    void AddPosition(const D3DXVECTOR3& p);

    const std::vector<Entry>& Entries() const { return slots_->entries; }
    const std::vector<int>& FreeList() const { return slots_->free; }

private:
    std::shared_ptr<Slots> slots_;
};

// Holds an entry of a position-array emitter for its particle; gives it back when
// destroyed unreleased.
class IPR_ArrayPtclDeath : public InnerParticleRoutine {
public:
    IPR_ArrayPtclDeath(int slot, std::weak_ptr<KZI_PosArrImitter::Slots> owner) : slot(slot), owner_(std::move(owner)) {}
    ~IPR_ArrayPtclDeath() override;
    bool Apply(float, Particle&) override { return !released; }

    int slot;
    bool released = false;

private:
    std::weak_ptr<KZI_PosArrImitter::Slots> owner_;
};

// A steady rate: the remainder of each step carries over.
class KZI_EvenImitter : public KZI_ImetterCaunter {
public:
    int Count(float dt) override;

    float accumulator = 0.0f;               // seconds
    UINTSclaleTo<float> rate{0.2f, 0.0f, 100};   // particles per second
};

// One event after each random interval between the minimum and the maximum.
class KZI_RndImitter : public KZI_ImetterCaunter {
public:
    int Count(float dt) override;

    // A step that would count more events than this (a tiny interval after a long
    // pause) counts this many and skips the rest of the backlog.
    static constexpr int kMaxEventsPerStep = 1000;

    MediaParamT<float> minimum{0.5f};   // seconds
    MediaParamT<float> maximum{1.5f};
    float elapsed = 0.0f;
    float nextEvent = 0.0f;
};

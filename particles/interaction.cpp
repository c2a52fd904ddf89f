/*
 * Builds the test for a point leaving a quad out of its four edges, and sweeps a particle list for
 * touching boxes.
 */
#include "particles/interaction.h"

PRC_CrossQuad::PRC_CrossQuad(const MediaQuad& quad) {
    const D3DXVECTOR3 c0 = quad.corners[0].Get(), c1 = quad.corners[1].Get(), c2 = quad.corners[2].Get(),
                      c3 = quad.corners[3].Get();
    // The edges run round the quad in one sense, 0-2-3-1, which keeps the inside on the positive
    // side of all four. Turning one round would report points inside as gone.
    conditions.emplace_back(PRC_CrossLine::Through(c0, c2));
    conditions.emplace_back(PRC_CrossLine::Through(c2, c3));
    conditions.emplace_back(PRC_CrossLine::Through(c3, c1));
    conditions.emplace_back(PRC_CrossLine::Through(c1, c0));
}

void MergeTouchingParticles(ParticleList& list, float extent, RoutineAction& action) {
    const float h = extent / 2.0f;
    list.sort([h](const ParticleHandle& a, const ParticleHandle& b) {
        return a->position.y - a->size * h < b->position.y - b->size * h;
    });
    for (auto ia = list.begin(); ia != list.end(); ++ia) {
        Particle& A = **ia;
        for (auto ib = std::next(ia); ib != list.end(); ++ib) {
            const Particle& B = **ib;
            // Sorting by top edge makes this a break: later boxes start lower still. The x tests
            // can only skip one candidate.
            if (B.position.y - B.size * h > A.size * h + A.position.y) break;
            if (B.position.x - B.size * h > A.size * h + A.position.x) continue;
            if (A.position.x - A.size * h > B.size * h + B.position.x) continue;
            if (!action.Perform(A, *ib)) break;
        }
    }
}

// Conditions and actions of the interaction routine: when a condition holds for a
// particle, its action decides the particle's fate. Both are shared through counted
// handles and destroyed as what they are.
#pragma once

#include <vector>

#include "core/params/compound_param.h"
#include "particles/particle.h"

class RoutineCondition {
public:
    virtual ~RoutineCondition() = default;
    virtual bool Test(float dt, Particle& p) = 0;
};

class RoutineAction {
public:
    virtual ~RoutineAction() = default;
    // other may hold nothing. False ends the particle.
    virtual bool Perform(Particle& p, const ParticleHandle& other) = 0;
};

using ConditionHandle = QS_SafePtr<RoutineCondition>;
using ActionHandle = QS_SafePtr<RoutineAction>;

// True when the drawn point lies on the negative side of a x + b y + c.
class PRC_CrossLine : public RoutineCondition {
public:
    PRC_CrossLine(float a, float b, float c) : a(a), b(b), c(c) {}
    // The line through P and Q, negative to the left of P -> Q as seen with y down.
    static PRC_CrossLine* Through(const D3DXVECTOR3& P, const D3DXVECTOR3& Q) {
        return new PRC_CrossLine(P.y - Q.y, Q.x - P.x, Q.y * P.x - P.y * Q.x);
    }
    bool Test(float, Particle& p) override {
        const D3DXVECTOR3 q = p.DrawnPoint();
        return a * q.x + b * q.y + c < 0.0f;
    }
    float a, b, c;
};

// True when any condition holds, tested in order; false when there are none.
class PRC_OR : public RoutineCondition {
public:
    bool Test(float dt, Particle& p) override {
        for (const ConditionHandle& c : conditions)
            if (c && c->Test(dt, p)) return true;
        return false;
    }
    std::vector<ConditionHandle> conditions;
};

// True when the point has left the quad (corners in MediaQuad::SetCentered's order).
class PRC_CrossQuad : public PRC_OR {
public:
    explicit PRC_CrossQuad(const MediaQuad& quad);
};

class PRA_Die : public RoutineAction {
public:
    bool Perform(Particle&, const ParticleHandle&) override { return false; }
};

class IPR_InteractionRoutine : public InnerParticleRoutine {
public:
    IPR_InteractionRoutine(const ConditionHandle& condition, const ActionHandle& action)
        : condition(condition), action(action) {}
    bool Apply(float dt, Particle& p) override {
        if (condition && action && condition->Test(dt, p)) return action->Perform(p, ParticleHandle());
        return true;
    }
    ConditionHandle condition;
    ActionHandle action;
};

// The contact sweep of drops: the list is sorted by top edge (position.y - size x
// extent / 2), and every pair whose boxes touch is handed to the action, the upper one
// first; an action answering false ends the upper one's sweep.
void MergeTouchingParticles(ParticleList& list, float extent, RoutineAction& action);

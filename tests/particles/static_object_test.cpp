// The static object's spin: degrees per second from its raw rotation, its direction,
// the clamp of a pause, and rotation 0 that stops and resets it.
#include <gtest/gtest.h>

#include "particles/single_particle.h"

TEST(StaticObject, SpinAngleOverFrames) {
    struct Case {
        const char* name;
        unsigned raw;
        int direction;
        std::vector<float> times;
        float angle;
    };
    std::vector<float> second;
    for (int i = 0; i <= 50; ++i) second.push_back(float(i) * 0.02f);
    const Case cases[] = {
        {"40 degrees a second", 100, 0, second, 40.0f},
        {"the other way", 100, 1, second, -40.0f},
        {"a pause turns it 0.2 s worth at most", 100, 0, {0.0f, 3.0f}, 8.0f},
        {"the default turns slowly", 1, 0, second, 0.4f},
        {"rotation 0 holds it at 0", 0, 0, second, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZI_StaticObject item;
        item.rotation.Set(c.raw);
        item.rotationDirection.Load(c.direction);
        for (float t : c.times) item.UpdateParticles(t);
        EXPECT_NEAR(item.angle, c.angle, 1e-3f);
    }
    KZI_StaticObject stopped;
    stopped.angle = 25.0f;
    stopped.rotation.Set(0);
    stopped.UpdateParticles(1.0f);
    EXPECT_EQ(stopped.angle, 0.0f);
    EXPECT_TRUE(stopped.EmitParticles(0.1f).empty());
}

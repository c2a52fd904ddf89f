// The shared library's effects: each parses, names the techniques its users
// select, and every shader of every pass compiles.
#include <gtest/gtest.h>

#include <string>

#include "platform/d3dx/effect/fx_parser.h"
#include "platform/d3dx/effect/hlsl_compiler.h"
#include "platform/resources/resource_library.h"

namespace {

// Loads effect sources by resource id from the shared library, parses them and compiles their
// shaders, and checks that techniques selected by name exist. EffectText gives an empty string for
// a missing resource, so a test can tell that apart from a parse error. ParseEffect returns the
// HLSL text shared by all passes together with the techniques, whose passes name the shader entry
// points to compile from it.
std::string EffectText(HMODULE m, WORD id) {
    HRSRC r = FindResource(m, MAKEINTRESOURCE(id), RT_RCDATA);
    if (!r) return {};
    return std::string(static_cast<const char*>(LockResource(LoadResource(m, r))), SizeofResource(m, r));
}

// Compares whole names with regard to case, so GaussianBlurV is not satisfied by
// GaussianBlurVFirst.
bool HasTechnique(const orv::fx::ParsedEffect& e, const std::string& name) {
    for (const auto& t : e.techniques)
        if (t.name == name) return true;
    return false;
}

TEST(LibraryEffects, EveryEffectCompiles) {
    HMODULE m = GetResourceLibrary(u"Parvenna.dll");
    ASSERT_NE(m, nullptr);
    for (WORD id : {63, 75, 76, 77, 78, 88, 90, 91, 92, 97, 102, 103, 116, 190, 198, 202}) {
        // Adds the resource id to each failure in this round. A failed ASSERT ends the whole test
        // and leaves the later ids unchecked, while a failed EXPECT lets the loop go on.
        SCOPED_TRACE(id);
        const std::string text = EffectText(m, id);
        ASSERT_FALSE(text.empty());
        orv::fx::ParsedEffect effect;
        ASSERT_NO_THROW(effect = orv::fx::ParseEffect(text));
        ASSERT_FALSE(effect.techniques.empty());
        for (const auto& t : effect.techniques)
            for (const auto& p : t.passes) {
                std::string errors;
                // A pass may lack a shader or an entry name, and then there is nothing to compile
                // for that stage.
                if (p.hasVertexShader && !p.vertexShader.entry.empty())
                    EXPECT_TRUE(orv::fx::CompileHlsl(effect.hlsl, p.vertexShader.entry, orv::fx::ShaderStage::Vertex,
                                                     &errors))
                        << t.name << ": " << errors;
                if (p.hasPixelShader && !p.pixelShader.entry.empty())
                    EXPECT_TRUE(orv::fx::CompileHlsl(effect.hlsl, p.pixelShader.entry, orv::fx::ShaderStage::Pixel,
                                                     &errors))
                        << t.name << ": " << errors;
            }
    }
}

TEST(LibraryEffects, NameTheTechniquesTheirUsersSelect) {
    HMODULE m = GetResourceLibrary(u"Parvenna.dll");
    ASSERT_NE(m, nullptr);
    const auto blur = orv::fx::ParseEffect(EffectText(m, 202));
    for (const char* t : {"GaussianBlurVFirst", "GaussianBlurV", "GaussianBlurH"}) EXPECT_TRUE(HasTechnique(blur, t)) << t;
    EXPECT_TRUE(HasTechnique(orv::fx::ParseEffect(EffectText(m, 116)), "Blend_Normal"));
}

}  // namespace

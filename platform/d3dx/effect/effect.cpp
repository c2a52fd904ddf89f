/*
 * Creates D3DX effects from source text and runs their techniques on a Direct3D 9 device. Creation
 * expands includes, parses the text, compiles the shaders of each pass and prepares tables that
 * say which parameter word goes to which byte of a shader's constant block. Setters only change
 * the stored parameter values; these reach the device in BeginPass or CommitChanges. The calls go
 * Begin, BeginPass, draws, EndPass, End, where Begin records the device states that the technique
 * touches and End puts them back. Parse and build errors travel as exceptions and become a result
 * code and an error buffer at the outer creation function.
 */
#include "platform/d3dx/effect/effect.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <unordered_map>

#include "platform/d3dx/effect/effect_state.h"
#include "platform/d3dx/effect/fx_parser.h"
#include "platform/d3dx/effect/hlsl_compiler.h"
#include "platform/win/files.h"
#include "platform/win/wide_string.h"

namespace orv::fx {
namespace {

// Copies the bit pattern through memcpy, since reading a float through an integer pointer would
// break the aliasing rules.
std::uint32_t Bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
float FromBits(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// One 32-bit component of a parameter, read and written across types.
float WordAsFloat(std::uint32_t w, ParamType t) {
    // Int and bool words are both read as signed integers, so a stored true reads as 1.0.
    if (t == ParamType::Float) return FromBits(w);
    return static_cast<float>(static_cast<std::int32_t>(w));
}
std::uint32_t FloatAsWord(float f, ParamType t) {
    // Each value is stored in the parameter's own type: 2.5 keeps its bits in a float parameter,
    // becomes 1 in a bool, and goes through SaturateToInt for an int, so a value out of range does
    // not reach an undefined cast.
    if (t == ParamType::Float) return Bits(f);
    if (t == ParamType::Bool) return f != 0.0f ? 1u : 0u;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(SaturateToInt(f)));
}
std::uint32_t IntAsWord(std::int32_t i, ParamType t) {
    if (t == ParamType::Float) return Bits(static_cast<float>(i));
    if (t == ParamType::Bool) return i != 0 ? 1u : 0u;
    return static_cast<std::uint32_t>(i);
}

// Shader objects made from the same GLSL are shared by every effect on a device:
// the effect uploads its own values whenever it starts or commits a pass.
struct ShaderCache {
    // Guards both maps. The keys are the full GLSL texts, so equal text on one device means one
    // shader object.
    std::mutex mutex;
    std::map<std::string, ComPtr<IDirect3DVertexShader9>> vertex;
    std::map<std::string, ComPtr<IDirect3DPixelShader9>> pixel;
};

// Returns the cache of a device, creating it for the first effect. The static map holds weak
// pointers, so the effects own the cache and it dies with the last of them.
std::shared_ptr<ShaderCache> CacheFor(IDirect3DDevice9* device) {
    static std::mutex m;
    static std::map<IDirect3DDevice9*, std::weak_ptr<ShaderCache>> caches;
    std::lock_guard<std::mutex> lock(m);
    // Expired entries are swept on each call, so devices that are gone do not pile up in the map.
    for (auto it = caches.begin(); it != caches.end();) {
        if (it->second.expired()) it = caches.erase(it);
        else ++it;
    }
    std::weak_ptr<ShaderCache>& slot = caches[device];
    std::shared_ptr<ShaderCache> c = slot.lock();
    if (!c) {
        c = std::make_shared<ShaderCache>();
        slot = c;
    }
    return c;
}

// One addressable parameter: a top-level one or a member of a struct that is not an array. The
// address of the text in fullName is the handle given to callers, and desc points into the
// effect's parsed data, so neither may move once the effect is built.
struct ParamNode {
    std::string fullName;
    const Parameter* desc = nullptr;
    std::size_t root = 0;
    std::size_t first = 0;  // first component in the root's storage
    int parent = -1;
};

// The current value of one top-level parameter with all its members and elements, flattened to
// 32-bit components. words and types have equal length, and each word is to be read according to
// the type at its index.
struct RootValue {
    std::vector<std::uint32_t> words;
    std::vector<ParamType> types;  // per component
    ComPtr<IDirect3DBaseTexture9> texture;
};

// One word to carry from a parameter to a constant block: src is the component index within the
// root, and base the type that the shader expects there.
struct CopyOp {
    std::size_t root;
    std::uint32_t src;
    std::uint32_t dst;  // byte offset in the block
    UniformField::Base base;
};

struct SamplerUse {
    std::size_t samplerRoot;  // the sampler parameter
    DWORD stage;
};

// One compiled shader of a pass with what it takes to feed it. The shader object may be shared
// with other effects, while ops, block and samplers belong to this pass.
struct StageProgram {
    ComPtr<IOrvShader> shader;
    std::shared_ptr<const CompiledShader> code;
    std::vector<CopyOp> ops;
    // Kept between uploads: literal arguments are written once while building, and the copy
    // operations overwrite only their own words.
    std::vector<std::uint8_t> block;  // constants from compile arguments already in place
    std::vector<SamplerUse> samplers;
};

struct PassRt {
    std::vector<ResolvedState> states;
    StageProgram vs, ps;
};

// A technique with its passes and the union of the states they touch. The sets drop repeats, so a
// state set in three passes is saved and restored once.
struct TechniqueRt {
    std::string name;
    std::vector<PassRt> passes;
    // What Begin saves.
    std::set<DWORD> renderStates;
    std::set<std::pair<DWORD, DWORD>> samplerStates, stageStates;
    std::set<DWORD> textures, transforms;
};

// Device state as it was at Begin. The ComPtr members keep the former textures and shaders alive
// until End, even if the application releases its own references meanwhile.
struct SavedState {
    std::vector<std::pair<DWORD, DWORD>> render;
    std::vector<std::pair<std::pair<DWORD, DWORD>, DWORD>> sampler, stage;
    std::vector<std::pair<DWORD, ComPtr<IDirect3DBaseTexture9>>> textures;
    std::vector<std::pair<DWORD, D3DMATRIX>> transforms;
    ComPtr<IDirect3DVertexShader9> vs;
    ComPtr<IDirect3DPixelShader9> ps;
    // Tells a saved null shader, which must be restored, from shaders that were not saved at all.
    bool shaders = false;
};

// A build error without a source line, such as a shader the device refuses; errors tied to a line
// use FxError instead.
class CreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Effect final : public RefCounted<ID3DXEffect> {
public:
    Effect(IDirect3DDevice9* device, ParsedEffect parsed) : device_(device), parsed_(std::move(parsed)) {}

    // Compiles every pass and builds the tables; throws CreateError or FxError.
    void Build() {
        cache_ = CacheFor(device_.Get());
        for (std::size_t r = 0; r < parsed_.parameters.size(); ++r) {
            const Parameter& p = parsed_.parameters[r];
            RootValue v;
            // The type list fixes how many words the root has. Defaults fill them in order and
            // missing ones stay zero, so a float4 with two defaults starts as (a, b, 0, 0).
            AppendTypes(p, v.types);
            v.words.assign(v.types.size(), 0);
            if (p.hasDefault) {
                for (std::size_t k = 0; k < v.words.size() && k < p.defaults.size(); ++k)
                    v.words[k] = FloatAsWord(p.defaults[k], v.types[k]);
            }
            roots_.push_back(std::move(v));
            AddNodes(p, p.name, r, 0, -1);
        }
        // Sampler states must be resolved before the techniques, because building a pass looks
        // them up to learn which sampler states Begin has to save.
        for (const Parameter& p : parsed_.parameters)
            if (IsSamplerType(p.type))
                for (const StateAssignment& s : p.samplerStates) {
                    ResolvedState rs = ResolveState(s, true);
                    if (rs.kind == ResolvedState::Kind::Sampler) samplerStates_[p.name].push_back(rs);
                }
        for (const fx::Technique& t : parsed_.techniques) {
            TechniqueRt tr;
            tr.name = t.name;
            for (const Pass& pass : t.passes) tr.passes.push_back(BuildPass(pass, tr));
            techniques_.push_back(std::move(tr));
        }
        if (!techniques_.empty()) current_ = 0;
        // Comes last: the handle table stores addresses of the node names, and these move while
        // nodes_ still grows.
        Finish();
    }

    // --- IUnknown / device ---------------------------------------------------------
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        *device = device_.Get();
        (*device)->AddRef();
        return D3D_OK;
    }

    // --- lookups -----------------------------------------------------------------
    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) override {
        if (!name) return nullptr;
        std::string full = name;
        if (parent) {
            int pi = Node(parent);
            if (pi < 0) return nullptr;
            // A member is found by its dotted name: name "Dir" under a parent "Light" looks up
            // "Light.Dir". The returned pointer is the node's own string and stays valid as long
            // as the effect.
            full = nodes_[pi].fullName + "." + name;
        }
        auto it = byName_.find(full);
        return it == byName_.end() ? nullptr : nodes_[it->second].fullName.c_str();
    }
    D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, const char* semantic) override {
        if (!semantic) return nullptr;
        // With no parent, pi is -1, which is also the parent of top-level nodes, so one comparison
        // serves both cases. The first match in declaration order wins.
        int pi = parent ? Node(parent) : -1;
        if (parent && pi < 0) return nullptr;
        for (const ParamNode& n : nodes_)
            if (n.parent == pi && !n.desc->semantic.empty() && EqualsNoCase(n.desc->semantic, semantic))
                return n.fullName.c_str();
        return nullptr;
    }
    D3DXHANDLE GetTechniqueByName(const char* name) override {
        if (!name) return nullptr;
        for (const TechniqueRt& t : techniques_)
            if (t.name == name) return t.name.c_str();
        return nullptr;
    }
    D3DXHANDLE GetTechnique(UINT index) override {
        return index < techniques_.size() ? techniques_[index].name.c_str() : nullptr;
    }
    HRESULT SetTechnique(D3DXHANDLE technique) override {
        int t = TechniqueIndex(technique);
        if (t < 0) return D3DERR_INVALIDCALL;
        // Takes effect at the next Begin; a technique already running keeps its own index in
        // active_.
        current_ = t;
        return D3D_OK;
    }
    D3DXHANDLE GetCurrentTechnique() override {
        return current_ < 0 ? nullptr : techniques_[current_].name.c_str();
    }

    // --- passes ------------------------------------------------------------------
    HRESULT Begin(UINT* passes, DWORD flags) override {
        // Refuses nesting: a second Begin before End would overwrite the saved state with values
        // that the effect itself has set.
        if (current_ < 0 || active_ >= 0) return D3DERR_INVALIDCALL;
        active_ = current_;
        saved_ = SavedState{};
        saving_ = (flags & D3DXFX_DONOTSAVESTATE) == 0;
        // Saving has to come before the first pass changes anything. With D3DXFX_DONOTSAVESTATE
        // nothing is recorded, and End leaves the device as the last pass set it.
        if (saving_) Save(techniques_[active_], flags);
        if (passes) *passes = static_cast<UINT>(techniques_[active_].passes.size());
        return D3D_OK;
    }
    HRESULT BeginPass(UINT pass) override {
        if (active_ < 0 || inPass_ >= 0 || pass >= techniques_[active_].passes.size()) return D3DERR_INVALIDCALL;
        inPass_ = static_cast<int>(pass);
        PassRt& p = techniques_[active_].passes[pass];
        // States go first because they may set the device transforms that BindDeviceTransforms
        // reads, and the upload goes last because it copies the matrices which that call stores.
        for (const ResolvedState& s : p.states) Apply(s);
        // A pass without a shader for a stage sets null, which selects the fixed-function stage
        // and clears a shader left by an earlier pass.
        device_->SetVertexShader(static_cast<IDirect3DVertexShader9*>(p.vs.shader.Get()));
        device_->SetPixelShader(static_cast<IDirect3DPixelShader9*>(p.ps.shader.Get()));
        BindDeviceTransforms();
        Upload(p);
        return D3D_OK;
    }
    // A matrix with the semantic WORLDVIEWPROJECTION that its user leaves alone (still
    // all zeros, or what was bound here last) follows the device's transforms, so that
    // a vertex shader whose item sets no matrix still places its vertices.
    void BindDeviceTransforms() {
        // Which parameters carry the semantic is found once; passes are many.
        if (!deviceMatricesFound_) {
            for (std::size_t i = 0; i < nodes_.size(); ++i)
                if (nodes_[i].parent == -1 && nodes_[i].desc->semantic == "WORLDVIEWPROJECTION") deviceMatrices_.push_back(i);
            deviceMatricesFound_ = true;
        }
        for (std::size_t i : deviceMatrices_) {
            const ParamNode& n = nodes_[i];
            D3DXMATRIX current;
            if (FAILED(GetMatrix(n.fullName.c_str(), &current))) continue;
            // Before the first binding, untouched means still zero; later it means equal to what
            // was stored here. A caller that sets its own matrix breaks this equality and keeps
            // its value from then on.
            auto bound = deviceBound_.find(n.fullName);
            const bool untouched = bound == deviceBound_.end() ? current == D3DXMATRIX() : current == bound->second;
            if (!untouched) continue;
            D3DXMATRIX world, view, projection;
            device_->GetTransform(D3DTS_WORLD, &world);
            device_->GetTransform(D3DTS_VIEW, &view);
            device_->GetTransform(D3DTS_PROJECTION, &projection);
            // Row-vector order, as Direct3D uses: a vertex goes through world first and projection
            // last.
            const D3DXMATRIX m = world * view * projection;
            SetMatrix(n.fullName.c_str(), &m);
            // Remembered so that the next BeginPass recognises the value as its own and refreshes
            // it when the device transforms have changed.
            deviceBound_[n.fullName] = m;
        }
    }
    // For parameters changed between draws of one pass. States with constant values still stand
    // from BeginPass and are not set again, and the constants and sampler bindings are uploaded
    // anew.
    HRESULT CommitChanges() override {
        if (active_ < 0 || inPass_ < 0) return D3DERR_INVALIDCALL;
        PassRt& p = techniques_[active_].passes[inPass_];
        // States that take their value from a parameter follow it.
        for (const ResolvedState& s : p.states)
            if (!s.param.empty()) Apply(s);
        Upload(p);
        return D3D_OK;
    }
    HRESULT EndPass() override {
        if (inPass_ < 0) return D3DERR_INVALIDCALL;
        inPass_ = -1;
        return D3D_OK;
    }
    HRESULT End() override {
        if (active_ < 0) return D3DERR_INVALIDCALL;
        // Ending while a pass is still open closes that pass too, so the next Begin starts from a
        // clean index.
        inPass_ = -1;
        if (saving_) Restore();
        // Drops the references to the saved textures and shaders, also when nothing had to be
        // restored.
        saved_ = SavedState{};
        active_ = -1;
        return D3D_OK;
    }

    // --- parameters ----------------------------------------------------------------
    HRESULT SetValue(D3DXHANDLE h, const void* data, UINT bytes) override {
        int n = Node(h);
        if (n < 0 || !data) return D3DERR_INVALIDCALL;
        const ParamNode& node = nodes_[n];
        // For a texture parameter the data is a pointer to the texture, not pixel bytes, so it is
        // read out and handed to SetTexture.
        if (IsTextureType(node.desc->type)) {
            if (bytes < sizeof(IDirect3DBaseTexture9*)) return D3DERR_INVALIDCALL;
            IDirect3DBaseTexture9* t;
            std::memcpy(&t, data, sizeof t);
            return SetTexture(h, t);
        }
        if (node.desc->cls == ParamClass::Object) return D3DERR_INVALIDCALL;
        // Raw words are copied without conversion, so the caller's data must already have the
        // parameter's types. Short input changes only the leading components: 10 bytes into a
        // float4 write two.
        std::size_t count = std::min<std::size_t>(bytes / 4, node.desc->ComponentCount());
        std::memcpy(&roots_[node.root].words[node.first], data, count * 4);
        return D3D_OK;
    }
    HRESULT GetValue(D3DXHANDLE h, void* data, UINT bytes) override {
        int n = Node(h);
        if (n < 0 || !data) return D3DERR_INVALIDCALL;
        const ParamNode& node = nodes_[n];
        if (IsTextureType(node.desc->type)) {
            if (bytes < sizeof(IDirect3DBaseTexture9*)) return D3DERR_INVALIDCALL;
            IDirect3DBaseTexture9* t = roots_[node.root].texture.Get();
            // The caller receives its own reference and has to release it.
            if (t) t->AddRef();
            std::memcpy(data, &t, sizeof t);
            return D3D_OK;
        }
        if (node.desc->cls == ParamClass::Object) return D3DERR_INVALIDCALL;
        std::size_t count = node.desc->ComponentCount();
        // Unlike SetValue, a buffer too small for the whole parameter is refused rather than
        // partly filled.
        if (bytes < count * 4) return D3DERR_INVALIDCALL;
        std::memcpy(data, &roots_[node.root].words[node.first], count * 4);
        return D3D_OK;
    }
    HRESULT SetBool(D3DXHANDLE h, BOOL v) override { return SetInts(h, &v, 1, true); }
    HRESULT GetBool(D3DXHANDLE h, BOOL* v) override {
        // Read as a float, so any non-zero value of a numeric parameter counts as true. The null
        // test comes after the read, which goes to a local.
        float f;
        HRESULT hr = GetFloats(h, &f, 1);
        if (SUCCEEDED(hr) && v) *v = f != 0.0f;
        return v ? hr : D3DERR_INVALIDCALL;
    }
    HRESULT SetInt(D3DXHANDLE h, INT v) override { return SetInts(h, &v, 1, false); }
    HRESULT GetInt(D3DXHANDLE h, INT* v) override {
        int n = Node(h);
        if (n < 0 || !v || !Numeric(n)) return D3DERR_INVALIDCALL;
        const ParamNode& node = nodes_[n];
        // Read directly instead of through GetFloats, because a float cannot hold every 32-bit
        // integer: 16777217 would come back as 16777216.
        std::uint32_t w = roots_[node.root].words[node.first];
        ParamType t = roots_[node.root].types[node.first];
        *v = t == ParamType::Float ? static_cast<INT>(SaturateToInt(FromBits(w))) : static_cast<INT>(w);
        return D3D_OK;
    }
    HRESULT SetFloat(D3DXHANDLE h, float v) override { return SetFloats(h, &v, 1); }
    HRESULT GetFloat(D3DXHANDLE h, float* v) override { return GetFloats(h, v, 1); }
    HRESULT SetFloatArray(D3DXHANDLE h, const float* v, UINT count) override { return SetFloats(h, v, count); }
    HRESULT GetFloatArray(D3DXHANDLE h, float* v, UINT count) override { return GetFloats(h, v, count); }
    HRESULT SetVector(D3DXHANDLE h, const D3DXVECTOR4* v) override {
        if (!v) return D3DERR_INVALIDCALL;
        const float f[4] = {v->x, v->y, v->z, v->w};
        return SetFloats(h, f, 4);
    }
    HRESULT GetVector(D3DXHANDLE h, D3DXVECTOR4* v) override {
        if (!v) return D3DERR_INVALIDCALL;
        float f[4] = {0, 0, 0, 0};
        int n = Node(h);
        if (n < 0 || !Numeric(n)) return D3DERR_INVALIDCALL;
        // Parameters with fewer than four components leave the rest at zero, so a float2 returns
        // (x, y, 0, 0).
        GetFloats(h, f, std::min(4u, nodes_[n].desc->ComponentCount()));
        *v = D3DXVECTOR4(f[0], f[1], f[2], f[3]);
        return D3D_OK;
    }
    HRESULT SetMatrix(D3DXHANDLE h, const D3DXMATRIX* m) override {
        int n = Node(h);
        if (n < 0 || !m || !Numeric(n)) return D3DERR_INVALIDCALL;
        const ParamNode& node = nodes_[n];
        const unsigned rows = node.desc->rows, cols = node.desc->columns;
        // A parameter that is not a matrix takes the 16 values in row order, cut to its own
        // component count.
        if (node.desc->cls != ParamClass::MatrixRows) return SetFloats(h, &m->m[0][0], 16);
        RootValue& r = roots_[node.root];
        for (unsigned i = 0; i < rows; ++i)
            for (unsigned j = 0; j < cols; ++j) {
                // Rows are stored packed to the parameter's width, not to 4. In a float4x3,
                // element [2][1] goes to component 2 * 3 + 1 = 7, so copying the 16 floats in a
                // block would misplace every row after the first.
                std::size_t k = node.first + i * cols + j;
                r.words[k] = FloatAsWord(m->m[i][j], r.types[k]);
            }
        return D3D_OK;
    }
    HRESULT GetMatrix(D3DXHANDLE h, D3DXMATRIX* m) override {
        int n = Node(h);
        if (n < 0 || !m || !Numeric(n)) return D3DERR_INVALIDCALL;
        const ParamNode& node = nodes_[n];
        *m = D3DXMATRIX();
        // A parameter that is not a matrix is read as a single row; elements outside its shape
        // keep the default of D3DXMATRIX.
        const unsigned rows = node.desc->cls == ParamClass::MatrixRows ? node.desc->rows : 1;
        const unsigned cols = node.desc->columns;
        const RootValue& r = roots_[node.root];
        for (unsigned i = 0; i < rows && i < 4; ++i)
            for (unsigned j = 0; j < cols && j < 4; ++j) {
                std::size_t k = node.first + i * cols + j;
                m->m[i][j] = WordAsFloat(r.words[k], r.types[k]);
            }
        return D3D_OK;
    }
    HRESULT SetTexture(D3DXHANDLE h, IDirect3DBaseTexture9* texture) override {
        int n = Node(h);
        if (n < 0 || !IsTextureType(nodes_[n].desc->type)) return D3DERR_INVALIDCALL;
        roots_[nodes_[n].root].texture = texture;
        return D3D_OK;
    }
    HRESULT GetTexture(D3DXHANDLE h, IDirect3DBaseTexture9** texture) override {
        int n = Node(h);
        if (n < 0 || !texture || !IsTextureType(nodes_[n].desc->type)) return D3DERR_INVALIDCALL;
        *texture = roots_[nodes_[n].root].texture.Get();
        if (*texture) (*texture)->AddRef();
        return D3D_OK;
    }

    // Direct3D 9 cannot reset a device while default-pool resources are alive, so the effect drops
    // its references to such textures. The caller has to set them again after the reset; managed
    // textures stay bound to their parameters.
    HRESULT OnLostDevice() override {
        for (RootValue& r : roots_) {
            auto* tex = dynamic_cast<IDirect3DTexture9*>(r.texture.Get());
            D3DSURFACE_DESC desc;
            if (tex && SUCCEEDED(tex->GetLevelDesc(0, &desc)) && desc.Pool == D3DPOOL_DEFAULT) r.texture = nullptr;
        }
        return D3D_OK;
    }
    HRESULT OnResetDevice() override { return D3D_OK; }

private:
    // --- tables --------------------------------------------------------------------
    static void AppendTypes(const Parameter& p, std::vector<ParamType>& out) {
        // Zero elements marks a parameter that is not an array; it still has one value.
        const unsigned elements = p.elements ? p.elements : 1;
        for (unsigned e = 0; e < elements; ++e) {
            if (p.cls == ParamClass::Struct) {
                for (const Parameter& m : p.members) AppendTypes(m, out);
            } else if (p.cls == ParamClass::Object) {
                out.push_back(p.type);
            } else {
                out.insert(out.end(), p.rows * p.columns, p.type);
            }
        }
    }

    // Registers a parameter and, recursively, the members of a struct. Nodes refer to their parent
    // by index because nodes_ may reallocate during the recursion. Arrays of structs get a single
    // node for the whole array, so their members have no handles.
    void AddNodes(const Parameter& p, const std::string& full, std::size_t root, std::size_t first, int parent) {
        ParamNode n;
        n.fullName = full;
        n.desc = &p;
        n.root = root;
        n.first = first;
        n.parent = parent;
        int self = static_cast<int>(nodes_.size());
        nodes_.push_back(std::move(n));
        // emplace leaves an existing entry alone, so with duplicate names the first declaration
        // answers to the name.
        byName_.emplace(full, self);
        if (p.cls == ParamClass::Struct && p.elements == 0) {
            std::size_t off = first;
            for (const Parameter& m : p.members) {
                AddNodes(m, full + "." + m.name, root, off, self);
                // Members lie one after another in the root: after a float3, the next member
                // starts 3 components further on.
                off += m.ComponentCount();
            }
        }
    }

    // Maps the address of each node's name to its index. The hash and comparison work on the
    // pointer, not on the text, which makes a lookup by handle cheap. Short strings live inside
    // the node itself, so growing nodes_ afterwards would leave stale keys.
    void Finish() {
        handles_.clear();
        for (std::size_t i = 0; i < nodes_.size(); ++i) handles_.emplace(nodes_[i].fullName.c_str(), static_cast<int>(i));
    }

    // Turns a handle or a plain name into a node index, or -1. Handles match by address first;
    // other pointers are taken as text, which lets callers pass the parameter's name wherever a
    // handle is expected.
    int Node(D3DXHANDLE h) {
        if (!h) return -1;
        auto it = handles_.find(h);
        if (it != handles_.end()) return it->second;
        auto byName = byName_.find(h);
        return byName == byName_.end() ? -1 : byName->second;
    }
    int TechniqueIndex(D3DXHANDLE h) {
        if (!h) return -1;
        // Addresses are compared before names, so a handle picks its own technique even when an
        // earlier one has the same name.
        for (std::size_t i = 0; i < techniques_.size(); ++i)
            if (techniques_[i].name.c_str() == h) return static_cast<int>(i);
        for (std::size_t i = 0; i < techniques_.size(); ++i)
            if (techniques_[i].name == h) return static_cast<int>(i);
        return -1;
    }
    bool Numeric(int n) const { return nodes_[n].desc->cls != ParamClass::Object; }

    HRESULT SetFloats(D3DXHANDLE h, const float* v, UINT count) {
        int n = Node(h);
        if (n < 0 || !v || !Numeric(n)) return D3DERR_INVALIDCALL;
        const ParamNode& node = nodes_[n];
        RootValue& r = roots_[node.root];
        // Writes no more than the parameter holds, so a surplus count is ignored and a short one
        // leaves the remaining components as they were.
        std::size_t c = std::min<std::size_t>(count, node.desc->ComponentCount());
        for (std::size_t k = 0; k < c; ++k) r.words[node.first + k] = FloatAsWord(v[k], r.types[node.first + k]);
        return D3D_OK;
    }
    HRESULT GetFloats(D3DXHANDLE h, float* v, UINT count) {
        int n = Node(h);
        if (n < 0 || !v || !Numeric(n)) return D3DERR_INVALIDCALL;
        const ParamNode& node = nodes_[n];
        const RootValue& r = roots_[node.root];
        // Only the components that exist are written; when count is larger, the tail of the
        // caller's array is untouched.
        std::size_t c = std::min<std::size_t>(count, node.desc->ComponentCount());
        for (std::size_t k = 0; k < c; ++k) v[k] = WordAsFloat(r.words[node.first + k], r.types[node.first + k]);
        return D3D_OK;
    }
    HRESULT SetInts(D3DXHANDLE h, const INT* v, UINT count, bool asBool) {
        int n = Node(h);
        if (n < 0 || !Numeric(n)) return D3DERR_INVALIDCALL;
        const ParamNode& node = nodes_[n];
        RootValue& r = roots_[node.root];
        std::size_t c = std::min<std::size_t>(count, node.desc->ComponentCount());
        for (std::size_t k = 0; k < c; ++k) {
            // A BOOL may be any non-zero integer, so it is reduced to 0 or 1 first; a TRUE stored
            // in a float parameter then becomes 1.0.
            INT x = asBool ? (v[k] != 0) : v[k];
            r.words[node.first + k] = IntAsWord(x, r.types[node.first + k]);
        }
        return D3D_OK;
    }

    // The index serves both parsed_.parameters and roots_, which Build fills in the same order.
    int RootIndex(const std::string& name) const {
        for (std::size_t i = 0; i < parsed_.parameters.size(); ++i)
            if (parsed_.parameters[i].name == name) return static_cast<int>(i);
        return -1;
    }

    // Finds the parameter behind a constant-block field ("L.Dir", "Lights[1].Pos").
    bool ResolveField(const std::string& path, std::size_t* root, std::size_t* first, const Parameter** leaf) const {
        // Walks the path segment by segment while comp gathers the offset. For Lights[1].Pos, with
        // elements made of a float3 Dir and a float3 Pos, the index adds 6 and skipping Dir adds
        // 3, so first becomes 9.
        std::size_t pos = 0;
        const Parameter* cur = nullptr;
        std::size_t comp = 0;
        while (pos <= path.size()) {
            std::size_t dot = path.find('.', pos);
            std::string seg = path.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
            unsigned index = 0;
            bool indexed = false;
            std::size_t br = seg.find('[');
            if (br != std::string::npos) {
                index = static_cast<unsigned>(std::strtoul(seg.c_str() + br + 1, nullptr, 10));
                indexed = true;
                seg = seg.substr(0, br);
            }
            if (!cur) {
                int r = RootIndex(seg);
                if (r < 0) return false;
                *root = static_cast<std::size_t>(r);
                cur = &parsed_.parameters[r];
            } else {
                const Parameter* next = nullptr;
                for (const Parameter& m : cur->members) {
                    if (m.name == seg) {
                        next = &m;
                        break;
                    }
                    // Members before the wanted one are skipped by their full size, arrays
                    // included.
                    comp += m.ComponentCount();
                }
                if (!next) return false;
                cur = next;
            }
            if (indexed) {
                // An index outside the array is rejected, as its offset would land in a
                // neighbouring member or past the root's words. A parameter that is not an array
                // accepts index 0.
                if (index >= std::max(1u, cur->elements)) return false;
                comp += index * cur->ComponentsPerElement();
            }
            if (dot == std::string::npos) break;
            pos = dot + 1;
        }
        *first = comp;
        *leaf = cur;
        return cur != nullptr;
    }

    static void PutWord(std::vector<std::uint8_t>& block, std::uint32_t offset, std::uint32_t w) {
        // Words beyond the end of the block are dropped, so a layout larger than the block cannot
        // write outside it.
        if (offset + 4 <= block.size()) std::memcpy(&block[offset], &w, 4);
    }

    // Where each component of a field goes in the block: (component, byte offset).
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> FieldLayout(const UniformField& f, unsigned rows,
                                                                            unsigned cols, unsigned elements) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        // Only the elements present on both sides are copied; a count of 0 means a single value.
        const unsigned n = std::max(1u, std::min(elements ? elements : 1u, f.elements ? f.elements : 1u));
        if (f.columns > 1) {
            // HLSL row i is SPIR-V column i; element [i][j] of the D3DX-ordered data.
            const unsigned R = std::min(rows, f.columns), C = std::min(cols, f.vectorSize);
            for (unsigned e = 0; e < n; ++e)
                for (unsigned i = 0; i < R; ++i)
                    for (unsigned j = 0; j < C; ++j) {
                        std::uint32_t dst = f.offset + e * f.arrayStride +
                                            (f.rowMajor ? j * f.matrixStride + 4 * i : i * f.matrixStride + 4 * j);
                        out.emplace_back(e * rows * cols + i * cols + j, dst);
                    }
        } else {
            // Elements are packed in the source but spaced by arrayStride in the block. For a
            // float3 array at offset 32 with stride 16, component 2 of element 1 is source 5 and
            // goes to byte 32 + 16 + 8 = 56.
            const unsigned k = std::min(rows * cols, f.vectorSize);
            for (unsigned e = 0; e < n; ++e)
                for (unsigned c = 0; c < k; ++c) out.emplace_back(e * rows * cols + c, f.offset + e * f.arrayStride + 4 * c);
        }
        return out;
    }

    static std::uint32_t Convert(std::uint32_t w, ParamType from, UniformField::Base to) {
        // Words that already have the wanted type pass through bit for bit. An int 3 for a float
        // field is converted to the bits of 3.0, because the shader would read the raw integer as
        // a tiny number.
        if (to == UniformField::Base::Float) return from == ParamType::Float ? w : Bits(static_cast<float>(static_cast<std::int32_t>(w)));
        if (to == UniformField::Base::Int) return from == ParamType::Float ? static_cast<std::uint32_t>(static_cast<std::int32_t>(SaturateToInt(FromBits(w)))) : w;
        // bool and uint: non-zero is true
        if (from == ParamType::Float) return FromBits(w) != 0.0f ? 1u : 0u;
        return w != 0 ? 1u : 0u;
    }

    // Compiles the entry point, gets the shader object from the cache and prepares its constants
    // and samplers. Throws CreateError when the compiler or the device refuses it; what it touches
    // is added to tr for Begin to save.
    void BuildStage(const StateValue& sv, ShaderStage stage, StageProgram& out, TechniqueRt& tr) {
        if (sv.kind != StateValue::Kind::Compile) return;  // NULL: the fixed-function stage
        std::string err;
        out.code = CompileHlsl(parsed_.hlsl, sv.entry, stage, &err);
        if (!out.code) throw CreateError(err.empty() ? "cannot compile " + sv.entry : err);
        {
            // Held across lookup and creation, so two effects built at the same time cannot both
            // create a shader for the same text.
            std::lock_guard<std::mutex> lock(cache_->mutex);
            if (stage == ShaderStage::Vertex) {
                ComPtr<IDirect3DVertexShader9>& slot = cache_->vertex[out.code->glsl];
                // The slot is empty for new text and also after a refused creation, so a later
                // effect tries again.
                if (!slot) {
                    IDirect3DVertexShader9* s = nullptr;
                    if (FAILED(device_->CreateVertexShaderGLSL(out.code->glsl.c_str(), &s)) || !s)
                        throw CreateError("the device refused the vertex shader of " + sv.entry);
                    slot = ComPtr<IDirect3DVertexShader9>::Attach(s);
                    // Needed once per shader object: the stage depends only on the shader kind and
                    // the sampler's position in the code, so it holds for every pass that shares
                    // the object.
                    BindSamplers(*out.code, s, stage);
                }
                out.shader = slot.Get();
            } else {
                ComPtr<IDirect3DPixelShader9>& slot = cache_->pixel[out.code->glsl];
                if (!slot) {
                    IDirect3DPixelShader9* s = nullptr;
                    if (FAILED(device_->CreatePixelShaderGLSL(out.code->glsl.c_str(), &s)) || !s)
                        throw CreateError("the device refused the pixel shader of " + sv.entry);
                    slot = ComPtr<IDirect3DPixelShader9>::Attach(s);
                    BindSamplers(*out.code, s, stage);
                }
                out.shader = slot.Get();
            }
        }
        // Constants: parameters by name, `uniform` arguments from the compile statement.
        out.block.assign(out.code->blockSize, 0);
        const fx::Function* fn = parsed_.FindFunction(sv.entry);
        for (const UniformField& f : out.code->uniforms) {
            int arg = -1;
            if (fn)
                for (std::size_t i = 0; i < fn->uniformParams.size(); ++i)
                    if (fn->uniformParams[i] == f.name) arg = static_cast<int>(i);
            std::size_t root = 0, first = 0;
            const Parameter* leaf = nullptr;
            if (arg >= 0) {
                if (static_cast<std::size_t>(arg) >= sv.args.size())
                    throw CreateError("missing argument '" + f.name + "' to " + sv.entry);
                const std::string& a = sv.args[arg];
                // An argument may name an effect parameter, which is then copied at each upload
                // like any other. Otherwise it is a literal and goes into the block here, once.
                int r = RootIndex(a);
                if (r >= 0) {
                    root = static_cast<std::size_t>(r);
                    leaf = &parsed_.parameters[r];
                } else {
                    std::vector<float> values = ParseArgument(a);
                    // The literal is treated as one row: float3(1, 2, 3) has 1 row and 3 columns.
                    // A single number for a float4 field fills just the first component and leaves
                    // the others zero.
                    unsigned rows = 1, cols = static_cast<unsigned>(values.size());
                    UniformField g = f;
                    for (auto [comp, dst] : FieldLayout(g, rows, cols, 0)) {
                        float v = comp < values.size() ? values[comp] : 0.0f;
                        std::uint32_t w = f.base == UniformField::Base::Float ? Bits(v)
                                          : f.base == UniformField::Base::Int ? static_cast<std::uint32_t>(static_cast<std::int32_t>(SaturateToInt(v)))
                                                                              : (v != 0.0f ? 1u : 0u);
                        PutWord(out.block, dst, w);
                    }
                    continue;
                }
            } else if (!ResolveField(f.name, &root, &first, &leaf)) {
                continue;  // not a parameter of ours (left at zero)
            }
            // Textures and samplers have no words in a constant block, and a whole struct has no
            // single row and column shape to lay out.
            if (leaf->cls == ParamClass::Object || leaf->cls == ParamClass::Struct) continue;
            for (auto [comp, dst] : FieldLayout(f, leaf->rows, leaf->columns, leaf->elements))
                out.ops.push_back({root, static_cast<std::uint32_t>(first + comp), dst, f.base});
        }
        // Samplers: the stage each uses, and its states for Begin to save.
        for (std::size_t i = 0; i < out.code->samplers.size(); ++i) {
            const SamplerBinding& b = out.code->samplers[i];
            int r = RootIndex(b.name);
            DWORD st = SamplerStageFor(stage, i);
            if (r < 0) continue;
            out.samplers.push_back({static_cast<std::size_t>(r), st});
            // Recorded even though the texture is known only at run time, because uploading may
            // replace whatever is bound on this stage.
            tr.textures.insert(st);
            for (const ResolvedState& s : samplerStates_[b.name]) tr.samplerStates.insert({st, s.type});
        }
    }

    // Vertex samplers have stage numbers of their own in Direct3D 9, starting at
    // D3DVERTEXTEXTURESAMPLER0 (257), so the second vertex sampler is 258 while the second pixel
    // sampler is 1.
    static DWORD SamplerStageFor(ShaderStage stage, std::size_t i) {
        return stage == ShaderStage::Vertex ? D3DVERTEXTEXTURESAMPLER0 + static_cast<DWORD>(i)
                                            : static_cast<DWORD>(i);
    }

    static void BindSamplers(const CompiledShader& code, IOrvShader* shader, ShaderStage stage) {
        for (std::size_t i = 0; i < code.samplers.size(); ++i)
            shader->SetSamplerStage(code.samplers[i].glslName.c_str(), SamplerStageFor(stage, i));
    }

    // Reads a literal compile argument as a list of floats: "float3(1, -2, 0.5)" gives 1, -2, 0.5.
    // Anything other than numbers, true, false and numeric type names throws, as does an argument
    // without a value.
    static std::vector<float> ParseArgument(const std::string& a) {
        if (a == "true" || a == "TRUE") return {1};
        if (a == "false" || a == "FALSE") return {0};
        // Literal numbers, possibly negative or in a constructor.
        std::vector<float> out;
        std::string s;
        // Brackets and commas become spaces, so a constructor splits into its type name and its
        // numbers.
        for (char c : a) s += (c == '(' || c == ')' || c == ',') ? ' ' : c;
        std::istringstream in(s);
        std::string tok;
        bool neg = false;
        while (in >> tok) {
            // A minus sign may stand apart from its number; it is remembered for the next token. A
            // sign attached to the number is handled by strtof.
            if (tok == "-") {
                neg = true;
                continue;
            }
            if (tok == "true") out.push_back(1);
            else if (tok == "false") out.push_back(0);
            else if (!tok.empty() && (std::isdigit(static_cast<unsigned char>(tok[0])) || tok[0] == '.' || tok[0] == '-'))
                out.push_back((neg ? -1.0f : 1.0f) * std::strtof(tok.c_str(), nullptr));
            else if (!NumericTypeName(tok))
                throw CreateError("unsupported compile argument '" + a + "'");
            neg = false;
        }
        if (out.empty()) throw CreateError("unsupported compile argument '" + a + "'");
        return out;
    }
    static bool NumericTypeName(const std::string& t) {
        // Compared as a prefix, so that float3 and int2 count as type names as well.
        for (const char* base : {"float", "int", "bool", "half", "uint"})
            if (t.rfind(base, 0) == 0) return true;
        return false;
    }

    PassRt BuildPass(const Pass& pass, TechniqueRt& tr) {
        PassRt p;
        for (const StateAssignment& s : pass.states) {
            ResolvedState rs = ResolveState(s, false);
            // Checked while building, so a misspelt name is reported with its source line instead
            // of silently giving zero at run time.
            if (!rs.param.empty() && RootIndex(rs.param) < 0)
                throw FxError(s.line, "'" + rs.param + "' is not a parameter");
            // Notes which device states this pass will change. A new kind of state needs an entry
            // here as well as in Apply, or End would not put it back.
            switch (rs.kind) {
                case ResolvedState::Kind::Render: tr.renderStates.insert(rs.type); break;
                case ResolvedState::Kind::Sampler: tr.samplerStates.insert({rs.index, rs.type}); break;
                case ResolvedState::Kind::Stage: tr.stageStates.insert({rs.index, rs.type}); break;
                case ResolvedState::Kind::Texture: tr.textures.insert(rs.index); break;
                case ResolvedState::Kind::SamplerBind:
                    tr.textures.insert(rs.index);
                    // Binding a sampler also sets all its sampler states on that stage, so those
                    // have to be saved too.
                    for (const ResolvedState& ss : samplerStates_[rs.param]) tr.samplerStates.insert({rs.index, ss.type});
                    break;
                case ResolvedState::Kind::Transform: tr.transforms.insert(rs.type); break;
            }
            p.states.push_back(std::move(rs));
        }
        if (pass.hasVertexShader) BuildStage(pass.vertexShader, ShaderStage::Vertex, p.vs, tr);
        if (pass.hasPixelShader) BuildStage(pass.pixelShader, ShaderStage::Pixel, p.ps, tr);
        return p;
    }

    // --- running -------------------------------------------------------------------
    DWORD ParamValue(const ResolvedState& s) const {
        int r = RootIndex(s.param);
        if (r < 0 || roots_[r].words.empty()) return 0;
        std::uint32_t w = roots_[r].words[0];
        ParamType t = roots_[r].types[0];
        // Direct3D takes float-valued states as the bits of a float in a DWORD, so the word is
        // returned as float bits and an integer parameter is converted first.
        if (s.isFloat) return t == ParamType::Float ? w : Bits(static_cast<float>(static_cast<std::int32_t>(w)));
        // The range spans signed and unsigned 32-bit values, so a float parameter can supply -1 as
        // well as a state value above the signed maximum.
        return t == ParamType::Float ? static_cast<DWORD>(SaturateToInt(FromBits(w), -2147483648LL, 4294967295LL)) : w;
    }

    IDirect3DBaseTexture9* TextureOf(const std::string& name) const {
        int r = RootIndex(name);
        if (r < 0) return nullptr;
        const Parameter& p = parsed_.parameters[r];
        // A sampler parameter has no texture of its own; it names a texture parameter, whose
        // current value is looked up now, so a later SetTexture is seen at the next upload.
        if (IsSamplerType(p.type)) return TextureOf(p.samplerTexture);
        return roots_[r].texture.Get();
    }

    void BindSampler(const std::string& sampler, DWORD stage) {
        auto it = samplerStates_.find(sampler);
        // Sampler states are set even when the texture is left to the caller, so filtering and
        // addressing still follow the effect.
        if (it != samplerStates_.end())
            for (const ResolvedState& s : it->second)
                device_->SetSamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(s.type),
                                         s.param.empty() ? s.value : ParamValue(s));
        // A sampler without a texture of its own samples what the caller set on its
        // stage, as effects that leave the texture to the item's draw expect.
        const int r = RootIndex(sampler);
        if (r >= 0 && IsSamplerType(parsed_.parameters[r].type) && parsed_.parameters[r].samplerTexture.empty()) return;
        device_->SetTexture(stage, TextureOf(sampler));
    }

    void Apply(const ResolvedState& s) {
        // A state naming a parameter is evaluated on each call, which is why CommitChanges only
        // has to apply those again.
        const DWORD value = s.param.empty() ? s.value : ParamValue(s);
        switch (s.kind) {
            case ResolvedState::Kind::Render:
                device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.type), value);
                break;
            case ResolvedState::Kind::Sampler:
                device_->SetSamplerState(s.index, static_cast<D3DSAMPLERSTATETYPE>(s.type), value);
                break;
            case ResolvedState::Kind::Stage:
                device_->SetTextureStageState(s.index, static_cast<D3DTEXTURESTAGESTATETYPE>(s.type), value);
                break;
            case ResolvedState::Kind::Texture:
                // A texture state without a parameter unbinds the stage.
                device_->SetTexture(s.index, s.param.empty() ? nullptr : TextureOf(s.param));
                break;
            case ResolvedState::Kind::SamplerBind:
                BindSampler(s.param, s.index);
                break;
            case ResolvedState::Kind::Transform: {
                D3DXMATRIX m;
                int r = RootIndex(s.param);
                // The lookup with at() cannot throw here: every root parameter was registered
                // under its name by AddNodes.
                if (r >= 0) GetMatrix(nodes_[byName_.at(s.param)].fullName.c_str(), &m);
                device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(s.type), &m);
                break;
            }
        }
    }

    void UploadStage(StageProgram& sp) {
        // A stage left to the fixed-function pipeline has no shader and therefore nothing to
        // upload.
        if (!sp.shader) return;
        if (!sp.code->blockName.empty()) {
            for (const CopyOp& op : sp.ops) {
                const RootValue& r = roots_[op.root];
                PutWord(sp.block, op.dst, Convert(r.words[op.src], r.types[op.src], op.base));
            }
            // The whole block is sent each time, since another effect sharing this shader object
            // may have loaded its own values in between.
            sp.shader->SetUniformBlock(sp.code->blockName.c_str(), sp.block.data(), static_cast<UINT>(sp.block.size()));
        }
        // Done on every upload, so a texture parameter changed since BeginPass is bound by
        // CommitChanges.
        for (const SamplerUse& u : sp.samplers) BindSampler(parsed_.parameters[u.samplerRoot].name, u.stage);
    }

    void Upload(PassRt& p) {
        UploadStage(p.vs);
        UploadStage(p.ps);
    }

    // Reads back each state that the technique's passes touch, and no others. The flags can leave
    // out sampler states and shaders; textures, render states, stage states and transforms are
    // saved in any case.
    void Save(const TechniqueRt& t, DWORD flags) {
        for (DWORD rs : t.renderStates) {
            DWORD v = 0;
            device_->GetRenderState(static_cast<D3DRENDERSTATETYPE>(rs), &v);
            saved_.render.push_back({rs, v});
        }
        if ((flags & D3DXFX_DONOTSAVESAMPLERSTATE) == 0)
            for (auto [stage, type] : t.samplerStates) {
                DWORD v = 0;
                device_->GetSamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(type), &v);
                saved_.sampler.push_back({{stage, type}, v});
            }
        for (auto [stage, type] : t.stageStates) {
            DWORD v = 0;
            device_->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), &v);
            saved_.stage.push_back({{stage, type}, v});
        }
        for (DWORD stage : t.textures) {
            IDirect3DBaseTexture9* tex = nullptr;
            device_->GetTexture(stage, &tex);
            // GetTexture hands over a reference, and Attach adopts it without adding another; a
            // plain assignment would leak one per Begin. The same holds for the shaders below.
            saved_.textures.push_back({stage, ComPtr<IDirect3DBaseTexture9>::Attach(tex)});
        }
        for (DWORD ts : t.transforms) {
            D3DMATRIX m{};
            device_->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(ts), &m);
            saved_.transforms.push_back({ts, m});
        }
        if ((flags & D3DXFX_DONOTSAVESHADERSTATE) == 0) {
            IDirect3DVertexShader9* vs = nullptr;
            IDirect3DPixelShader9* ps = nullptr;
            device_->GetVertexShader(&vs);
            device_->GetPixelShader(&ps);
            saved_.vs = ComPtr<IDirect3DVertexShader9>::Attach(vs);
            saved_.ps = ComPtr<IDirect3DPixelShader9>::Attach(ps);
            saved_.shaders = true;
        }
    }

    // Writes back the values read by Save. A null texture or shader is restored as well, which
    // unbinds what the effect had set.
    void Restore() {
        for (auto& [rs, v] : saved_.render) device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(rs), v);
        for (auto& [key, v] : saved_.sampler)
            device_->SetSamplerState(key.first, static_cast<D3DSAMPLERSTATETYPE>(key.second), v);
        for (auto& [key, v] : saved_.stage)
            device_->SetTextureStageState(key.first, static_cast<D3DTEXTURESTAGESTATETYPE>(key.second), v);
        for (auto& [stage, tex] : saved_.textures) device_->SetTexture(stage, tex.Get());
        for (auto& [ts, m] : saved_.transforms) device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(ts), &m);
        if (saved_.shaders) {
            device_->SetVertexShader(saved_.vs.Get());
            device_->SetPixelShader(saved_.ps.Get());
        }
    }

    // Members are destroyed in reverse order, so the techniques and the cache let go of their
    // shaders while this reference to the device is still held.
    ComPtr<IDirect3DDevice9> device_;
    // Parameter nodes keep pointers into these parameters, so the list must not change after
    // Build.
    ParsedEffect parsed_;
    std::shared_ptr<ShaderCache> cache_;
    std::vector<RootValue> roots_;
    std::vector<ParamNode> nodes_;
    std::unordered_map<std::string, int> byName_;
    std::unordered_map<const char*, int> handles_;
    std::map<std::string, std::vector<ResolvedState>> samplerStates_;
    std::map<std::string, D3DXMATRIX> deviceBound_;   // matrices bound from the device, as bound
    std::vector<std::size_t> deviceMatrices_;         // nodes with the world-view-projection semantic
    bool deviceMatricesFound_ = false;
    std::vector<TechniqueRt> techniques_;
    // Indices of the chosen technique, the one between Begin and End, and the open pass; -1 means
    // none. An open pass implies an active technique.
    int current_ = -1;
    int active_ = -1;
    int inPass_ = -1;
    bool saving_ = false;
    SavedState saved_;
};

void SetErrors(ID3DXBuffer** errors, const std::string& text) {
    if (!errors) return;
    *errors = nullptr;
    // One byte more for the terminator, so the buffer can be read as a C string. If the buffer
    // cannot be made, the message is dropped and the caller still gets its result code.
    if (FAILED(D3DXCreateBuffer(static_cast<DWORD>(text.size() + 1), errors)) || !*errors) return;
    std::memcpy((*errors)->GetBufferPointer(), text.c_str(), text.size() + 1);
}

HRESULT Create(IDirect3DDevice9* device, std::string_view source, const IncludeResolver& resolve,
               const D3DXMACRO* defines, ID3DXEffectPool* pool, ID3DXEffect** effect, ID3DXBuffer** errors) {
    // Both outputs are cleared before anything can fail, so the caller never sees a stale pointer.
    // Macros and effect pools are refused rather than ignored.
    if (errors) *errors = nullptr;
    if (!effect) return D3DERR_INVALIDCALL;
    *effect = nullptr;
    if (!device || defines || pool) return D3DERR_INVALIDCALL;
    try {
        ParsedEffect parsed = ParseEffect(ExpandIncludes(source, resolve));
        auto* e = new Effect(device, std::move(parsed));
        // The effect is reference counted, so a failed build gives it up through Release before
        // the exception goes on to the handlers below.
        try {
            e->Build();
        } catch (...) {
            e->Release();
            throw;
        }
        *effect = e;
        return D3D_OK;
    } catch (const FxError& x) {
        // Parse errors carry a line number: the text reads like "effect(12): error: ...".
        SetErrors(errors, "effect(" + std::to_string(x.line()) + "): error: " + x.what() + "\n");
    } catch (const CreateError& x) {
        SetErrors(errors, x.what());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return E_FAIL;
}

}  // namespace
}  // namespace orv::fx

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT length, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors) {
    // A null pointer is accepted only together with length 0.
    if (!data && length) return D3DERR_INVALIDCALL;
    orv::fx::IncludeResolver resolve;
    if (include) {
        resolve = [include](const std::string& name) -> std::optional<std::string> {
            const void* bytes = nullptr;
            UINT size = 0;
            // A failed Open, or a size without data, counts as an include that was not found.
            if (FAILED(include->Open(D3DXINC_LOCAL, name.c_str(), nullptr, &bytes, &size)) || (!bytes && size))
                return std::nullopt;
            // Copied before Close, because the include handler may free its bytes there.
            std::string text(static_cast<const char*>(bytes), size);
            include->Close(bytes);
            return text;
        };
    }
    std::string_view src(static_cast<const char*>(data), length);
    return orv::fx::Create(device, src, resolve, defines, pool, effect, errors);
}

HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, const char* path, const D3DXMACRO* defines,
                                  ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool,
                                  ID3DXEffect** effect, ID3DXBuffer** errors) {
    namespace fs = std::filesystem;
    if (errors) *errors = nullptr;
    if (!path || !effect) return D3DERR_INVALIDCALL;
    // Only a regular file is read: a FIFO or a device in its place is missing.
    auto readFile = [](const fs::path& p) -> std::optional<std::string> {
        // Read with an upper limit on the source size; a file that cannot be read gives no text,
        // for the effect itself as well as for its includes.
        auto bytes = ReadWholeFile(p.string(), orv::fx::kMaxSourceBytes);
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    };
    const fs::path file(path);
    std::optional<std::string> src = readFile(file);
    if (!src) {
        orv::fx::SetErrors(errors, std::string("cannot read ") + path + "\n");
        return D3DERR_INVALIDCALL;
    }
    // With a handler from the caller, includes go through it alone and the directory lookup below
    // is not used.
    if (include) return D3DXCreateEffect(device, src->data(), static_cast<UINT>(src->size()), defines, include,
                                         flags, pool, effect, errors);
    const fs::path dir = file.parent_path();
    // Without a handler, names are looked up relative to the effect file's directory. The lambda
    // captures the directory by value because it outlives this statement as a resolver.
    orv::fx::IncludeResolver resolve = [dir, readFile](const std::string& name) -> std::optional<std::string> {
        fs::path rel(name);
        // Absolute names and ".." parts count as not found, so "common/light.fxh" resolves while
        // "../light.fxh" does not. The root name is tested separately because a drive-relative
        // name such as "C:light.fxh" is not absolute on Windows.
        if (rel.is_absolute() || rel.has_root_name()) return std::nullopt;
        for (const fs::path& part : rel)
            if (part == "..") return std::nullopt;
        return readFile(dir / rel);
    };
    return orv::fx::Create(device, *src, resolve, defines, pool, effect, errors);
}

HRESULT D3DXCreateEffectFromFileW(IDirect3DDevice9* device, const char16_t* path, const D3DXMACRO* defines,
                                  ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool,
                                  ID3DXEffect** effect, ID3DXBuffer** errors) {
    if (!path) return D3DERR_INVALIDCALL;
    // Null is tested before the conversion. The UTF-8 string is a local that lives through the
    // call, which is as long as the narrow version needs the path.
    std::string utf8 = WideToUtf8(path);
    return D3DXCreateEffectFromFileA(device, utf8.c_str(), defines, include, flags, pool, effect, errors);
}

// Class registries: one per family of stored objects, mapping a class name to the
// static reader object that creates and reads an object of that class.
//
// A class registers itself with ORV_REGISTER_CLASS in the .cpp file that defines its
// Read. Libraries holding registrations are linked whole (cmake/registry.cmake), so
// the registrars are never dropped by the linker.
#pragma once

#include <map>
#include <type_traits>
#include <memory>

#include "platform/win/types.h"
#include "platform/win/wide_string.h"

class IOF_ReadContext;
class IOF_WriteContext;

// Base of every stored class.
class QS_IOF_Item {
public:
    virtual ~QS_IOF_Item() = default;
    virtual void Write(IOF_WriteContext& context) = 0;
};

class QS_ABObj_Constructor;
class QS_2D_Light;
class QS_SlideContainer;
class KZI_Timing;

// Reader interface of the scene-item registry.
class IOF_Virtual_Reader {
public:
    virtual QS_ABObj_Constructor* Create(IOF_ReadContext& context, unsigned version) const = 0;

protected:
    ~IOF_Virtual_Reader() = default;
};

// Reader interface of the other registries.
template <class Base>
class IOF_Virtual_ReaderII {
public:
    virtual Base* Create(IOF_ReadContext& context, unsigned version) const = 0;
    virtual Base* CreateDefault() const = 0;

protected:
    ~IOF_Virtual_ReaderII() = default;
};

template <class X>
class IOF_Virtual_ReaderT final : public IOF_Virtual_Reader {
public:
    QS_ABObj_Constructor* Create(IOF_ReadContext& context, unsigned version) const override {
        auto object = std::make_unique<X>();
        object->Read(context, version);
        return object.release();
    }
};

template <class X, class Base>
class IOF_Virtual_ReaderT_II final : public IOF_Virtual_ReaderII<Base> {
public:
    Base* Create(IOF_ReadContext& context, unsigned version) const override {
        auto object = std::make_unique<X>();
        object->Read(context, version);
        return object.release();
    }
    Base* CreateDefault() const override { return new X(); }
};

template <class Base>
struct RegistryReader {
    using type = IOF_Virtual_ReaderII<Base>;
};
template <>
struct RegistryReader<QS_ABObj_Constructor> {
    using type = IOF_Virtual_Reader;
};

// Ordered by UTF-16 code units compared as unsigned numbers, a shorter prefix first.
template <class Base>
using ClassRegistry = std::map<WString, const typename RegistryReader<Base>::type*>;

template <class Base>
ClassRegistry<Base>& GetClassRegistry() {
    static ClassRegistry<Base> registry;
    return registry;
}

// The first registration of a class wins; later ones (the flag already set) do nothing.
template <class Base>
void RegisterClassReader(const WString& name, const typename RegistryReader<Base>::type* reader, bool& flag) {
    if (flag) return;
    auto& slot = GetClassRegistry<Base>()[name];
    flag = true;
    slot = reader;
}

// One flag per class, shared by every place that registers it.
template <class X>
bool& ClassRegistrationFlag() {
    static bool registered = false;
    return registered;
}

template <class X, class Base>
struct ClassRegistrar {
    explicit ClassRegistrar(const char* name) {
        if constexpr (std::is_same_v<Base, QS_ABObj_Constructor>) {
            static const IOF_Virtual_ReaderT<X> reader;
            RegisterClassReader<Base>(W(name), &reader, ClassRegistrationFlag<X>());
        } else {
            static const IOF_Virtual_ReaderT_II<X, Base> reader;
            RegisterClassReader<Base>(W(name), &reader, ClassRegistrationFlag<X>());
        }
    }
};

#define ORV_REGISTRAR_JOIN2(a, b) a##b
#define ORV_REGISTRAR_JOIN(a, b) ORV_REGISTRAR_JOIN2(a, b)
// ORV_REGISTER_CLASS(KZI_Timing, KZI_ContinuesTimeLine): registers the class under its own name.
#define ORV_REGISTER_CLASS(Base, X) \
    static const ClassRegistrar<X, Base> ORV_REGISTRAR_JOIN(orv_registrar_, __LINE__)(#X)

// A new timeline of the named kind with its defaults, nothing read; null for an unknown name.
KZI_Timing* CreateTimeLineByName(const WString& name);

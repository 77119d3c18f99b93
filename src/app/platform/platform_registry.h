#pragma once

#include <memory>
#include <typeindex>

// The process's platform layers ("plugins"): one slot per interface. At start the
// application registers the real implementations; tests install doubles instead.
// A layer is fetched by its interface type: PlatformRegistry::get<Preferences>().
class PlatformRegistry
{
public:
    template <class Interface>
    static void install(std::unique_ptr<Interface> impl)
    {
        std::shared_ptr<Interface> shared(std::move(impl));
        put(typeid(Interface), std::shared_ptr<void>(shared, shared.get()));
    }

    // The installed layer, or nullptr when none was installed.
    template <class Interface>
    static Interface *find()
    {
        return static_cast<Interface *>(take(typeid(Interface)));
    }

    // The installed layer; a missing layer is a programming error and aborts.
    template <class Interface>
    static Interface &get()
    {
        void *p = take(typeid(Interface));
        if (!p)
            missing(typeid(Interface).name());
        return *static_cast<Interface *>(p);
    }

    template <class Interface>
    static void uninstall()
    {
        put(typeid(Interface), nullptr);
    }

    // Drops every layer (tests, process exit).
    static void clear();

private:
    static void put(std::type_index type, std::shared_ptr<void> impl);
    static void *take(std::type_index type);
    [[noreturn]] static void missing(const char *typeName);
};

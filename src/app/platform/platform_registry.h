#pragma once

#include <functional>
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

    // Installs a layer that is made the first time it is fetched (a layer whose libraries
    // are loaded only when it is used). A maker that gives nothing leaves the slot empty.
    template <class Interface>
    static void installOnFirstUse(std::function<std::unique_ptr<Interface>()> make)
    {
        putMaker(typeid(Interface), [make = std::move(make)]() -> std::shared_ptr<void> {
            std::shared_ptr<Interface> shared(make());
            return std::shared_ptr<void>(shared, shared.get());
        });
    }

    // Whether the layer was installed (made or still to be made on first use).
    template <class Interface>
    static bool isInstalled()
    {
        return has(typeid(Interface), false);
    }

    // Whether the layer exists already, made at installation or by a first use.
    template <class Interface>
    static bool isMade()
    {
        return has(typeid(Interface), true);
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
    static void putMaker(std::type_index type, std::function<std::shared_ptr<void>()> make);
    static void *take(std::type_index type);
    static bool has(std::type_index type, bool made);
    [[noreturn]] static void missing(const char *typeName);
};

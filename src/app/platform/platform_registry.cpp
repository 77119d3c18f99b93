/*
 * Holds the process's layers in one map from interface type to object, each stored ready-made or
 * as a maker that runs at the first fetch. The templates in the header turn an interface into its
 * type index and cast the untyped pointer back, so a layer must be fetched by the very type it was
 * installed under.
 */
#include "platform/platform_registry.h"

#include <QtCore/QtGlobal>

#include <unordered_map>

namespace {

// A layer, or the maker of one not made yet.
struct Slot
{
    std::shared_ptr<void> impl;
    std::function<std::shared_ptr<void>()> make;
};

std::unordered_map<std::type_index, Slot> &slots()
{
    static std::unordered_map<std::type_index, Slot> s;
    return s;
}

} // namespace

void PlatformRegistry::put(std::type_index type, std::shared_ptr<void> impl)
{
    // A null layer empties the slot, which is how uninstall() works.
    if (impl)
        slots()[type] = Slot{std::move(impl), {}};
    else
        slots().erase(type);
}

void PlatformRegistry::putMaker(std::type_index type, std::function<std::shared_ptr<void>()> make)
{
    slots()[type] = Slot{{}, std::move(make)};
}

void *PlatformRegistry::take(std::type_index type)
{
    auto it = slots().find(type);
    if (it == slots().end())
        return nullptr;
    if (!it->second.impl && it->second.make) {
        // The maker runs once; it may fetch other layers, so the slot is looked up again.
        const std::function<std::shared_ptr<void>()> make = std::move(it->second.make);
        // Cleared before the call, so a maker that fetches its own type gets nullptr instead of
        // running itself again without end.
        it->second.make = nullptr;
        std::shared_ptr<void> made = make();
        it = slots().find(type);
        if (it == slots().end())
            return nullptr;
        if (!made) {
            slots().erase(it);
            return nullptr;
        }
        it->second.impl = std::move(made);
    }
    return it->second.impl.get();
}

bool PlatformRegistry::has(std::type_index type, bool made)
{
    const auto it = slots().find(type);
    if (it == slots().end())
        return false;
    return !made || it->second.impl != nullptr;
}

void PlatformRegistry::clear()
{
    slots().clear();
}

void PlatformRegistry::missing(const char *typeName)
{
    qFatal("[Platform] no implementation installed for %s", typeName);
}

#include "platform/platform_registry.h"

#include <QtCore/QtGlobal>

#include <unordered_map>

namespace {

std::unordered_map<std::type_index, std::shared_ptr<void>> &slots()
{
    static std::unordered_map<std::type_index, std::shared_ptr<void>> s;
    return s;
}

} // namespace

void PlatformRegistry::put(std::type_index type, std::shared_ptr<void> impl)
{
    if (impl)
        slots()[type] = std::move(impl);
    else
        slots().erase(type);
}

void *PlatformRegistry::take(std::type_index type)
{
    auto it = slots().find(type);
    return it == slots().end() ? nullptr : it->second.get();
}

void PlatformRegistry::clear()
{
    slots().clear();
}

void PlatformRegistry::missing(const char *typeName)
{
    qFatal("[Platform] no implementation installed for %s", typeName);
}

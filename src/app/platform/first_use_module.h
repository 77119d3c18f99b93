#pragma once

#include <QtCore/QFunctionPointer>
#include <QtCore/QString>

#include <functional>
#include <memory>

class QLibrary;
class QLoggingCategory;

// A module beside the application module (data/devices.so, data/network.so) whose one entry
// point hands out a table of makers, loaded the first time the table is asked for, so that a
// start that needs none of its layers never maps its libraries. Tests and tools that link the
// layers in give the table directly (setSource).
class FirstUseModule
{
public:
    // A function that returns the table, or nullptr.
    using Source = std::function<const void *()>;
    // Calls the resolved entry point (cast to its own type) and returns its table.
    using EntryCall = const void *(*)(QFunctionPointer entry);

    struct Names
    {
        QString fileName;        // without its suffix: "devices"
        const char *entrySymbol; // "kavendu_device_layers"
        QString label;           // the log's tag: "Devices"
        QString noun;            // "device" (layers, module)
    };

    FirstUseModule(Names names, EntryCall call, const QLoggingCategory &category);
    ~FirstUseModule();
    FirstUseModule(const FirstUseModule &) = delete;
    FirstUseModule &operator=(const FirstUseModule &) = delete;

    void setSource(Source source);
    // The module's file, beside the application module.
    QString path() const;
    // The table, the module loaded on the first call; nullptr when it cannot be loaded (the
    // reason is logged once).
    const void *table();
    // Whether table() has been asked for and answered.
    bool isLoaded() const { return m_asked; }

private:
    const void *loadFile();

    Names m_names;
    EntryCall m_call;
    const QLoggingCategory &m_category;
    Source m_source;
    bool m_asked = false;
    const void *m_table = nullptr;
    std::unique_ptr<QLibrary> m_library;
};

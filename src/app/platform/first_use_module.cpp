/*
 * Fetches a module's table once and remembers the answer, null included. table() asks the source
 * when one is set and otherwise loadFile, which resolves the entry point and lets m_call turn it
 * into the table.
 */
#include "platform/first_use_module.h"

#include "platform/module_memory.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QLibrary>
#include <QtCore/QLoggingCategory>

FirstUseModule::FirstUseModule(Names names, EntryCall call, const QLoggingCategory &category)
    : m_names(std::move(names)), m_call(call), m_category(category)
{
}

// Defined here because the header only declares QLibrary, and the unique_ptr needs the full type
// to delete it.
FirstUseModule::~FirstUseModule() = default;

void FirstUseModule::setSource(Source source)
{
    m_source = std::move(source);
    // Forgets the earlier answer, so the next table() asks the new source; pointers already handed
    // out are not updated.
    m_asked = false;
    m_table = nullptr;
}

QString FirstUseModule::path() const
{
#if defined(_WIN32)
    const QString file = QStringLiteral("data/") + m_names.fileName + QStringLiteral(".dll");
#else
    const QString file = QStringLiteral("data/") + m_names.fileName + QStringLiteral(".so");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(file);
}

const void *FirstUseModule::table()
{
    if (!m_asked) {
        // Set before the attempt, so a failed load is neither repeated nor logged again.
        m_asked = true;
        m_table = m_source ? m_source() : loadFile();
        if (m_table)
            qCInfo(m_category).noquote() << QStringLiteral("[%1] %2 layers loaded").arg(m_names.label, m_names.noun);
    }
    return m_table;
}

const void *FirstUseModule::loadFile()
{
    m_library = std::make_unique<QLibrary>(path());
    // resolve() loads the library if needed, so a file that cannot be loaded and a missing symbol
    // both end in the branch below.
    const QFunctionPointer entry = m_library->resolve(m_names.entrySymbol);
    if (!entry) {
        qCWarning(m_category).noquote()
            << QStringLiteral("[%1] The %2 module could not be loaded: ").arg(m_names.label, m_names.noun)
                + m_library->errorString();
        return nullptr;
    }
    // Linked now: the module's relocation records are not needed again.
    ModuleMemory::releaseRelocationRecords(reinterpret_cast<const void *>(entry));
    return m_call(entry);
}

/*
 * Loads a C library by name through QLibrary and records problems instead of throwing. The
 * constructor keeps the load error, resolve() collects the names it cannot find, and failure()
 * turns that record into one sentence.
 */
#include "platform/system_library.h"

#include "system_library_names.h"

#include <QtCore/QLibrary>

// The SONAMEs of the libraries the build found.
const char *const SystemLibraryNames::crypto = KAVENDU_CRYPTO_LIBRARY;
const char *const SystemLibraryNames::qrencode = KAVENDU_QRENCODE_LIBRARY;
const char *const SystemLibraryNames::xlsxwriter = KAVENDU_XLSXWRITER_LIBRARY;
const char *const SystemLibraryNames::minizip = KAVENDU_MINIZIP_LIBRARY;

SystemLibrary::SystemLibrary(const char *soname)
    : m_soname(QString::fromLatin1(soname))
    , m_library(std::make_unique<QLibrary>(m_soname))
{
    m_loaded = m_library->load();
    if (!m_loaded)
        m_error = m_library->errorString();
}

// The library is not unloaded: the functions handed out stay valid for the process.
SystemLibrary::~SystemLibrary() = default;

// Notes a missing name and carries on, so one pass over a table reports all its gaps together.
// function() casts the untyped pointer back to the real signature.
void (*SystemLibrary::resolve(const char *name))()
{
    QFunctionPointer found = m_loaded ? m_library->resolve(name) : nullptr;
    if (!found)
        m_missing.append(QString::fromLatin1(name));
    return found;
}

QString SystemLibrary::failure() const
{
    // Tested first, because after a failed load every requested name is in m_missing too.
    if (!m_loaded)
        return QStringLiteral("the system library %1 could not be loaded (%2)").arg(m_soname, m_error);
    if (!m_missing.isEmpty())
        return QStringLiteral("the system library %1 lacks %2").arg(m_soname, m_missing.join(QStringLiteral(", ")));
    return {};
}

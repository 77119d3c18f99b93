#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

class QLibrary;

// A C library of the system that the first page does not need (OpenSSL's libcrypto for the
// encrypted secure store, libxlsxwriter and minizip for workbooks and ZIP archives,
// libqrencode for QR codes). The application module does not link it, so a start neither
// maps nor relocates it; the code that uses it asks for a table of its functions, which is
// resolved the first time (the device module's way, for plain C libraries).
//
//     struct Functions { KAVENDU_SYSTEM_FUNCTION(QRcode_free); ... };
//     static const std::optional<Functions> loaded = SystemLibrary::loadTable<Functions>(
//         SystemLibraryNames::qrencode,
//         [](SystemLibrary &library, Functions &f) { KAVENDU_RESOLVE(library, f, QRcode_free); },
//         [](const QString &failure) { ... log failure ... });
//
// The library names are the files' SONAMEs, given by the build.
namespace SystemLibraryNames {
extern const char *const crypto;     // libcrypto.so.3
extern const char *const qrencode;   // libqrencode.so.4
extern const char *const xlsxwriter; // libxlsxwriter.so.4
extern const char *const minizip;    // libminizip.so.1
} // namespace SystemLibraryNames

class SystemLibrary
{
public:
    // Loads the library at once; a library that stays loaded for the rest of the process.
    explicit SystemLibrary(const char *soname);
    ~SystemLibrary();
    SystemLibrary(const SystemLibrary &) = delete;
    SystemLibrary &operator=(const SystemLibrary &) = delete;

    // The function `name`, or nullptr (noted for failure()) when the library or the
    // function is missing.
    template <typename Function>
    Function *function(const char *name)
    {
        return reinterpret_cast<Function *>(resolve(name));
    }

    // The function table `Table` of the library `soname`, filled by `resolveAll(library, table)`;
    // none, after `warn(failure())`, when the library or a function of the table is missing.
    template <typename Table, typename ResolveAll, typename Warn>
    static std::optional<Table> loadTable(const char *soname, ResolveAll resolveAll, Warn warn)
    {
        SystemLibrary library(soname);
        Table functions;
        resolveAll(library, functions);
        if (!library.complete()) {
            warn(library.failure());
            return std::nullopt;
        }
        return functions;
    }

    // Every function asked for was found.
    bool complete() const { return m_loaded && m_missing.isEmpty(); }
    // What is missing, in one sentence for the log and the error the caller raises.
    QString failure() const;

private:
    void (*resolve(const char *name))();

    QString m_soname;
    std::unique_ptr<QLibrary> m_library;
    bool m_loaded = false;
    QString m_error;
    QStringList m_missing;
};

// A member of a function table, named and typed after the C function.
#define KAVENDU_SYSTEM_FUNCTION(name) decltype(&::name) name = nullptr
// Fills the member `name` of `table` from `library`.
#define KAVENDU_RESOLVE(library, table, name) ((table).name = (library).function<decltype(::name)>(#name))

#pragma once

#include <QtCore/QString>

class QFile;

// The application's own folders and files hold PIN hash material, session tokens and
// national ID numbers: folders are the owner's alone (0700), files too (0600). Files that
// an older build left readable by others are tightened when the application opens them.
namespace PrivateFiles {

// Creates `path` with missing parents and makes the folder itself owner-only. Only the
// last folder is changed: its parents belong to the user (the home, the config root).
bool ensureDirectory(const QString &path);

// Makes an existing file owner-only when it is wider; true when it is owner-only now.
// An absent file is no failure.
bool restrictFile(const QString &path);

// Creates `path` empty and owner-only unless it exists, then restricts it; so a program
// that later writes into it (SQLite, QSettings) writes into a private file from the start.
bool ensureFile(const QString &path);

// restrictFile() for every plain file directly inside `directory`.
void restrictFilesIn(const QString &directory);

// The folder `name` of the application's cache location (the map tiles, the pictures, the
// run folders), made when missing; the cache location and the folder are both owner-only,
// since what the caches hold tells where a user has been. Empty when the platform names
// no cache location.
QString cacheDirectory(const QString &name);

// Qt keeps its own settings, among them its file dialog's history and last folder, in a
// file of the user's config root that every program reads (QtProject.conf). From this
// call on they are kept in an owner-only file of the application's config folder instead.
void keepQtSettingsPrivate();

// The folder of this run for the files the app writes outside its data folder: photos
// prepared for an upload, documents handed to another program, a downloaded installer.
// Owner-only, made afresh (under a name no one could have chosen before) in the user's
// cache folder at the first use in a run, and held by the run while it lasts; empty when
// it cannot be made. The folders of earlier runs are removed at start
// (removeStaleScratch()), so nothing written there outlives the next start.
QString scratchDirectory();

// Removes the scratch folders of runs that have ended. A run that is still going (another
// window of the app) keeps its own.
void removeStaleScratch();

// Whether `path` lies inside this run's scratch folder.
bool isScratchFile(const QString &path);

// Creates a new, empty, owner-only file inside the owner-only folder `directory` under a
// name the app makes from `stem`, a random part and `suffix` (".jpg"), and opens it for
// writing: exclusively, so a file that exists already is never reused, and never through
// a link. Returns the path, or empty (and `file` closed) when that cannot be done.
QString createFileIn(const QString &directory, const QString &stem, const QString &suffix, QFile &file);

// The same inside this run's scratch folder.
QString createScratchFile(const QString &stem, const QString &suffix, QFile &file);

} // namespace PrivateFiles

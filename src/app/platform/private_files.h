#pragma once

#include <QtCore/QString>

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

} // namespace PrivateFiles

#pragma once

#include <QString>
#include <QStringList>

class PayloadStore;

// The history holds passwords, and a data folder copied from elsewhere or made under a loose
// umask keeps whatever modes it came with. At start the folder and its payloads folder are made
// owner-only (0700) and the history's files owner-only (0600): the database with its -wal and -shm,
// the instance lock, and the payload files. Only what this user owns and others could reach is
// changed, and only by path: no file of the history is opened, since closing any descriptor of the
// database drops the locks SQLite holds on it for the whole process, and a link in the folder is
// never followed.
namespace DataFolderPrivacy {

// Tightens the modes as described and logs one line naming what was changed (file names and
// modes only). Returns those descriptions; empty when everything was private already.
QStringList tightenModes(const QString& dataDirectory, const PayloadStore& payloads);

} // namespace DataFolderPrivacy

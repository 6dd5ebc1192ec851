#pragma once
// zradmin's subcommands. Each writes its output to out, its errors (the system's message) to
// err, and returns the exit status.
#include <QtCore/QStringList>
#include <QtCore/QTextStream>

namespace zr::sql {
class Database;
}

namespace zr::admin {

struct Command {
  const char16_t *name;
  const char16_t *usage; // the contract shown by "zradmin help"
  int (*run)(const QStringList &args, QTextStream &out, QTextStream &err);
};

const QList<Command> &commands();
// Runs "zradmin ARGS...": the first argument names the command.
int run(const QStringList &args, QTextStream &out, QTextStream &err);

// Opens the data directory DIR, or the one the alias names when DIR is empty, and hashes any
// password an earlier version left readable. Throws the engine's open failure.
void openData(zr::sql::Database &db, const QString &dir);

int cmdInstall(const QStringList &args, QTextStream &out, QTextStream &err);
int cmdSql(const QStringList &args, QTextStream &out, QTextStream &err);
int cmdWorkbook(const QStringList &args, QTextStream &out, QTextStream &err);
int cmdBackup(const QStringList &args, QTextStream &out, QTextStream &err);
int cmdCategory(const QStringList &args, QTextStream &out, QTextStream &err);
int cmdRestore(const QStringList &args, QTextStream &out, QTextStream &err);
int cmdRepair(const QStringList &args, QTextStream &out, QTextStream &err);
// Takes "--data DIR" from the front of a command's arguments: DIR, or empty when not given.
QString takeDataOption(QStringList &args);
// The data directory a command works on: its --data DIR, else the registered one.
QString dataDirectoryOf(const QStringList &args);
int cmdReport(const QStringList &args, QTextStream &out, QTextStream &err);
int cmdImport(const QStringList &args, QTextStream &out, QTextStream &err);
int cmdTransfer(const QStringList &args, QTextStream &out, QTextStream &err);
int cmdVolume(const QStringList &args, QTextStream &out, QTextStream &err);
int cmdPurge(const QStringList &args, QTextStream &out, QTextStream &err);
int cmdUser(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace zr::admin

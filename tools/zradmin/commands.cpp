/*
 * Holds the zradmin command table and the helpers the commands share. run picks the entry whose
 * name equals the first argument and passes it the remaining arguments. For the commands that read
 * a data directory, run first has an interrupted restore or repair put right. commands builds the
 * table once, and help prints each entry's usage text from it, so table order is both lookup order
 * and help order. takeDataOption and openData give the commands one way to read --data and open a
 * database, with account and numbering preparation on every open.
 */
#include "tools/zradmin/commands.h"

#include "catalogue/numbering.h"
#include "maintenance/datadirectory.h"
#include "platform/os/settingsstore.h"
#include "platform/os/version.h"
#include "platform/sql/database.h"
#include "users/accounts.h"

namespace zr::admin {
namespace {

// Takes no arguments and always exits 0. Each usage text is followed by a blank line, which
// separates the entries in the output.
int cmdHelp(const QStringList &, QTextStream &out, QTextStream &) {
  out << "zradmin: administration of the archive database\n\n";
  // The usage texts are UTF-16 literals and are converted to QString for the stream here.
  for (const Command &c : commands())
    out << QString::fromUtf16(c.usage) << "\n\n";
  return 0;
}

} // namespace

// --data is only recognised as the first argument and only with a value after it. Example:
// ["--data", "/srv/z", "stmt"] returns "/srv/z" and leaves ["stmt"]. ["stmt", "--data", "/srv/z"]
// returns empty and leaves args as they were, so the caller's argument count check sees three
// arguments. An empty return means no option, which openData treats as the registered alias.
QString takeDataOption(QStringList &args) {
  // A lone --data with nothing after it is left in args rather than taken.
  if (args.size() < 2 || args.first() != u"--data")
    return {};
  const QString dir = args[1];
  // The option and its value are both removed from args, which the caller keeps using.
  args = args.mid(2);
  return dir;
}

// Every command that opens data through here gets the same opening: the alias from the settings
// store when dir is empty, otherwise the directory dir. Exceptions from opening are not caught
// here, so they reach the caller's handlers and their exit status.
void openData(zr::sql::Database &db, const QString &dir) {
  if (dir.isEmpty())
    db.openAlias(QString::fromUtf16(zr::sql::kAliasName), zr::os::SettingsStore());
  else
    db.open(dir);
  // a database of an earlier version keeps no password readable once opened here either
  zr::users::prepareAccounts(db);
  // Runs after prepareAccounts on every open, so the number indexes are in place before the
  // command issues its first statement.
  zr::catalogue::EnsureNumberIndexes(db);
}

// A function-local static, built on the first call and shared afterwards by run and help. Each
// entry is a name, its usage text and the handler that receives the arguments after the name.
const QList<Command> &commands() {
  // The name is what run compares with the first argument, exactly and case-sensitively, and
  // lookup stops at the first match. Help has no other source for a command's description than the
  // usage text here, which it prints verbatim.
  static const QList<Command> list{
      {u"help",
       u"zradmin help\n  Shows this text.\nzradmin --version\n  Prints \"zradmin\" and the program's "
       u"version.",
       cmdHelp},
      {u"install",
       u"zradmin install DIR\n"
       u"zradmin install --server CONNINFO DIR\n"
       u"  Creates a data directory in DIR with every table, the delivered program groups and\n"
       u"  programs, the delivered value lists of the delivered layouts (保密等级 of each delivered\n"
       u"  category) and the seed report templates, and registers the alias ZRRecordFolioLink for it.\n"
       u"  With --server the tables go to the PostgreSQL database CONNINFO names (a libpq connection\n"
       u"  string or service=NAME, no password: ~/.pgpass supplies it), which must hold no tables yet;\n"
       u"  DIR keeps the templates and attachments and names the server in ZRRecordFolio.server.\n"
       u"  Refuses a DIR that exists and is not empty. Prints the directory; exit 0, or 1 on error.",
       cmdInstall},
      {u"sql",
       u"zradmin sql [--data DIR] STATEMENT\n"
       u"  Runs one statement of the local dialect against the data directory of the alias (or DIR).\n"
       u"  A query prints a header line of column names, then one line per row, values separated by\n"
       u"  tabs, NULL as an empty field, dates as YYYY-MM-DD, numbers in their shortest decimal form.\n"
       u"  A statement without rows prints nothing. A failure prints the system's message on standard\n"
       u"  error and exits 1.",
       cmdSql},
      {u"workbook",
       u"zradmin workbook dump FILE\n"
       u"  Prints the first worksheet of FILE (.xlsx or .xls) as the import reads it: a line of the\n"
       u"  column headings (an empty heading reads F and its column number), then one line per row\n"
       u"  below it up to the last row holding a value or a format, blank rows included; fields are\n"
       u"  separated by tabs, with tab, line break and backslash inside a value written as \\t, \\n,\n"
       u"  \\r and \\\\. Numbers print in their shortest decimal form, dates as YYYY-MM-DD (with\n"
       u"  hh:mm:ss when they hold a time), formulas as their last computed value. A file that cannot\n"
       u"  be read prints the system's message on standard error and exits 1.",
       cmdWorkbook},
      {u"backup",
       u"zradmin backup create [--level fastest|none|default|max] [--max-size BYTES] [--file-list]\n"
       u"                      [--title TEXT] [--incremental] DEST SOURCE\n"
       u"  Packs files into the backup DEST (format 5.00). SOURCE is a directory (every file directly\n"
       u"  in it) or a file name pattern, recursive into subdirectories when it ends with \" /s\".\n"
       u"  --max-size limits each volume (more than 16488 bytes); DEST then continues beside itself\n"
       u"  with the extension .002, .003 ... without asking. --file-list stores the list of files as\n"
       u"  a first entry FILE:LIST; --incremental takes only the files changed since their last\n"
       u"  backup. Nothing is left under DEST unless the backup is complete. Prints each volume.\n"
       u"zradmin backup restore [--mode all|no-overwrite|newer|existing|existing-newer] BACKUP DESTDIR\n"
       u"  Unpacks BACKUP and its volumes into DESTDIR, every entry under its file part alone;\n"
       u"  nothing is written outside DESTDIR. --mode chooses which files are written: every one\n"
       u"  (all), only missing ones, missing or older ones, only existing ones, existing older ones.\n"
       u"  Files are put in place only when the whole backup has been read. Prints each file written.\n"
       u"zradmin backup list BACKUP\n"
       u"  A line with the title, the total size and the file count, then one line per entry: stored\n"
       u"  name, date-time (YYYY-MM-DD hh:mm:ss), size; tab-separated.\n"
       u"zradmin backup verify BACKUP\n"
       u"  Reads every volume and inflates every chunk, writing nothing; prints \"ok\".\n"
       u"  Every backup subcommand exits 0, or 1 with the system's message on standard error, or 2 on\n"
       u"  wrong usage.",
       cmdBackup},
      {u"report",
       u"zradmin report pdf [--data DIR] --template FILE --master STATEMENT [--detail STATEMENT]\n"
       u"                   [--var NAME=VALUE]... OUT.pdf\n"
       u"  Runs the report template FILE over the rows of the master statement (the local dialect;\n"
       u"  column names or their aliases are the names the template's markers use) and writes OUT.pdf.\n"
       u"  A master-detail template needs --detail, whose :PARAMETERS name master columns; it prints\n"
       u"  one slip per master row. --var sets a report variable such as 单位名称. Prints the file and\n"
       u"  its page count, tab-separated; a failure prints the system's message on standard error and\n"
       u"  exits 1.\n"
       u"zradmin report list [--data DIR] users|company|categories [--category ID] [--numbered] OUT.pdf\n"
       u"  Writes a fixed list as the preview window shows it: the users, the organisation record, or\n"
       u"  the category list from ID down (G001, every category, when not given; --numbered adds the\n"
       u"  序号 column, otherwise the lines are numbered), with the margins stored for that list.\n"
       u"  Output and failures as for report pdf; a category list without lines says 没有数据.",
       cmdReport},
      {u"category",
       u"zradmin category list [--data DIR]\n"
       u"  One line per archive category in tree order (each after its parent, siblings by order\n"
       u"  number): identifier, name, parent (G001 for a top-level category), order number;\n"
       u"  tab-separated.\n"
       u"zradmin category add [--data DIR] PARENT NAME\n"
       u"  Adds a category named NAME under PARENT (G001 for a top-level category) with the next\n"
       u"  identifier and order number and prints the identifier. A top-level category gets its five\n"
       u"  report templates; one that cannot be made is named on standard error (exit 0 still).\n"
       u"zradmin category delete [--data DIR] ID\n"
       u"  Deletes the category with its field layouts, value lists, import mappings, grid memory,\n"
       u"  category rights and report templates; refused while it has sub-categories, volumes or\n"
       u"  staged volumes. Prints nothing.\n"
       u"  Each exits 0, or 1 with the system's message on standard error, or 2 on wrong usage.",
       cmdCategory},
      {u"volume",
       u"zradmin volume delete [--data DIR] KEY...\n"
       u"  Deletes each volume (by its ARCHIVE_RECORD_ID) with its items, the files and pictures of\n"
       u"  the volume and of its items (rows and files in DataFile) and its loans, each volume in one\n"
       u"  unit: a volume is either wholly deleted or left whole. Prints one line per deleted volume:\n"
       u"  its key and the numbers of items, files and loans deleted, tab-separated. A volume that is\n"
       u"  kept prints its key and the system's message on standard error. Exit 0 when every volume\n"
       u"  was deleted, 1 when any was kept or the data directory cannot be opened, 2 on wrong usage.",
       cmdVolume},
      {u"import",
       u"zradmin import volumes [--data DIR] --category ID [--map HEADING=COLUMN]... FILE\n"
       u"zradmin import items [--data DIR] --volume KEY [--map HEADING=COLUMN]... FILE\n"
       u"  Imports the rows of the first worksheet of FILE (.xlsx or .xls): volumes into the staging\n"
       u"  table under category ID (its staged volumes are replaced), or items into the volume whose\n"
       u"  ARCHIVE_RECORD_ID is KEY. --map pairs a worksheet heading with an archive column and is\n"
       u"  remembered for the category; without --map the remembered pairs are used. A run of 100\n"
       u"  blank rows ends the sheet. Prints \"imported N failed M\", and on standard error one line\n"
       u"  per failed row, \"row R: message\" (R the sheet's row number). Exit 0 when the file was\n"
       u"  read, 1 when it could not be (or stopped part way, with the reason), 2 on wrong usage.",
       cmdImport},
      {u"transfer",
       u"zradmin transfer [--data DIR] --category ID\n"
       u"  Verifies every staged volume of category ID and its sub-categories into the archive, as\n"
       u"  the staging window's batch verification does: each volume passes the archive's checks\n"
       u"  under the numbering mode, scoped by its own category, and moves in one unit. A volume whose\n"
       u"  layout column marked not to repeat already holds its value in the archive stays (there is\n"
       u"  no one to ask). Prints \"transferred N kept M\", and on standard error one line per volume\n"
       u"  kept, its key and the reason, tab-separated. Exit 0 when the run went through, 1 when the\n"
       u"  data cannot be opened or the run ended early, 2 on wrong usage.",
       cmdTransfer},
      {u"restore",
       u"zradmin restore [--data DIR] [--server CONNINFO] BACKUP\n"
       u"  Replaces the registered data directory (or DIR) as a whole by the one in BACKUP: unpacked\n"
       u"  into a staging folder beside it, refused when it holds no database file or the database\n"
       u"  fails the integrity check or a trial open, then swapped in and the old one removed.\n"
       u"  A directory whose tables live on a server is restored onto that server: the backup's rows\n"
       u"  go into a schema beside the live tables and replace them in one transaction once every\n"
       u"  row arrived. --server moves the directory onto the server CONNINFO names (the way an\n"
       u"  office moves from one PC onto a server; a backup of a server restores onto a PC's\n"
       u"  directory the same way back); what that server held is replaced.\n"
       u"  Refused while any program is logged on to the data (standing sessions are named, as in\n"
       u"  在线用户). Prints the data directory; exit 0, or 1 with the system's\n"
       u"  message on standard error (the data directory is then unchanged), or 2 on wrong usage.",
       cmdRestore},
      {u"repair",
       u"zradmin repair [--data DIR] --copy-to DIR\n"
       u"  Copies a consistent snapshot of the data directory into a new folder in the --copy-to DIR\n"
       u"  (refused inside the data directory), then checks the whole database. A sound one is left\n"
       u"  as it is. Otherwise the readable rows go into a new database in a staging folder, which\n"
       u"  is checked and swapped in; the old directory is kept beside it. Prints \"copy\" and the\n"
       u"  copy, \"problem\" and each problem found, \"table\", each rebuilt table and its row counts\n"
       u"  before and after, \"old\" and the kept directory, then 数据库文件修复完成; tab-separated.\n"
       u"  Refused, after the copy, while any program is logged on to the data (they are named).\n"
       u"  Exit 0, or 1 with the system's message, or 2 on wrong usage.\n"
       u"  On a data directory whose tables live on a PostgreSQL server no copy is made: --copy-to\n"
       u"  is accepted and left unused, and \"nocopy\" and the reason come in place of \"copy\" (the\n"
       u"  server is backed up by its own tools and by the program's backup). The check is the\n"
       u"  server's (amcheck where the role may use it, else each index read in order against its\n"
       u"  table) and what the schema promises of each table. Repairs are made in place: \"index\"\n"
       u"  and each index rebuilt; \"table\" and each table copied into a new one that replaces it\n"
       u"  once its rows and indexes are proven, with its row counts. A failed step leaves the old\n"
       u"  table or index as it was. Nothing is kept beside: there is no \"old\" line.",
       cmdRepair},
      {u"purge",
       u"zradmin purge loans [--data DIR] --year YYYY\n"
       u"  Deletes the loans lent in the year YYYY (four digits) that were returned; loans of archives\n"
       u"  still out stay. Then gives the freed space back.\n"
       u"zradmin purge volumes [--data DIR] --category ID [--where CONDITION]\n"
       u"  Deletes the volumes of the category ID (with its sub-categories) that CONDITION (a condition\n"
       u"  of the local dialect over ZR_ARCHIVE_MASTER_TABLE, as the find dialog writes it) selects,\n"
       u"  each with its items, the documents and pictures of the volume and of its items (rows and\n"
       u"  files in DataFile) and its loans; a volume is either wholly deleted or left whole. Then the\n"
       u"  rows that hung on item documents and pictures no longer there. A volume that is kept\n"
       u"  prints its key and the system's message on standard error.\n"
       u"zradmin purge all [--data DIR] --yes\n"
       u"  Deletes every volume, item, document, picture and loan in one transaction, then removes the\n"
       u"  DataFile folder beside the data directory (or empties the shared folder that a server's\n"
       u"  database names, where this workstation reaches it), then gives the freed space back.\n"
       u"  Refused without --yes, when that folder is a root, and while any program is logged on to\n"
       u"  the data (they are named).\n"
       u"  Each prints what it deleted as four lines \"volumes N\", \"items N\", \"files N\" (document\n"
       u"  and picture rows) and \"loans N\". Exit 0, or 1 with the system's message on standard error\n"
       u"  (a kept volume included), or 2 on wrong usage.",
       cmdPurge},
      {u"user",
       u"zradmin user list [--data DIR]\n"
       u"  One line per user by number: number, name, system user (是/否), state (有效/停用) and the\n"
       u"  last successful logon (YYYY-MM-DD hh:mm:ss, empty when never); tab-separated.\n"
       u"zradmin user passwd [--data DIR] NUMBER\n"
       u"  Reads a new password for the user NUMBER, twice without echo from a terminal, or one line\n"
       u"  from standard input when it is not a terminal (blanks around it are dropped); refuses one\n"
       u"  shorter than the shortest password allowed. Stores only its hash and marks it to be changed\n"
       u"  at the next logon. Prints nothing.\n"
       u"zradmin user enable [--data DIR] NUMBER\n"
       u"  Sets the user's state to 有效 and clears the failed logons that make its tries wait.\n"
       u"  Prints nothing.\n"
       u"  These are the way back in for an office whose administrator forgot the password: they\n"
       u"  need the data directory's files, as every zradmin command does. Each exits 0, or 1 with\n"
       u"  the system's message on standard error (an unknown user, a refused password), or 2 on\n"
       u"  wrong usage.",
       cmdUser},
  };
  // Returned by reference; the list lives until the program exits.
  return list;
}

// The entry point for the whole tool. args is the command line without the program name, and the
// result is the exit status: whatever the handler returns, or 2 for an unknown command.
int run(const QStringList &args, QTextStream &out, QTextStream &err) {
  // No arguments at all behaves like zradmin help.
  const QString name = args.isEmpty() ? QStringLiteral("help") : args.first();
  // --version is handled before the table lookup because it has no entry in the table.
  if (name == u"--version") {
    out << "zradmin " << zr::os::programVersion() << '\n';
    return 0;
  }
  // The comparison is exact, so a command name typed in another case is unknown.
  for (const Command &c : commands())
    if (name == QStringView(c.name)) {
      // A restore or repair cut short is put right before anything reads the directory.
      if (name == u"sql" || name == u"report" || name == u"category" || name == u"volume" ||
          name == u"restore" || name == u"repair" || name == u"user") {
        // Only these seven commands trigger recovery. dataDirectoryOf is given the same arguments
        // the handler will get, and recovery runs before the handler opens anything.
        const QString dir = dataDirectoryOf(args.mid(1));
        // When no directory comes back, recovery is skipped and the handler runs directly.
        if (!dir.isEmpty())
          zr::maintenance::recoverDataDirectory(dir);
      }
      // The handler's return value is passed on unchanged as the exit status.
      return c.run(args.mid(1), out, err);
    }
  // Reached only when no entry matched. Exit 2 marks wrong usage, as it does in the handlers.
  err << "zradmin: unknown command '" << name << "'; see zradmin help\n";
  return 2;
}

} // namespace zr::admin

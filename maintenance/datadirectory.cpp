/*
 * Replaces a live data directory as a whole and repairs one left mid-swap. Staging, aside, journal
 * and snapshot are hidden siblings derived from the cleaned live path, so a later start finds them
 * from that path alone. swapInStaging accepts only a folder marked by createStaging; it writes the
 * journal, exchanges or renames the directories, lets the caller check the result, then completes
 * or reverts. recoverDataDirectory reads the same mark, journal and aside folder.
 */
#include "maintenance/datadirectory.h"

#include "platform/os/files.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

namespace zr::maintenance {
namespace {

constexpr char16_t kMark[] = u".zr-staging";

// A function-local static, built on first use; setSwapPause and pause share it without locking.
SwapPause &pauseHook() {
  static SwapPause hook;
  return hook;
}

void pause(const char *step) {
  if (pauseHook())
    pauseHook()(step);
}

QString clean(const QString &live) {
  return QDir::cleanPath(QFileInfo(live).absoluteFilePath());
}

// For "/srv/data" and ".zr-old" this gives "/srv/.data.zr-old", a hidden sibling in the same
// parent.
QString beside(const QString &live, const char16_t *suffix) {
  const QFileInfo fi(clean(live));
  return fi.absolutePath() + u"/." + fi.fileName() + QString::fromUtf16(suffix);
}

QString asidePath(const QString &live) {
  return beside(live, u".zr-old");
}
QString journalPath(const QString &live) {
  return beside(live, u".zr-swap");
}

// After an exchange the mark travels with the new directory into the live place, which is how
// recovery tells new from old.
bool marked(const QString &dir) {
  return QFileInfo(dir).isDir() && QFileInfo::exists(dir + u'/' + QString::fromUtf16(kMark));
}

bool removeTree(const QString &dir) {
  return !QFileInfo::exists(dir) || QDir(dir).removeRecursively();
}

// The replaced directory goes where the journal says, or away.
bool dispose(const QString &old, const QString &keepAs) {
  // Nothing to dispose counts as success, so complete can try both the staging and the aside path.
  if (!QFileInfo::exists(old))
    return true;
  if (keepAs.isEmpty())
    return removeTree(old);
  return zr::os::renameDurably(old, keepAs);
}

// The journal holds only keepOldAs; a missing one reads as empty, so the old directory is removed,
// not kept.
QString readJournal(const QString &live) {
  QFile f(journalPath(live));
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(f.readAll());
}

// The new directory is in place: the old one goes, then the mark, then the journal.
bool complete(const QString &live, const QString &keepAs) {
  bool ok = true;
  const QString staging = stagingPath(live);
  if (QFileInfo::exists(staging) && !marked(staging))
    ok = dispose(staging, keepAs) && ok; // the old directory after an exchange
  ok = dispose(asidePath(live), keepAs) && ok;
  // The mark goes before the journal: a kill before this line leaves a marked live directory and
  // recovery completes again, a kill after it leaves only a journal, which recovery deletes.
  QFile::remove(live + u'/' + QString::fromUtf16(kMark));
  zr::os::syncPath(live);
  QFile::remove(journalPath(live));
  zr::os::syncPath(QFileInfo(live).absolutePath());
  return ok;
}

} // namespace

QString stagingPath(const QString &live) {
  return beside(live, u".zr-staging");
}
QString snapshotPath(const QString &live) {
  return beside(live, u".zr-snapshot");
}

void setSwapPause(SwapPause p) {
  pauseHook() = std::move(p);
}

void swapPause(const char *step) {
  pause(step);
}

QString createStaging(const QString &live, QString &staging) {
  staging = stagingPath(live);
  // A leftover folder, marked or not, is swept first; the mark goes into the empty folder at once.
  if (!removeTree(staging))
    return u"不能清除临时目录: " % staging;
  if (!QDir().mkpath(staging))
    return u"不能建立临时目录: " % staging;
  QFile mark(staging + u'/' + QString::fromUtf16(kMark));
  if (!mark.open(QIODevice::WriteOnly))
    return u"不能建立临时目录: " % staging;
  mark.close();
  return {};
}

QString swapInStaging(const QString &liveIn, const QString &keepOldAs,
                      const std::function<QString()> &opened) {
  const QString live = clean(liveIn);
  const QString staging = stagingPath(live);
  if (!marked(staging))
    return u"临时目录不完整: " % staging;
  if (!keepOldAs.isEmpty() && QFileInfo::exists(keepOldAs))
    return u"文件已经存在: " % keepOldAs;
  for (const QString &f : QDir(staging).entryList(QDir::Files | QDir::Hidden))
    zr::os::syncPath(staging + u'/' + f);
  zr::os::syncPath(staging);
  {
    // QSaveFile renames on commit, so a kill never leaves half a journal; the parent sync makes
    // its entry durable before any directory moves.
    QSaveFile j(journalPath(live));
    if (!j.open(QIODevice::WriteOnly) || j.write(keepOldAs.toUtf8()) < 0 || !j.commit())
      return u"不能写文件: " % journalPath(live);
    zr::os::syncPath(QFileInfo(live).absolutePath());
  }
  pause("journal");
  // An exchange leaves the old directory at the staging path; otherwise two renames go through the
  // aside path, each failure undoing the step before and dropping the journal.
  bool exchanged = zr::os::exchangeDirectories(staging, live);
  if (!exchanged) {
    QString why;
    if (!zr::os::renameDurably(live, asidePath(live), &why)) {
      QFile::remove(journalPath(live));
      return u"不能移开数据目录: " % why;
    }
    pause("aside");
    if (!zr::os::renameDurably(staging, live, &why)) {
      zr::os::renameDurably(asidePath(live), live);
      QFile::remove(journalPath(live));
      return u"不能放入新的数据目录: " % why;
    }
  }
  pause("swapped");
  const QString failed = opened ? opened() : QString();
  if (!failed.isEmpty()) {
    // Put the old one back: the new one waits at the staging place again, then goes.
    if (exchanged) {
      // This puts the new, still marked directory back at the staging path, where removeTree drops
      // it.
      zr::os::exchangeDirectories(staging, live);
    } else {
      zr::os::renameDurably(live, staging);
      zr::os::renameDurably(asidePath(live), live);
    }
    removeTree(staging);
    QFile::remove(journalPath(live));
    return failed;
  }
  if (!complete(live, keepOldAs))
    return u"旧的数据目录不能移走: " % (keepOldAs.isEmpty() ? asidePath(live) : keepOldAs);
  return {};
}

QString recoverDataDirectory(const QString &liveIn) {
  const QString live = clean(liveIn);
  const QString staging = stagingPath(live);
  const QString aside = asidePath(live);
  const bool journal = QFileInfo::exists(journalPath(live));
  QStringList done;
  const QString keepAs = readJournal(live);
  if (!QFileInfo::exists(live) && QFileInfo::exists(aside)) {
    // Cut between the two renames: the new one waiting with its mark goes in, else the old back.
    if (journal && marked(staging) && zr::os::renameDurably(staging, live))
      done << QStringLiteral("completed the swap of the data directory");
    else if (zr::os::renameDurably(aside, live))
      done << QStringLiteral("put the old data directory back");
  }
  // A marked live directory means the new one went in, by exchange or by the rename just above.
  if (marked(live)) {
    complete(live, keepAs);
    done << QStringLiteral("finished the swap of the data directory");
  } else {
    // Otherwise the swap never took effect: the live directory stays and only the staging folder
    // and journal go.
    if (marked(staging) && removeTree(staging))
      done << QStringLiteral("removed an unfinished staging folder");
    if (journal) {
      QFile::remove(journalPath(live));
      done << QStringLiteral("removed the journal of a swap that had not begun");
    }
  }
  if (QFileInfo::exists(snapshotPath(live)) && removeTree(snapshotPath(live)))
    done << QStringLiteral("removed a backup snapshot");
  // Files a restore of single files left under temporary names inside the directory.
  for (const QString &f : QDir(live).entryList({QString::fromUtf16(zr::os::kRestoreTempPrefix) + u'*'},
                                               QDir::Files | QDir::Hidden))
    if (QFile::remove(live + u'/' + f))
      done << u"removed " % f;
  return done.join(u"; ");
}

} // namespace zr::maintenance

/*
 * Shared helpers of the backup engine (error texts, zlib levels, prompts, MS-DOS date-time
 * packing, extension replacement) and the TZRBackupFile state members that its writer and reader
 * call. reset() clears the run-time state at the start of an operation, and fail() records the
 * first error and stops. progress() and askForDisk() let a handler clear the continue flag but
 * never set it again, and pump() runs pending events at a limited rate.
 */
#include "maintenance/backupfile.h"

#include "maintenance/backupinternal.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include <chrono>

#include <zlib.h>

namespace zr::maintenance {

using namespace detail;

QString backupErrorText(int code) {
  switch (code) {
  case beReadFile: return QStringLiteral("不能读文件");
  case beOverwrite: return QStringLiteral("覆盖文件失败");
  case beReadBackup: return QStringLiteral("不能读备份的文件");
  case beWriteBackup: return QStringLiteral("不能写备份的文件");
  case beInvalidBackup: return QStringLiteral("无效的备份文件");
  case beCompression: return QStringLiteral("压缩错误");
  case beFileList: return QStringLiteral("不能建立临时文件去保存文件标示");
  default: return {};
  }
}

int zlibLevel(TCompressionLevel level) {
  switch (level) {
  case clFastest: return 1;
  case clNone: return 0;
  case clDefault: return Z_DEFAULT_COMPRESSION;
  case clMax: return 9;
  }
  // Reached only for a value outside the enum, which is then treated like clFastest.
  return 1;
}

QString floppyWarningText(QChar drive) {
  return u"请插入一个空白的软盘到驱动器" % QString(drive.toUpper());
}

QString needDiskText(const QString &number) {
  return u"请插入一个空白的磁盘" % number % u"并且按《确定》按钮继续。";
}

std::uint32_t packDosDateTime(const QDateTime &when) {
  if (!when.isValid())
    return 0;
  const QDateTime local = when.toLocalTime();
  QDate d = local.date();
  QTime t = local.time();
  // The packed year has seven bits counted from 1980, so only 1980..2107 fit.
  if (d.year() < 1980) {
    d = QDate(1980, 1, 1);
    t = QTime(0, 0, 0);
  } else if (d.year() > 2107) {
    d = QDate(2107, 12, 31);
    t = QTime(23, 59, 58);
  }
  // Example: 2024-03-15 10:20:31 gives date 44<<9|3<<5|15 = 22639 and time 10<<11|20<<5|15 =
  // 21135; the odd second is lost.
  const std::uint32_t date = std::uint32_t(d.year() - 1980) << 9 | std::uint32_t(d.month()) << 5 | d.day();
  const std::uint32_t time = std::uint32_t(t.hour()) << 11 | std::uint32_t(t.minute()) << 5 | t.second() / 2;
  return date << 16 | time;
}

QDateTime unpackDosDateTime(std::uint32_t packed) {
  // A packed 0 has month 0 and day 0, so it unpacks to an invalid QDateTime.
  const QDate d(int(packed >> 25) + 1980, int(packed >> 21 & 0x0F), int(packed >> 16 & 0x1F));
  const QTime t(int(packed >> 11 & 0x1F), int(packed >> 5 & 0x3F), int(packed & 0x1F) * 2);
  if (!d.isValid() || !t.isValid())
    return {};
  return QDateTime(d, t);
}

std::uint32_t fileDosDateTime(const QString &path) {
  const QFileInfo fi(path);
  return fi.exists() ? packDosDateTime(fi.lastModified()) : 0;
}

QString changeFileExt(const QString &path, const QString &ext) {
  // Stopping at a separator keeps a dot in a folder name from counting as the extension: "a.b/c"
  // with ".002" becomes "a.b/c.002".
  for (qsizetype i = path.size() - 1; i >= 0; --i) {
    if (isSeparator(path[i]))
      break;
    if (path[i] == u'.')
      return path.left(i) + ext;
  }
  return path + ext;
}

TZRBackupFile::TZRBackupFile() = default;
TZRBackupFile::~TZRBackupFile() = default;

void TZRBackupFile::setBackupMode(TBackupMode mode) {
  m_backupMode = mode;
  // Switching back to bmAll leaves the archive flag on.
  if (mode == bmIncremental)
    m_setArchiveFlag = true;
}

void TZRBackupFile::reset() {
  m_totalSize = 0;
  m_processed = 0;
  m_filesDone = 0;
  m_currentFile.clear();
  m_continue = true;
  m_error = beNone;
  m_errorDetail.clear();
  m_volumes.clear();
}

void TZRBackupFile::fail(int code, const QString &detail) {
  // Only the first failure's code and detail are kept; later ones only stop the run.
  if (m_error == beNone) {
    m_error = code;
    m_errorDetail = detail;
  }
  m_continue = false;
}

void TZRBackupFile::progress(const QString &fileName, int percent) {
  if (!onProgress)
    return;
  // The handler starts from the current flag, so setting cont true cannot resume an operation that
  // has already stopped.
  bool cont = m_continue;
  onProgress(fileName, percent, cont);
  if (!cont)
    m_continue = false;
}

// Keeps a window that shows the progress alive; at most every 50 ms, so a fast disk is not
// slowed down by an empty event queue.
void TZRBackupFile::pump() {
  if (!QCoreApplication::instance())
    return;
  const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  // m_lastPump starts at 0, so the first call always pumps.
  if (now - m_lastPump < 50 || m_pumping)
    return;
  m_lastPump = now;
  // A handler run from here may reach this object again (a timer, a second click): it must not
  // pump once more inside, nor start another operation (see busy()).
  m_pumping = true;
  QCoreApplication::processEvents();
  m_pumping = false;
}

void TZRBackupFile::reportError() {
  if (m_error != beNone && onError)
    onError(m_error, backupErrorText(m_error));
}

bool TZRBackupFile::askForDisk(std::uint16_t diskId) {
  if (onNeedDisk) {
    bool cont = m_continue;
    onNeedDisk(diskId, cont);
    if (!cont)
      m_continue = false;
  }
  // Without a handler the current flag decides, and the operation goes on unless it was already
  // stopped.
  return m_continue;
}

} // namespace zr::maintenance

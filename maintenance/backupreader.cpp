// Reading a backup: volumes in turn, each chunk checked and inflated on every core, restored
// files staged until the whole backup has been read.
#include "maintenance/backupfile.h"
#include "maintenance/backupinternal.h"
#include "maintenance/chunkpool.h"
#include "maintenance/restorestaging.h"

#include "platform/os/gbk.h"

#include "platform/os/files.h"
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace zr::maintenance {

using namespace detail;

// Reading: volumes in turn, chunks checked and inflated.

class BackupReader {
public:
  explicit BackupReader(TZRBackupFile &owner)
      : m_o(owner), m_threads(resolvedThreads(owner.m_threadCount)),
        m_z(new z_stream[std::size_t(m_threads)]), m_chunks(kBatchChunks),
        m_skip(kChunkSize, Qt::Uninitialized) {
    for (int w = 0; w < m_threads; ++w) {
      std::memset(&m_z[w], 0, sizeof(z_stream));
      if (inflateInit(&m_z[w]) == Z_OK)
        ++m_zReady;
      else
        break;
    }
    for (Chunk &c : m_chunks) {
      c.stored.resize(kChunkSize);
      c.plain.resize(kChunkSize);
    }
  }
  ~BackupReader() {
    for (int w = 0; w < m_zReady; ++w)
      inflateEnd(&m_z[w]);
  }

  void useStream(QIODevice *s) { m_in = s; }

  bool openFile(const QString &path) {
    m_file = std::make_unique<QFile>(path);
    if (!m_file->open(QIODevice::ReadOnly))
      return fail(beReadBackup, path + u": " + m_file->errorString());
    m_path = path;
    m_in = m_file.get();
    return true;
  }

  int volume() const { return m_volume; }

  bool readInt32(qint32 &v) {
    unsigned char b[4];
    if (!readExact(reinterpret_cast<char *>(b), 4))
      return false;
    v = qint32(quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24);
    return true;
  }

  // A length and that many bytes. False (and nothing allocated) when the length is negative,
  // beyond cap, or beyond what the file still holds.
  bool readString(QByteArray &out, qint64 cap) {
    qint32 n = 0;
    if (!readInt32(n))
      return false;
    return readBytes(n, out, cap);
  }

  bool readBytes(qint64 n, QByteArray &out, qint64 cap) {
    if (n < 0 || n > cap || (!m_in->isSequential() && n > m_in->size() - m_in->pos()))
      return false;
    out.resize(n);
    return readExact(out.data(), n);
  }

  bool readExact(char *p, qint64 n) {
    while (n > 0) {
      const qint64 r = m_in->read(p, n);
      if (r <= 0)
        return false;
      p += r;
      n -= r;
    }
    return true;
  }

  // One segment: its magic, then chunks up to the zero. Chunks go into target when there is
  // one; without a target they are skipped, or inflated and counted when check is set.
  bool readSegment(QFileDevice *target, BackupEntryInfo &info, bool check) {
    char magic[4];
    if (!readExact(magic, 4))
      return fail(beReadBackup, QStringLiteral("the backup ends inside an entry"));
    if (std::memcmp(magic, kSegmentMagic, 4) != 0)
      return fail(beInvalidBackup, QStringLiteral("no segment mark at byte %1").arg(m_in->pos() - 4));
    const bool keep = target || check;
    for (;;) {
      // A batch of chunks as stored; a fault found while reading counts after the chunks before it.
      int count = 0;
      bool end = false;
      int fault = beNone;
      QString faultDetail;
      while (count < kBatchChunks) {
        qint32 n = 0;
        if (!readInt32(n)) {
          fault = beReadBackup;
          faultDetail = QStringLiteral("the backup ends inside an entry");
          break;
        }
        if (n == 0) {
          end = true;
          break;
        }
        const qint64 len = n < 0 ? -qint64(n) : qint64(n);
        if (len > kChunkSize) {
          fault = beInvalidBackup;
          faultDetail = QStringLiteral("chunk of %1 bytes at byte %2").arg(n).arg(m_in->pos() - 4);
          break;
        }
        ++info.chunks;
        info.storedBytes += len;
        if (!keep) {
          if (!skip(len)) {
            fault = beReadBackup;
            faultDetail = QStringLiteral("the backup ends inside an entry");
            break;
          }
          continue;
        }
        Chunk &c = m_chunks[count];
        c.n = n;
        c.at = m_in->pos();
        if (!readExact(c.stored.data(), len)) {
          fault = beReadBackup;
          faultDetail = QStringLiteral("the backup ends inside an entry");
          break;
        }
        ++count;
      }
      if (count > 0 && m_zReady < m_threads)
        return fail(beInvalidBackup, QStringLiteral("no decompressor"));
      m_pool.run(count, [this](int i, int w) { unpack(m_z[w], m_chunks[i]); });
      for (int i = 0; i < count; ++i) {
        const Chunk &c = m_chunks[i];
        if (c.size < 0)
          return fail(beInvalidBackup, QStringLiteral("damaged chunk at byte %1").arg(c.at));
        const char *data = c.n > 0 ? c.plain.constData() : c.stored.constData();
        info.size += c.size;
        if (target && target->write(data, c.size) != c.size)
          return fail(beReadFile, target->fileName() + u": " + target->errorString());
        m_o.m_processed += c.size;
        m_o.pump();
        m_o.progress(m_o.m_currentFile, percentOf(m_o.m_processed, m_o.m_totalSize));
        if (!m_o.m_continue)
          return false;
      }
      if (fault != beNone)
        return fail(fault, faultDetail);
      if (end)
        return true;
    }
  }

  // After "NEXT:DISK" + digits: the volume of that number beside the current one.
  bool nextVolume(const QByteArray &digits) {
    if (m_path.isEmpty())
      return fail(beReadBackup, QStringLiteral("a stream has no further volumes"));
    const QString next = changeFileExt(m_path, u'.' + QString::fromLatin1(digits));
    const int number = digits.toInt();
    // Each volume names the one after it; any other number would read a volume twice, or for ever.
    if (number != m_volume + 1)
      return fail(beInvalidBackup,
                  QStringLiteral("volume %1 is followed by volume %2").arg(m_volume).arg(number));
    m_file.reset();
    m_in = nullptr;
    if (m_o.onNeedDisk) {
      do {
        if (!m_o.askForDisk(std::uint16_t(number)))
          return false;
      } while (!QFileInfo::exists(next));
    } else if (!QFileInfo::exists(next)) {
      return fail(beReadBackup, next + u": missing volume");
    }
    if (!openFile(next))
      return false;
    m_volume = number;
    return true;
  }

private:
  bool fail(int code, const QString &detail) {
    m_o.fail(code, detail);
    return false;
  }

  bool skip(qint64 n) {
    if (!m_in->isSequential()) {
      if (n > m_in->size() - m_in->pos())
        return false;
      return m_in->seek(m_in->pos() + n);
    }
    return readExact(m_skip.data(), n); // n is at most one chunk
  }

  struct Chunk {
    qint32 n = 0;      // as stored: > 0 zlib stream, < 0 raw
    qint64 at = 0;     // where its bytes begin, for the message
    QByteArray stored; // its bytes
    QByteArray plain;  // inflated
    qint64 size = 0;   // bytes of file data; -1 when the stream is damaged
  };

  // One complete zlib stream, nothing after it, at most one chunk of output. Runs on any
  // thread: touches only c and z.
  static void unpack(z_stream &z, Chunk &c) {
    if (c.n < 0) {
      c.size = -qint64(c.n);
      return;
    }
    c.size = -1;
    if (inflateReset(&z) != Z_OK)
      return;
    z.next_in = reinterpret_cast<Bytef *>(c.stored.data());
    z.avail_in = uInt(c.n);
    z.next_out = reinterpret_cast<Bytef *>(c.plain.data());
    z.avail_out = kChunkSize;
    if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.avail_in != 0)
      return;
    c.size = qint64(z.total_out);
  }

  TZRBackupFile &m_o;
  std::unique_ptr<QFile> m_file;
  QIODevice *m_in = nullptr;
  QString m_path;
  int m_volume = 1;
  int m_threads;
  std::unique_ptr<z_stream[]> m_z;
  int m_zReady = 0;
  std::vector<Chunk> m_chunks;
  QByteArray m_skip;
  ChunkPool m_pool{m_threads};
};

bool TZRBackupFile::restore(const QString &source, const QString &destinationDir) {
  return read(source, destinationDir, true, {}, nullptr);
}

bool TZRBackupFile::examine(const QString &source, const std::function<void(const BackupEntryInfo &)> &entry,
                            BackupHeader *header) {
  return read(source, QString(), false, entry, header);
}

bool TZRBackupFile::read(const QString &source, const QString &destinationDir, bool restoring,
                         const std::function<void(const BackupEntryInfo &)> &entry, BackupHeader *header) {
  if (m_busy)
    return false;
  reset();
  BusyGuard busy(m_busy);
  BackupReader r(*this);
  if (source == kStreamName) {
    if (!m_stream || !m_stream->isReadable()) {
      fail(beReadBackup, QStringLiteral("no stream to read from"));
      reportError();
      return false;
    }
    r.useStream(m_stream);
  } else {
    if (!QFileInfo::exists(source))
      return false;
    if (!r.openFile(source)) {
      reportError();
      return false;
    }
  }

  QByteArray title;
  qint32 total = 0;
  qint32 count = 0;
  if (!r.readString(title, kMaxTitleBytes) || !r.readInt32(total) || !r.readInt32(count)) {
    fail(beReadBackup, QStringLiteral("no header"));
    reportError();
    return false;
  }
  m_totalSize = total;
  if (header)
    *header = {zr::gbk::decode(title), total, count};

  // Without a folder the files go into the current one: a stored path is never followed.
  QString dir = QDir::fromNativeSeparators(destinationDir.isEmpty() ? QDir::currentPath() : destinationDir);
  if (!dir.endsWith(u'/'))
    dir += u'/';

  // Temporary files a restore killed before it finished left in this folder: ours by their name.
  if (restoring)
    for (const QString &f : QDir(dir).entryList({QString::fromUtf16(zr::os::kRestoreTempPrefix) + u'*'},
                                                QDir::Files | QDir::Hidden))
      QFile::remove(dir + f);

  std::vector<StagedFile> staged;
  QHash<QString, std::size_t> stagedAt; // target -> its entry in staged
  QStringList madeDirs;                 // created by this restore, outermost first

  // The entry being read; its file is complete only when the next entry begins, since a
  // "NEXT:DISK" may still add to it.
  struct Current {
    bool active = false;
    BackupEntryInfo info;
    std::unique_ptr<QFile> file;
    QString target;
  } cur;
  const auto dropCurrent = [&] {
    if (cur.file) {
      cur.file->close();
      QFile::remove(cur.file->fileName());
      cur.file.reset();
    }
  };
  const auto finish = [&]() -> bool {
    if (!cur.active)
      return true;
    cur.active = false;
    if (entry)
      entry(cur.info);
    if (!cur.file)
      return true;
    QString name = cur.target;
    if (onFileRestored)
      onFileRestored(name, *cur.file);
    // The time goes on after the last write, or writing would move it again.
    bool ok = cur.file->flush();
    const QDateTime when = unpackDosDateTime(cur.info.dateTime);
    if (ok && when.isValid())
      cur.file->setFileTime(when, QFileDevice::FileModificationTime);
    ok = ok && syncOpenFile(*cur.file); // on the disk before it is renamed into place
    const QString why = cur.file->errorString();
    cur.file->close();
    ok = ok && cur.file->error() == QFileDevice::NoError;
    if (!ok) {
      dropCurrent();
      fail(beReadFile, name + u": " + why);
      return false;
    }
    const QString key = QFileInfo(name).absoluteFilePath();
    if (const auto it = stagedAt.constFind(key); it != stagedAt.cend()) {
      // A later entry of the same name wins, as if the earlier one had been overwritten.
      QFile::remove(staged[*it].temp);
      staged[*it].target.clear();
    }
    stagedAt.insert(key, staged.size());
    staged.push_back({cur.file->fileName(), key, cur.info.dateTime});
    cur.file.reset();
    ++m_filesDone;
    return true;
  };

  bool done = false;
  while (m_continue) {
    qint32 len = 0;
    if (!r.readInt32(len)) {
      fail(beReadBackup, QStringLiteral("the backup ends without its trailer"));
      break;
    }
    if (len == 0) {
      done = finish();
      break;
    }
    QByteArray raw;
    if (len < 0 || len > kMaxNameBytes) {
      fail(beInvalidBackup, QStringLiteral("name of %1 bytes").arg(len));
      break;
    }
    if (!r.readBytes(len, raw, kMaxNameBytes)) {
      fail(beReadBackup, QStringLiteral("the backup ends inside a name"));
      break;
    }
    if (raw.startsWith("NEXT:DISK")) {
      const QByteArray digits = raw.mid(9);
      const bool digitsOk = digits.size() == 3 && std::all_of(digits.begin(), digits.end(),
                                                              [](char c) { return c >= '0' && c <= '9'; });
      if (!cur.active || !digitsOk) {
        fail(beInvalidBackup, QString::fromLatin1(raw));
        break;
      }
      if (!r.nextVolume(digits))
        break;
      cur.info.lastVolume = r.volume();
      if (!r.readSegment(cur.file.get(), cur.info, !restoring))
        break;
      continue;
    }
    if (!finish())
      break;
    qint32 fa = 0;
    if (!r.readInt32(fa)) {
      fail(beReadBackup, QStringLiteral("the backup ends inside an entry"));
      break;
    }
    cur.active = true;
    cur.info = {};
    cur.info.name = zr::gbk::decode(raw);
    cur.info.dateTime = std::uint32_t(fa);
    cur.info.isFileList = raw == "FILE:LIST";
    cur.info.firstVolume = cur.info.lastVolume = r.volume();
    m_currentFile = cur.info.name;
    const QString part = cur.info.isFileList ? QString() : restorableName(cur.info.name);
    if (!cur.info.isFileList && part.isEmpty()) {
      // No writer of ours stores such a name: the backup is damaged or forged.
      QString shown = cur.info.name;
      shown.replace(QChar(u'\0'), QStringLiteral("\\0"));
      fail(beInvalidBackup, u"no file name in the entry \"" % shown % u'"');
      break;
    }
    if (restoring && !cur.info.isFileList) {
      QString target = dir + part;
      const auto pending = stagedAt.constFind(QFileInfo(target).absoluteFilePath());
      bool doRestore = wanted(m_restoreMode, target, std::uint32_t(fa),
                              pending == stagedAt.cend() ? nullptr : &staged[*pending]);
      if (onRestoreFile)
        onRestoreFile(target, fa, doRestore);
      if (doRestore && !target.isEmpty()) {
        const QString parent = QFileInfo(target).absolutePath();
        QStringList missing;
        for (QString d = parent; !d.isEmpty() && !QFileInfo::exists(d);) {
          missing.prepend(d);
          const QString up = QFileInfo(d).absolutePath();
          if (up == d)
            break;
          d = up;
        }
        QDir().mkpath(parent);
        for (const QString &d : std::as_const(missing))
          if (QFileInfo(d).isDir())
            madeDirs << d;
        if (QFileInfo(parent).isDir()) {
          QString why;
          cur.file = createStagingFile(parent, why);
          if (!cur.file) {
            fail(beReadFile, target + u": " + why);
            break;
          }
          cur.target = target;
        }
      }
    }
    if (!r.readSegment(cur.file.get(), cur.info, !restoring))
      break;
  }
  dropCurrent(); // an unfinished file is never put in place

  bool ok = done && m_error == beNone && m_continue;
  if (!placeStaged(staged, ok, [this](int code, const QString &detail) { fail(code, detail); }))
    ok = false;
  if (!ok) {
    // Folders made for files that never arrived go again (only while empty).
    for (auto it = madeDirs.crbegin(); it != madeDirs.crend(); ++it)
      QDir().rmdir(*it);
  }
  progress(QString(), 100);
  reportError();
  return ok;
}

} // namespace zr::maintenance

// Writing a backup: the source files read in blocks, the blocks packed on every core, the chunks
// written in order into volumes that are put in place only when the backup is whole.
#include "maintenance/backupfile.h"
#include "maintenance/backupinternal.h"
#include "maintenance/chunkpool.h"

#include "platform/os/fileflags.h"
#include "platform/os/gbk.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <zlib.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace zr::maintenance {

using namespace detail;

// Writing: the volumes, the chunks and their compressor.

class BackupWriter {
public:
  BackupWriter(TZRBackupFile &owner, const QString &destination, qint64 limit, bool commitEach)
      : m_o(owner), m_destination(destination), m_limit(limit), m_commitEach(commitEach),
        m_threads(resolvedThreads(owner.m_threadCount)), m_z(new z_stream[std::size_t(m_threads)]),
        m_blocks(kBatchChunks) {
    // One compressor per thread, reset before every chunk: the output is that of a fresh one
    // each time, without allocating its state anew 60,000 times a gigabyte.
    for (int w = 0; w < m_threads; ++w) {
      std::memset(&m_z[w], 0, sizeof(z_stream));
      if (deflateInit2(&m_z[w], zlibLevel(owner.m_compressionLevel), Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) ==
          Z_OK)
        ++m_zReady;
      else
        break;
    }
    for (Block &b : m_blocks) {
      b.data.resize(kChunkSize);
      b.packed.resize(kChunkSize);
    }
  }
  ~BackupWriter() {
    for (int w = 0; w < m_zReady; ++w)
      deflateEnd(&m_z[w]);
    if (m_file)
      m_file->cancelWriting();
    for (auto &f : m_full)
      f->cancelWriting();
  }

  bool open() {
    if (m_destination == kStreamName) {
      m_out = m_o.m_stream;
      if (!m_out || !m_out->isWritable())
        return fail(beWriteBackup, QStringLiteral("no stream to write to"));
      return true;
    }
    return openVolume(m_destination);
  }

  bool writeInt32(qint32 v) { return writeRaw(int32Bytes(v)); }
  bool writeString(const QByteArray &bytes) { return writeInt32(qint32(bytes.size())) && writeRaw(bytes); }

  // The data of one file: segments of chunks, going on in the next volume where one is full.
  bool writeData(QIODevice &in) {
    if (!writeRaw(QByteArray(kSegmentMagic, 4)))
      return false;
    bool atEnd = false;
    while (!atEnd) {
      int count = 0;
      while (count < kBatchChunks) {
        const qint64 n = readBlock(in, m_blocks[count].data);
        if (n < 0)
          return fail(beReadFile, m_o.m_currentFile);
        if (n > 0)
          m_blocks[count++].size = int(n);
        if (n < kChunkSize) {
          atEnd = true;
          break;
        }
      }
      if (m_zReady < m_threads)
        return fail(beCompression, {});
      m_pool.run(count, [this](int i, int w) { pack(m_z[w], m_blocks[i]); });
      for (int i = 0; i < count; ++i) {
        while (m_limit > 0 && m_out->pos() + m_pending.size() >= m_limit - kVolumeReserve) {
          if (!nextVolume())
            return false;
        }
        if (!writeChunk(m_blocks[i]))
          return false;
        m_o.m_processed += m_blocks[i].size;
        m_o.pump();
        m_o.progress(m_o.m_currentFile, percentOf(m_o.m_processed, m_o.m_totalSize));
        if (!m_o.m_continue)
          return false;
      }
    }
    return writeInt32(0);
  }

  // The trailer, and the last volume put in place.
  bool finish() {
    if (!writeInt32(0) || !flushPending())
      return false;
    if (!m_file)
      return true; // a stream: the caller owns it
    m_finishing = true;
    return commit();
  }

  // Drops the volume being written and those this backup already completed.
  void abandon() {
    if (m_file) {
      m_file->cancelWriting();
      m_file.reset();
    }
    for (auto &f : m_full)
      f->cancelWriting();
    m_full.clear();
    for (const QString &v : std::as_const(m_o.m_volumes))
      QFile::remove(v);
    m_o.m_volumes.clear();
  }

private:
  bool fail(int code, const QString &detail) {
    m_o.fail(code, detail);
    return false;
  }

  bool openVolume(const QString &path) {
    m_file = std::make_unique<QSaveFile>(path);
    if (!m_file->open(QIODevice::WriteOnly)) {
      const QString why = m_file->errorString();
      m_file.reset();
      return fail(beWriteBackup, path + u": " + why);
    }
    m_out = m_file.get();
    return true;
  }

  bool commit() {
    if (!flushPending())
      return false;
    m_full.push_back(std::move(m_file));
    if (!m_commitEach && !m_finishing)
      return true; // full volumes wait, so an earlier backup of the name stays until this one is whole
    for (auto &f : m_full) {
      const QString path = f->fileName();
      if (!f->commit()) {
        const QString why = f->errorString();
        m_full.clear();
        return fail(beWriteBackup, path + u": " + why);
      }
      m_o.m_volumes << path;
    }
    m_full.clear();
    return true;
  }

  // Small pieces (lengths, chunks) are gathered and written a batch at a time.
  bool writeRaw(const QByteArray &bytes) {
    m_pending += bytes;
    return m_pending.size() < kPendingBytes || flushPending();
  }

  bool flushPending() {
    if (m_pending.isEmpty())
      return true;
    const bool ok = m_out->write(m_pending) == m_pending.size();
    m_pending.resize(0); // keeps its capacity
    return ok || fail(beWriteBackup, m_out->errorString());
  }

  struct Block {
    QByteArray data;   // the file's bytes
    int size = 0;      // how many of them
    QByteArray packed; // the zlib stream
    int result = 0;    // > 0: size of the stream, < 0: store raw, 0: the compressor failed
    QString error;
  };

  // A full block unless the file ends.
  static qint64 readBlock(QIODevice &in, QByteArray &block) {
    qint64 got = 0;
    while (got < kChunkSize) {
      const qint64 r = in.read(block.data() + got, kChunkSize - got);
      if (r < 0)
        return -1;
      if (r == 0)
        break;
      got += r;
    }
    return got;
  }

  // One block into one zlib stream by a single finish call into a block-sized buffer; one that
  // does not fit is stored as it is. Runs on any thread: touches only b and z.
  static void pack(z_stream &z, Block &b) {
    deflateReset(&z);
    z.next_in = reinterpret_cast<Bytef *>(b.data.data());
    z.avail_in = uInt(b.size);
    z.next_out = reinterpret_cast<Bytef *>(b.packed.data());
    z.avail_out = kChunkSize;
    const int rc = deflate(&z, Z_FINISH);
    if (rc == Z_STREAM_END) {
      b.result = int(z.total_out);
    } else if (rc == Z_OK || rc == Z_BUF_ERROR) {
      b.result = -b.size;
    } else {
      b.result = 0;
      b.error = QString::fromLatin1(z.msg ? z.msg : "deflate");
    }
  }

  bool writeChunk(const Block &b) {
    if (b.result > 0)
      return writeInt32(b.result) && writeRaw(QByteArray::fromRawData(b.packed.constData(), b.result));
    if (b.result < 0)
      return writeInt32(b.result) && writeRaw(QByteArray::fromRawData(b.data.constData(), b.size));
    return fail(beCompression, b.error);
  }

  // Ends the segment and the volume and goes on with a new segment in the next one.
  bool nextVolume() {
    if (m_volume >= kMaxVolume)
      return fail(beWriteBackup, QStringLiteral("more than 999 volumes"));
    ++m_volume;
    const QString digits = QStringLiteral("%1").arg(m_volume, 3, 10, QLatin1Char('0'));
    if (!writeInt32(0) || !writeString(QString(QString::fromUtf16(kNextDiskName) + digits).toLatin1()))
      return false;
    if (!commit())
      return false;
    if (!m_o.askForDisk(std::uint16_t(m_volume)))
      return false;
    return openVolume(changeFileExt(m_destination, u'.' + digits)) && writeRaw(QByteArray(kSegmentMagic, 4));
  }

  TZRBackupFile &m_o;
  QString m_destination;
  qint64 m_limit;
  int m_volume = 1;
  std::unique_ptr<QSaveFile> m_file;
  // Full volumes not yet in place. Where the user changes disks each must be put in place
  // before the next is asked for.
  std::vector<std::unique_ptr<QSaveFile>> m_full;
  bool m_commitEach = false;
  bool m_finishing = false;
  QIODevice *m_out = nullptr;
  int m_threads;
  std::unique_ptr<z_stream[]> m_z; // z_streams must not move once initialised
  int m_zReady = 0;
  std::vector<Block> m_blocks;
  ChunkPool m_pool{m_threads};
  QByteArray m_pending;
};

bool TZRBackupFile::backup(const QString &source, const QString &destination, bool wholeDirectory) {
  if (m_busy)
    return false; // called again from a handler while the first operation runs
  reset();
  BusyGuard busy(m_busy);
  const bool toStream = destination == kStreamName;
  qint64 limit = toStream ? 0 : m_maxSize;
  if (!toStream && destination.size() >= 2 && destination[1] == u':' &&
      QStringView(u"aAbB").contains(destination[0])) {
    if (onWarning)
      onWarning(floppyWarningText(destination[0]));
    limit = kFloppyVolumeSize;
  }
  // A continuation volume must take at least one chunk, or the backup would never end.
  if (limit < 0 || (limit > 0 && limit <= kVolumeReserve + 4)) {
    fail(beWriteBackup, QStringLiteral("a volume must hold more than %1 bytes").arg(kVolumeReserve + 4));
    reportError();
    return false;
  }

  SourceList list;
  list.incremental = m_backupMode == bmIncremental;
  if (!toStream)
    list.exclude = storedName(destination);
  if (wholeDirectory) {
    QString dir = source;
    if (!dir.isEmpty() && !isSeparator(dir.back()))
      dir += u'/';
    addPattern(dir + u"*.*", list);
  } else {
    addPattern(source, list);
  }

  // Names in GBK, the total, and the file list, in one pass over the files.
  QList<QByteArray> names;
  names.reserve(list.files.size());
  QByteArray fileList;
  qint64 total = 0;
  for (const QString &f : std::as_const(list.files)) {
    bool ok = false;
    names << zr::gbk::encode(f, &ok);
    if (!ok) {
      const int at = zr::gbk::firstUnencodable(f);
      fail(beReadFile, f + u": " + zr::gbk::unencodableMessage(at >= 0 ? f.at(at).unicode() : 0xFFFD));
      reportError();
      return false;
    }
    const QFileInfo fi(f);
    if (!fi.exists())
      continue;
    total += fi.size();
    if (m_saveFileID)
      fileList += names.back() + '\t' + QByteArray::number(qint32(packDosDateTime(fi.lastModified()))) + '=' +
                  QByteArray::number(fi.size()) + "\r\n";
  }
  if (m_saveFileID)
    total += fileList.size();
  m_totalSize = total;

  bool titleOk = false;
  const QByteArray title = zr::gbk::encode(m_backupTitle, &titleOk);
  if (!titleOk) {
    const int at = zr::gbk::firstUnencodable(m_backupTitle);
    fail(beWriteBackup, zr::gbk::unencodableMessage(at >= 0 ? m_backupTitle.at(at).unicode() : 0xFFFD));
    reportError();
    return false;
  }

  progress(QString(), 0);
  BackupWriter w(*this, destination, limit, limit == kFloppyVolumeSize);
  // The header holds 32 bits; the total only drives progress, so a larger one is capped.
  bool ok = m_continue && w.open() && w.writeString(title) &&
            w.writeInt32(qint32(qMin<qint64>(total, std::numeric_limits<qint32>::max()))) &&
            w.writeInt32(qint32(list.files.size()));
  if (ok && m_saveFileID) {
    m_currentFile = QString::fromUtf16(kFileListName);
    QBuffer buf(&fileList);
    buf.open(QIODevice::ReadOnly);
    ok = w.writeString(QByteArrayLiteral("FILE:LIST")) &&
         w.writeInt32(qint32(packDosDateTime(QDateTime::currentDateTime()))) && w.writeData(buf);
  }
  QStringList written;
  for (qsizetype i = 0; ok && m_continue && i < list.files.size(); ++i) {
    const QString &f = list.files[i];
    if (!QFileInfo::exists(f)) // gone since it was listed
      continue;
    m_currentFile = f;
    QFile in(f);
    ok = w.writeString(names[i]);
    if (ok && !in.open(QIODevice::ReadOnly)) {
      fail(beReadFile, f + u": " + in.errorString());
      ok = false;
    }
    ok = ok && w.writeInt32(qint32(packDosDateTime(QFileInfo(in).lastModified()))) && w.writeData(in);
    if (ok) {
      written << f;
      ++m_filesDone;
    }
  }
  ok = ok && m_continue && w.finish();
  if (ok) {
    // Only a complete backup counts: one that failed is gone, and its files stay flagged.
    if (m_setArchiveFlag)
      for (const QString &f : std::as_const(written))
        zr::os::clearArchiveFlag(f);
  } else {
    w.abandon();
  }
  progress(QString(), 100);
  reportError();
  return ok;
}

} // namespace zr::maintenance

/*
 * Runs the .xls reader as a separate worker program and reads the sheet back from a framed byte
 * stream on the worker's standard output. The worker writes the stream with XlsStreamWriter: a
 * magic prefix, then either an 'X' frame with a failure message, or an 'H' frame (row count,
 * column count, one heading per column), then 'R' frames of one text per column and a closing 'E'.
 * Every text is a little-endian 32-bit byte count followed by UTF-8. openXlsInWorker starts the
 * worker under time, memory and output limits and collects what it writes. StreamSheet checks
 * every frame before next() hands out any row.
 */
#include "platform/workbook/xlsworker.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QtEndian>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace zr::workbook {
namespace {

constexpr char kMagic[] = "ZRXL1\n";
constexpr qsizetype kMagicSize = 6;
constexpr quint32 kMaxColumns = 16384;
// A cell of kMaxCellChars characters at no more than four UTF-8 bytes each.
constexpr quint32 kMaxTextBytes = kMaxCellChars * 4;

[[noreturn]] void fail(const QString &what) {
  throw ReadError(what.toStdString());
}

// Reads the frames of a stream; every read is checked against what is left.
class Frames {
public:
  explicit Frames(const QByteArray &d) : m_d(d) {}
  bool atEnd() const { return m_at >= m_d.size(); }
  char tag() {
    need(1);
    return m_d[m_at++];
  }
  quint32 u32() {
    need(4);
    const quint32 v = qFromLittleEndian<quint32>(m_d.constData() + m_at);
    m_at += 4;
    return v;
  }
  QString text() {
    const quint32 n = u32();
    if (n > kMaxTextBytes)
      fail(QStringLiteral("the .xls reader wrote a cell beyond a cell's size"));
    need(n);
    const QString s = QString::fromUtf8(m_d.constData() + m_at, qsizetype(n));
    m_at += n;
    return s;
  }
  void skipTexts(quint32 count) {
    for (quint32 i = 0; i < count; ++i) {
      const quint32 n = u32();
      if (n > kMaxTextBytes)
        fail(QStringLiteral("the .xls reader wrote a cell beyond a cell's size"));
      need(n);
      m_at += n;
    }
  }
  qsizetype at() const { return m_at; }
  void seek(qsizetype at) { m_at = at; }

private:
  // Compares n against what is left rather than computing m_at + n, so a huge n cannot overflow.
  void need(qint64 n) const {
    if (n > m_d.size() - m_at)
      fail(QStringLiteral("the .xls reader's output ends early"));
  }
  // Borrowed, not owned: the array must outlive the Frames object.
  const QByteArray &m_d;
  qsizetype m_at = 0;
};

class StreamSheet final : public SheetReader {
public:
  explicit StreamSheet(QByteArray stream) : m_stream(std::move(stream)), m_frames(m_stream) {
    if (!m_stream.startsWith(QByteArrayView(kMagic, kMagicSize)))
      fail(QStringLiteral("the .xls reader wrote no sheet"));
    m_frames.seek(kMagicSize);
    // An 'X' frame right after the magic carries the worker's own failure message, which is thrown
    // unchanged.
    const char first = m_frames.tag();
    if (first == 'X')
      fail(m_frames.text());
    if (first != 'H')
      fail(QStringLiteral("the .xls reader's output is damaged"));
    m_frames.u32(); // the rows FreeXL counted; the frames below are what counts
    m_columns = m_frames.u32();
    // A sheet has at most 16384 columns; a larger count would make every row read this many texts.
    if (m_columns > kMaxColumns)
      fail(QStringLiteral("the .xls reader wrote too many columns"));
    QStringList heads;
    for (quint32 i = 0; i < m_columns; ++i)
      heads << m_frames.text();
    m_headings = heads;
    // Every frame is checked before the first row is given out.
    m_rowsAt = m_frames.at();
    // Rows carry no count of their own, so each 'R' frame is read as exactly m_columns texts; any
    // tag other than 'R' or 'E' counts as damage.
    for (;;) {
      const char t = m_frames.tag();
      if (t == 'E')
        break;
      if (t != 'R')
        fail(QStringLiteral("the .xls reader's output is damaged"));
      m_frames.skipTexts(m_columns);
      ++m_rowCount;
    }
    // Bytes after 'E' are refused. Once the whole stream has checked out, reading rewinds to the
    // first row.
    if (!m_frames.atEnd())
      fail(QStringLiteral("the .xls reader wrote past its end"));
    m_frames.seek(m_rowsAt);
  }
  bool next(QStringList &fields) override {
    if (m_read >= m_rowCount)
      return false;
    // Skips the 'R' tag that the constructor already checked.
    m_frames.tag();
    fields.resize(m_columns);
    for (quint32 i = 0; i < m_columns; ++i)
      fields[i] = m_frames.text();
    ++m_read;
    return true;
  }

private:
  // Must stay declared before m_frames, which takes a reference to it during construction.
  QByteArray m_stream;
  Frames m_frames;
  quint32 m_columns = 0;
  qsizetype m_rowsAt = 0;
  qint64 m_read = 0;
};

// Without an application object, falls back to the directory of the file that the link
// /proc/self/exe points at.
QString programDir() {
  if (QCoreApplication::instance())
    return QCoreApplication::applicationDirPath();
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

} // namespace

QString xlsWorkerPath() {
  return QDir(programDir()).filePath(QString::fromUtf16(kXlsWorkerName));
}

XlsStreamWriter::XlsStreamWriter(std::FILE *out) : m_out(out) {
  std::fwrite(kMagic, 1, kMagicSize, m_out);
}

void XlsStreamWriter::u32(quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  std::fwrite(b, 1, 4, m_out);
}

void XlsStreamWriter::text(const QString &s) {
  const QByteArray u = s.toUtf8();
  u32(quint32(u.size()));
  std::fwrite(u.constData(), 1, size_t(u.size()), m_out);
}

void XlsStreamWriter::headings(quint32 rows, const QStringList &headings) {
  std::fputc('H', m_out);
  u32(rows);
  u32(quint32(headings.size()));
  for (const QString &h : headings)
    text(h);
}

// Writes no field count, since the reader splits rows by the heading count; each call must pass
// exactly as many fields as there were headings.
void XlsStreamWriter::row(const QStringList &fields) {
  std::fputc('R', m_out);
  for (const QString &f : fields)
    text(f);
}

void XlsStreamWriter::end() {
  std::fputc('E', m_out);
}

void XlsStreamWriter::failure(const QString &why) {
  std::fputc('X', m_out);
  text(why);
}

// Flushes first so that buffered frames are counted too; returns false when any write failed.
bool XlsStreamWriter::ok() const {
  return std::fflush(m_out) == 0 && !std::ferror(m_out);
}

std::unique_ptr<SheetReader> sheetFromXlsStream(QByteArray stream) {
  return std::make_unique<StreamSheet>(std::move(stream));
}

std::unique_ptr<SheetReader> openXlsInWorker(const QString &path, const ReadLimits &limits) {
  const QString program = limits.xlsWorker.isEmpty() ? xlsWorkerPath() : limits.xlsWorker;
  QProcess p;
  p.setProgram(program);
  p.setArguments({u"--max-fields"_qs, QString::number(limits.maxFields), u"--"_qs, path});
  p.setStandardInputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
  const int seconds = qMax(1, limits.xlsSeconds);
  const qint64 memory = limits.xlsMemoryBytes;
  // In the child before the worker starts: what it may take of the machine, and no files.
  p.setChildProcessModifier([seconds, memory] {
    // The soft CPU limit is the given seconds and the hard limit one second later. Core dumps and
    // file writes get zero bytes.
    const rlimit cpu{rlim_t(seconds), rlim_t(seconds) + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    if (memory > 0 && kXlsMemoryLimited) {
      const rlimit as{rlim_t(memory), rlim_t(memory)};
      setrlimit(RLIMIT_AS, &as);
    }
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &none);
  });
#endif
  p.start(QIODevice::ReadOnly);
  if (!p.waitForStarted(10000))
    fail(u"the .xls reader could not be started: " % program % u": " % p.errorString());
  QByteArray out;
  QElapsedTimer clock;
  clock.start();
  // A wall-clock limit of the same seconds, with at least one second, catches a worker that waits
  // instead of computing.
  const qint64 wall = qint64(qMax(1, limits.xlsSeconds)) * 1000;
  // Kills the worker and waits up to five seconds for it before throwing.
  auto stop = [&p](const QString &why) {
    p.kill();
    p.waitForFinished(5000);
    fail(why);
  };
  while (p.state() != QProcess::NotRunning) {
    const qint64 left = wall - clock.elapsed();
    if (left <= 0)
      stop(u"the .xls reader took longer than " % QString::number(limits.xlsSeconds) % u" s");
    // Waits at most one second at a time, so the deadline and the output cap are checked often.
    // Data that is already available is read even without a ready signal.
    if (p.waitForReadyRead(int(qMin<qint64>(left, 1000))) || p.bytesAvailable() > 0)
      out += p.readAllStandardOutput();
    // The output cap is enforced while data arrives, so the worker is killed as soon as it writes
    // past it.
    if (out.size() > limits.xlsOutputBytes)
      stop(u"the .xls reader wrote more than " % QString::number(limits.xlsOutputBytes) % u" bytes");
  }
  // After the worker exits, output still buffered is read and checked against the cap once more.
  p.waitForFinished(1000);
  out += p.readAllStandardOutput();
  if (out.size() > limits.xlsOutputBytes)
    fail(u"the .xls reader wrote more than " % QString::number(limits.xlsOutputBytes) % u" bytes");
  // A worker ended by a signal, such as the one the CPU limit sends, fails here; a normal exit
  // with a nonzero code fails just below.
  if (p.exitStatus() != QProcess::NormalExit)
    fail(u"the .xls reader stopped on this file (" % p.errorString() % u")");
  if (p.exitCode() != 0)
    fail(u"the .xls reader ended with status " % QString::number(p.exitCode()));
  return sheetFromXlsStream(std::move(out));
}

} // namespace zr::workbook

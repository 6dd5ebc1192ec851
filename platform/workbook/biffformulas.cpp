/*
 * Reads the cached formula results of a legacy .xls by walking its compound file directly.
 * CompoundFile checks the header and loads the sector allocation table from the header's list and
 * the DIFAT chain. It also loads the mini table, the mini stream and the directory, then returns
 * the workbook stream as one byte array, taken from the regular or the mini chain depending on its
 * size. xlsFormulaResults walks that stream's records twice: first the globals, for the first
 * sheet's offset, the cell formats and the date system, then that sheet's formula records, pairing
 * a text result with the record that follows it. Every result it cannot read is collected and
 * reported in a single ReadError.
 */
#include "platform/workbook/biffformulas.h"
#include "platform/workbook/sheetreader.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>
#include <cstring>
#include <vector>

namespace zr::workbook {
namespace {

// Chain entries at or above this value end a chain, and every walk below stops on them.
constexpr quint32 kEnd = 0xFFFFFFFE;

[[noreturn]] void fail(const QString &what) {
  throw ReadError(what.toStdString());
}

quint16 u16(const uchar *p) {
  return qFromLittleEndian<quint16>(p);
}
quint32 u32(const uchar *p) {
  return qFromLittleEndian<quint32>(p);
}

// "B3" for row 2, column 1.
QString cellName(quint32 row, quint32 col) {
  QString letters;
  // Bijective base 26: column index 27 gives c = 28, so (27 % 26) yields 'B'; then c = 27 / 26 = 1
  // yields 'A', giving "AB".
  for (quint32 c = col + 1; c > 0; c = (c - 1) / 26)
    letters.prepend(QChar(u'A' + (c - 1) % 26));
  return letters + QString::number(row + 1);
}

// The compound file around the workbook stream: just enough of it to follow sector chains.
class CompoundFile {
public:
  CompoundFile(const uchar *data, qint64 size) : m_d(data), m_size(size) {
    // Needs at least the 512-byte header and the compound file signature in its first eight bytes.
    if (size < 512 || std::memcmp(data, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
      fail(QStringLiteral("not a compound file"));
    // The header stores the sector size as a power of two, and only 512 and 4096 bytes are
    // accepted.
    const int shift = u16(data + 0x1E);
    if (shift != 9 && shift != 12)
      fail(QStringLiteral("unknown sector size"));
    m_sector = 1 << shift;
    m_miniCutoff = u32(data + 0x38);
    // The sector allocation table, its sectors listed in the header and in the DIFAT chain.
    std::vector<quint32> fatSectors;
    // The header lists up to 109 table sectors itself; any further ones come from DIFAT sectors.
    for (int i = 0; i < 109; ++i)
      fatSectors.push_back(u32(data + 0x4C + 4 * i));
    quint32 difat = u32(data + 0x44);
    for (qint64 guard = 0; difat < kEnd && guard < 1 << 16; ++guard) {
      const uchar *s = sector(difat);
      // Each DIFAT sector holds m_sector / 4 - 1 table sector numbers plus the next DIFAT sector
      // in its last word, which is 127 numbers and a link for 512-byte sectors. The guard caps the
      // walk at 65536 DIFAT sectors.
      const int per = m_sector / 4 - 1;
      for (int i = 0; i < per; ++i)
        fatSectors.push_back(u32(s + 4 * i));
      difat = u32(s + 4 * per);
    }
    // Reads only as many table sectors as the header counts, and never more than were listed.
    const quint32 nFat = u32(data + 0x2C);
    for (quint32 i = 0; i < nFat && i < fatSectors.size(); ++i) {
      const uchar *s = sector(fatSectors[i]);
      for (int j = 0; j < m_sector / 4; ++j)
        m_fat.push_back(u32(s + 4 * j));
    }
    // The directory and the mini table have no declared size, so their chains are read whole (-1).
    const QByteArray dir = chain(u32(data + 0x30), m_fat, -1);
    const QByteArray miniFat = chain(u32(data + 0x3C), m_fat, -1);
    for (qsizetype i = 0; i + 4 <= miniFat.size(); i += 4)
      m_miniFat.push_back(u32(reinterpret_cast<const uchar *>(miniFat.constData()) + i));
    for (qsizetype at = 0; at + 128 <= dir.size(); at += 128) {
      const uchar *e = reinterpret_cast<const uchar *>(dir.constData()) + at;
      // Directory entries are 128 bytes each, and the name length counts bytes including the
      // terminator, so a length of 18 gives the 8 UTF-16 characters of "Workbook".
      const int nameLen = qMin<int>(u16(e + 64), 64);
      const QString name =
          QString::fromUtf16(reinterpret_cast<const char16_t *>(e), qMax(0, nameLen / 2 - 1));
      const quint32 start = u32(e + 116);
      const quint32 size = u32(e + 120);
      // The chain of a type 5 entry becomes the mini stream. Only the first stream entry named
      // Workbook or Book is kept.
      if (e[66] == 5)
        m_miniStream = chain(start, m_fat, size);
      else if (e[66] == 2 && (name == u"Workbook" || name == u"Book") && m_streamSize < 0) {
        m_streamStart = start;
        m_streamSize = size;
      }
    }
    if (m_streamSize < 0)
      fail(QStringLiteral("no workbook stream"));
  }

  QByteArray workbook() const {
    // A stream below the mini cutoff lives in 64-byte mini sectors chained through the mini table.
    // The guard and the bounds checks refuse loops and sectors past the mini stream's end.
    if (m_streamSize < m_miniCutoff) {
      QByteArray out;
      quint32 s = m_streamStart;
      for (qint64 guard = 0; s < kEnd && out.size() < m_streamSize; ++guard) {
        if (guard > qint64(m_miniFat.size()) || s >= m_miniFat.size() ||
            qint64(s + 1) * 64 > m_miniStream.size())
          fail(QStringLiteral("broken mini stream chain"));
        out += m_miniStream.mid(qsizetype(s) * 64, 64);
        s = m_miniFat[s];
      }
      // The last mini sector can hold more than the stream, so it is cut to the declared size.
      out.truncate(m_streamSize);
      return out;
    }
    return chain(m_streamStart, m_fat, m_streamSize);
  }

private:
  const uchar *sector(quint32 i) const {
    // The header takes the place of one sector, so sector i starts at (i + 1) * size; with
    // 512-byte sectors, sector 0 starts at 512.
    const qint64 at = (qint64(i) + 1) * m_sector;
    if (at + m_sector > m_size)
      fail(QStringLiteral("sector outside the file"));
    return m_d + at;
  }
  // The sectors of a chain, cut to size when it is known (>= 0).
  QByteArray chain(quint32 s, const std::vector<quint32> &fat, qint64 size) const {
    QByteArray out;
    // The guard allows one step per table entry, so a looping chain fails instead of growing
    // without end. Reading stops once the declared size is reached.
    for (qint64 guard = 0; s < kEnd; ++guard) {
      if (guard > qint64(fat.size()) || s >= fat.size())
        fail(QStringLiteral("broken sector chain"));
      if (size >= 0 && out.size() >= size)
        break;
      out.append(reinterpret_cast<const char *>(sector(s)), m_sector);
      s = fat[s];
    }
    if (size >= 0) {
      if (out.size() < size)
        fail(QStringLiteral("stream shorter than declared"));
      out.truncate(size);
    }
    return out;
  }

  const uchar *m_d;
  qint64 m_size;
  int m_sector = 512;
  quint32 m_miniCutoff = 4096;
  std::vector<quint32> m_fat;
  std::vector<quint32> m_miniFat;
  QByteArray m_miniStream;
  quint32 m_streamStart = kEnd;
  qint64 m_streamSize = -1;
};

// An XLUnicodeString (16-bit count) at p, within end.
QString unicodeString(const uchar *p, const uchar *end, bool *ok) {
  *ok = false;
  // Three header bytes come first: a 16-bit character count and a flag byte whose low bit marks
  // two bytes per character. ok stays false when the header or the characters run past end.
  if (end - p < 3)
    return {};
  const int cch = u16(p);
  const bool wide = p[2] & 1;
  p += 3;
  if (end - p < qint64(cch) * (wide ? 2 : 1))
    return {};
  *ok = true;
  if (wide)
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(p), cch);
  return QString::fromLatin1(reinterpret_cast<const char *>(p), cch);
}

} // namespace

QHash<quint64, QString> xlsFormulaResults(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    fail(u"cannot open " % path);
  // The mapping lives as long as f, that is, this call. CompoundFile appends the stream's sectors
  // into its own byte array, so the parsing below does not point into the mapping.
  const uchar *data = f.map(0, f.size());
  if (!data)
    fail(u"cannot map " % path);
  const QByteArray stream = CompoundFile(data, f.size()).workbook();
  const auto *b = reinterpret_cast<const uchar *>(stream.constData());
  const qint64 n = stream.size();

  // Globals: the first worksheet's offset, and which cell formats show dates.
  QHash<int, bool> dateFormat; // format id -> date
  // Indexed in the order the 0x00E0 records appear, so a cell's xf number picks its format id
  // here.
  std::vector<int> xfFormat;
  qint64 sheetAt = -1;
  bool date1904 = false;
  qint64 at = 0;
  // Each record is a 16-bit type, a 16-bit length and that many body bytes. A record that runs
  // past the stream ends the walk without an error.
  for (; at + 4 <= n;) {
    const quint16 type = u16(b + at);
    const quint16 len = u16(b + at + 2);
    const uchar *body = b + at + 4;
    if (at + 4 + len > n)
      break;
    at += 4 + len;
    // Only the first such record with a zero sixth body byte sets sheetAt, read as a 32-bit stream
    // offset.
    if (type == 0x0085 && len >= 6 && sheetAt < 0 && body[5] == 0)
      sheetAt = u32(body);
    else if (type == 0x00E0 && len >= 4)
      xfFormat.push_back(u16(body + 2));
    else if (type == 0x041E && len >= 5) {
      // The format id sits in the first two bytes and the format code follows; a code that does
      // not parse is left out of the map.
      bool ok = false;
      const QString code = unicodeString(body + 2, body + len, &ok);
      if (ok)
        dateFormat.insert(u16(body), isDateFormatCode(code));
    } else if (type == 0x0022 && len >= 2)
      date1904 = u16(body) == 1;
    else if (type == 0x000A)
      break;
  }
  QHash<quint64, QString> out;
  // A missing sheet, or an offset outside the stream, yields no results rather than an error.
  if (sheetAt < 0 || sheetAt >= n)
    return out;
  QStringList broken;
  // Holds the cell key of a formula whose text result is still due; a STRING record that arrives
  // with nothing pending is skipped.
  quint64 pendingString = ~0ull; // a text result follows in the next STRING record
  for (at = sheetAt; at + 4 <= n;) {
    const quint16 type = u16(b + at);
    const quint16 len = u16(b + at + 2);
    const uchar *body = b + at + 4;
    if (at + 4 + len > n)
      break;
    at += 4 + len;
    if (type == 0x000A)
      break;
    // The text pairs with the pending formula, which is cleared either way; a text that does not
    // parse marks that cell as broken.
    if (type == 0x0207 && pendingString != ~0ull) {
      bool ok = false;
      const QString s = unicodeString(body, body + len, &ok);
      if (ok)
        out.insert(pendingString, s);
      else
        broken << cellName(quint32(pendingString >> 16), quint32(pendingString & 0xFFFF));
      pendingString = ~0ull;
      continue;
    }
    if (type != 0x0006)
      continue;
    // A new formula record arriving while a text is still due means the earlier formula lost its
    // result.
    if (pendingString != ~0ull) {
      broken << cellName(quint32(pendingString >> 16), quint32(pendingString & 0xFFFF));
      pendingString = ~0ull;
    }
    // A record this short has no cell to name, so "?" stands for it.
    if (len < 20) {
      broken << QStringLiteral("?");
      continue;
    }
    const quint32 row = u16(body), col = u16(body + 2);
    const quint16 xf = u16(body + 4);
    const uchar *r = body + 6;
    const quint64 key = cellKey(row, col);
    // If bytes 6 and 7 of the result are not 0xFFFF, the result is a little-endian double;
    // otherwise r[0] gives its kind and r[2] its value.
    if (u16(r + 6) != 0xFFFF) {
      double d = 0;
      std::memcpy(&d, r, 8);
      d = qFromLittleEndian<double>(&d);
      // An xf number outside the table falls back to format 0, which is not a date, and a custom
      // format code overrides the built-in list for its id. With a date format, serial 1.5 reads
      // "1899-12-31 12:00:00"; a serial that no calendar holds gives empty text, and the number is
      // used instead.
      const int fmt = xf < xfFormat.size() ? xfFormat[xf] : 0;
      const bool isDate = dateFormat.contains(fmt) ? dateFormat.value(fmt) : isBuiltinDateFormat(fmt);
      const QString date = isDate ? serialDateText(d, date1904) : QString();
      out.insert(key, date.isEmpty() ? shortestNumber(d) : date);
      continue;
    }
    // Kind 0 waits for the following text record, 1 is a boolean, 2 is an error code (unknown
    // codes read as #N/A) and 3 is an empty result; any other kind counts as broken.
    switch (r[0]) {
    case 0: pendingString = key; break;
    case 1: out.insert(key, r[2] ? QStringLiteral("TRUE") : QStringLiteral("FALSE")); break;
    case 2: {
      static const QHash<int, QString> errors{
          {0x00, u"#NULL!"_qs}, {0x07, u"#DIV/0!"_qs}, {0x0F, u"#VALUE!"_qs}, {0x17, u"#REF!"_qs},
          {0x1D, u"#NAME?"_qs}, {0x24, u"#NUM!"_qs},   {0x2A, u"#N/A"_qs}};
      out.insert(key, errors.value(r[2], u"#N/A"_qs));
      break;
    }
    case 3: out.insert(key, QString()); break;
    default: broken << cellName(row, col);
    }
  }
  // A text still due when the sheet ends never arrived.
  if (pendingString != ~0ull)
    broken << cellName(quint32(pendingString >> 16), quint32(pendingString & 0xFFFF));
  if (!broken.isEmpty())
    fail(u"formula results that cannot be read in " % broken.mid(0, 20).join(u", "));
  return out;
}

} // namespace zr::workbook

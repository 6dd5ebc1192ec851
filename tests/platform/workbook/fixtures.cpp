/*
 * Builds workbook files byte by byte for the workbook tests. writeZip packs named buffers with
 * libzip. xlsxEntries assembles the parts of a minimal .xlsx (package and workbook relationships,
 * workbook, one or two sheets, styles and optional shared strings), writeXlsx zips them, and
 * patchDeclaredSize edits a finished zip in place. xlsBytes writes the worksheet stream first,
 * then a globals stream measured once to learn the sheet's offset and padded past the mini-stream
 * cutoff. It wraps the result in a compound file of header, one FAT sector, one directory sector
 * and the stream sectors, the layout xlsFatEntryOffset relies on.
 */
#include "tests/platform/workbook/fixtures.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>
#include <stdexcept>
#include <zip.h>

namespace zr::test {

void writeZip(const QString &path, const QList<ZipEntry> &entries) {
  // Any existing file is removed first, so the archive starts empty.
  QFile::remove(path);
  int err = 0;
  zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z)
    throw std::runtime_error("zip_open failed");
  for (const ZipEntry &e : entries) {
    // With freep 0, libzip neither copies nor frees the buffer and reads it when zip_close writes
    // the archive, so each entry's data must outlive the call; holding entries for the whole
    // function ensures that.
    zip_source_t *src = zip_source_buffer(z, e.data.constData(), zip_uint64_t(e.data.size()), 0);
    if (zip_file_add(z, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0)
      throw std::runtime_error("zip_file_add failed");
  }
  // Entries are actually written at zip_close, so write failures surface here.
  if (zip_close(z) != 0)
    throw std::runtime_error("zip_close failed");
}

void patchDeclaredSize(const QString &path, const QString &entry, quint32 size) {
  QFile f(path);
  f.open(QIODevice::ReadWrite);
  QByteArray d = f.readAll();
  const QByteArray name = entry.toUtf8();
  // For each occurrence of a signature: read the 16-bit little-endian name length at nameLenAt,
  // compare the name at nameAt with the entry, and on a match overwrite the 32-bit little-endian
  // size at sizeAt. The scan resumes 4 bytes on, past the signature.
  auto patch = [&](const char *sig, int nameLenAt, int nameAt, int sizeAt) {
    for (qsizetype p = d.indexOf(sig); p >= 0; p = d.indexOf(sig, p + 4)) {
      const quint16 n = qFromLittleEndian<quint16>(d.constData() + p + nameLenAt);
      if (d.mid(p + nameAt, n) == name)
        qToLittleEndian<quint32>(size, d.data() + p + sizeAt);
    }
  };
  // One pass per header kind, each with its own field offsets.
  patch("PK\x03\x04", 26, 30, 22);
  patch("PK\x01\x02", 28, 46, 24);
  // The patch keeps the file's length, so writing from offset 0 overwrites it exactly.
  f.seek(0);
  f.write(d);
}

QByteArray xmlEscaped(const QString &text) {
  QString s = text;
  // & goes first, since replacing it later would turn the & of the other entities into &amp;.
  // Apostrophes are kept because every attribute written here is double-quoted.
  s.replace(u'&', QStringLiteral("&amp;"))
      .replace(u'<', QStringLiteral("&lt;"))
      .replace(u'>', QStringLiteral("&gt;"))
      .replace(u'"', QStringLiteral("&quot;"));
  return s.toUtf8();
}

namespace {
const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// before lands between the worksheet root and sheetData.
QByteArray sheetXml(const QByteArray &before, const QByteArray &rows) {
  return kHead + "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\">" + before + "<sheetData>" +
         rows + "</sheetData></worksheet>";
}
} // namespace

QList<ZipEntry> xlsxEntries(const XlsxParts &p) {
  // A non-empty secondSheet adds a sheet named 其他 on relationship rId9.
  const bool two = !p.secondSheet.isEmpty();
  QList<ZipEntry> out;
  out << ZipEntry{QStringLiteral("[Content_Types].xml"),
                  kHead + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                          "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"};
  out << ZipEntry{QStringLiteral("_rels/.rels"),
                  kHead +
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"" +
                      kRel +
                      "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                      "</Relationships>"};
  // The second sheet comes first in the zip and in the relationships, so only workbook order
  // tells which one is first.
  QByteArray rels =
      kHead + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  if (two)
    rels += "<Relationship Id=\"rId9\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet2.xml\"/>";
  rels += "<Relationship Id=\"rId1\" Type=\"" + kRel +
          "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"" +
          kRel + "/styles\" Target=\"styles.xml\"/>";
  if (!p.sharedStrings.isEmpty())
    rels += "<Relationship Id=\"rId3\" Type=\"" + kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  rels += "</Relationships>";
  out << ZipEntry{QStringLiteral("xl/_rels/workbook.xml.rels"), rels};
  QByteArray wb = kHead + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\">";
  if (p.date1904)
    wb += "<workbookPr date1904=\"1\"/>";
  // The first sheet in workbook order is 数据, on rId1, which targets sheet1.xml.
  wb += "<sheets><sheet name=\"数据\" sheetId=\"1\" r:id=\"rId1\"/>";
  if (two)
    wb += "<sheet name=\"其他\" sheetId=\"2\" r:id=\"rId9\"/>";
  wb += "</sheets></workbook>";
  out << ZipEntry{QStringLiteral("xl/workbook.xml"), wb};
  if (two)
    out << ZipEntry{QStringLiteral("xl/worksheets/sheet2.xml"), sheetXml({}, p.secondSheet)};
  out << ZipEntry{QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml(p.beforeData, p.rows)};
  QByteArray st = kHead + "<styleSheet xmlns=\"" + kMain + "\">";
  // Custom formats are numbered from 164 in list order. For example, formatCodes {"yyyy-mm-dd",
  // "0.00"} gives 164 and 165, and styles {0, 164} makes cell style 1 use the first.
  if (!p.formatCodes.isEmpty()) {
    st += "<numFmts count=\"" + QByteArray::number(p.formatCodes.size()) + "\">";
    for (int i = 0; i < p.formatCodes.size(); ++i)
      st += "<numFmt numFmtId=\"" + QByteArray::number(164 + i) + "\" formatCode=\"" +
            xmlEscaped(p.formatCodes[i]) + "\"/>";
    st += "</numFmts>";
  }
  // One entry per styles item follows, so a cell's s attribute indexes styles.
  st += "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs>";
  for (int id : p.styles)
    st += "<xf numFmtId=\"" + QByteArray::number(id) + "\" xfId=\"0\"/>";
  st += "</cellXfs></styleSheet>";
  out << ZipEntry{QStringLiteral("xl/styles.xml"), st};
  if (!p.sharedStrings.isEmpty()) {
    QByteArray sst = kHead + "<sst xmlns=\"" + kMain + "\">";
    for (const QString &s : p.sharedStrings)
      sst += s.startsWith(u'<') ? s.toUtf8() : "<si><t xml:space=\"preserve\">" + xmlEscaped(s) + "</t></si>";
    sst += "</sst>";
    out << ZipEntry{QStringLiteral("xl/sharedStrings.xml"), sst};
  }
  return out;
}

void writeXlsx(const QString &path, const XlsxParts &parts) {
  writeZip(path, xlsxEntries(parts));
}

// --- legacy .xls ---

namespace {

// Little-endian, low byte first; put32 writes its low half first.
void put16(QByteArray &b, quint16 v) {
  b.append(char(v & 0xff)).append(char(v >> 8));
}
void put32(QByteArray &b, quint32 v) {
  put16(b, quint16(v));
  put16(b, quint16(v >> 16));
}
// The body length is stored in 16 bits, so a body must stay under 65536 bytes.
void record(QByteArray &b, quint16 type, const QByteArray &body) {
  put16(b, type);
  put16(b, quint16(body.size()));
  b += body;
}
QByteArray bof(quint16 kind) {
  QByteArray r;
  put16(r, 0x0600);
  put16(r, kind);
  put16(r, 0x0DBB);
  put16(r, 0x07CC);
  put32(r, 0);
  put32(r, 0x0006);
  return r;
}
// One 16-bit unit per QChar, so lengths written as s.size() count exactly the units written here.
QByteArray utf16(const QString &s) {
  QByteArray r;
  for (QChar c : s)
    put16(r, c.unicode());
  return r;
}
// Each XF body is 20 bytes: three 16-bit fields and 14 zero bytes.
QByteArray xf(bool style) {
  QByteArray r;
  put16(r, 0);                       // font
  put16(r, 0);                       // format: General
  put16(r, style ? 0xFFF5 : 0x0001); // style XF, or cell XF of parent 0
  r += QByteArray(14, '\0');
  return r;
}

constexpr int kSector = 512;
constexpr quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD;

} // namespace

QByteArray xlsBytes(const QList<QStringList> &rows) {
  QStringList strings;
  // Shared strings are the distinct cell texts that are not empty, numeric or formulas, kept in
  // first-appearance order; a cell finds its index later with indexOf.
  for (const QStringList &r : rows)
    for (const QString &c : r) {
      bool num = false;
      c.toDouble(&num);
      if (!num && !c.isEmpty() && !c.startsWith(u'=') && !strings.contains(c))
        strings << c;
    }
  QByteArray sheet;
  record(sheet, 0x0809, bof(0x0010));
  int cols = 0;
  for (const QStringList &r : rows)
    cols = qMax(cols, int(r.size()));
  QByteArray dim;
  put32(dim, 0);
  put32(dim, quint32(rows.size()));
  put16(dim, 0);
  put16(dim, quint16(cols));
  put16(dim, 0);
  record(sheet, 0x0200, dim);
  for (int ri = 0; ri < rows.size(); ++ri)
    for (int ci = 0; ci < rows[ri].size(); ++ci) {
      const QString &c = rows[ri][ci];
      if (c.isEmpty())
        continue;
      QByteArray cell;
      put16(cell, quint16(ri));
      put16(cell, quint16(ci));
      // XF 15 is the only cell XF of the 16 written into the globals, so every cell points at it.
      put16(cell, 15);
      bool num = false;
      const double d = c.toDouble(&num);
      if (c.startsWith(u'=')) {
        // A formula (=1+1 as its tokens) with its cached result: a number, or text in a STRING
        // record that follows.
        const QString result = c.mid(1);
        bool resultNum = false;
        const double rd = result.toDouble(&resultNum);
        // The 8 bytes after row, column and XF hold the cached result: the double itself, or a
        // fixed pattern when the text follows in its own record.
        if (resultNum) {
          // The double's raw bytes, in host byte order.
          cell.append(reinterpret_cast<const char *>(&rd), 8);
        } else {
          cell.append(QByteArray::fromHex("000000000000ffff"));
        }
        put16(cell, 0);
        put32(cell, 0);
        put16(cell, 7);
        cell.append(QByteArray::fromHex("1e01001e010003")); // 1 + 1
        record(sheet, 0x0006, cell);
        if (!resultNum) {
          QByteArray str;
          // The length counts UTF-16 units of the text after the '='.
          put16(str, quint16(result.size()));
          str.append('\x01');
          str += utf16(result);
          record(sheet, 0x0207, str);
        }
      } else if (num) {
        cell.append(reinterpret_cast<const char *>(&d), 8);
        record(sheet, 0x0203, cell);
      } else {
        // The cell stores its text's position in the shared table; the second distinct text gets
        // 1.
        put32(cell, quint32(strings.indexOf(c)));
        record(sheet, 0x00FD, cell);
      }
    }
  record(sheet, 0x000A, {});

  // Called twice. The sheet's record holds its offset in the stream, which equals the globals'
  // size. That size does not depend on the offset value, a fixed 4-byte field, so globals(0)
  // measures it and globals(globalsSize) writes it.
  auto globals = [&](quint32 sheetOffset) {
    QByteArray g;
    record(g, 0x0809, bof(0x0005));
    QByteArray cp;
    put16(cp, 1252);
    record(g, 0x0042, cp);
    // Fifteen style XFs, then the cell XF at index 15.
    for (int i = 0; i < 16; ++i)
      record(g, 0x00E0, xf(i < 15));
    QByteArray bs;
    put32(bs, sheetOffset);
    bs.append('\0').append('\0');
    const QString name = QStringLiteral("Sheet1");
    // The name is one length byte, a zero byte, then its Latin-1 characters.
    bs.append(char(name.size())).append('\0');
    bs += name.toLatin1();
    record(g, 0x0085, bs);
    QByteArray sst;
    // Both counts equal the number of distinct strings, since each text is stored once.
    put32(sst, quint32(strings.size()));
    put32(sst, quint32(strings.size()));
    for (const QString &s : strings) {
      put16(sst, quint16(s.size()));
      sst.append('\x01');
      sst += utf16(s);
    }
    record(g, 0x00FC, sst);
    // Streams under 4096 bytes would live in the mini stream; pad the globals past it with a
    // record type that readers pass over.
    while (g.size() + sheet.size() < 4100)
      record(g, 0x10EF, QByteArray(1000, '\0'));
    // Each pad record adds 1004 bytes (a 4-byte header and 1000 zeros) until globals and sheet
    // reach 4100 bytes; the end record follows the padding.
    record(g, 0x000A, {});
    return g;
  };
  const quint32 globalsSize = quint32(globals(0).size());
  QByteArray stream = globals(globalsSize) + sheet;
  // Rounded up to whole sectors: a 4200-byte stream takes 9 sectors and is zero-padded to 4608
  // bytes.
  const int streamSectors = int((stream.size() + kSector - 1) / kSector);
  stream.resize(qsizetype(streamSectors) * kSector, '\0');

  // The header fills one 512-byte sector: 76 bytes of fields, then 109 slots for FAT sector
  // numbers, the first naming sector 0.
  QByteArray header;
  header += QByteArray::fromHex("d0cf11e0a1b11ae1");
  header += QByteArray(16, '\0');
  put16(header, 0x003E);
  put16(header, 0x0003);
  put16(header, 0xFFFE);
  put16(header, 9);
  put16(header, 6);
  header += QByteArray(6, '\0');
  put32(header, 0);    // directory sectors (version 3)
  put32(header, 1);    // FAT sectors
  put32(header, 1);    // first directory sector
  put32(header, 0);    // transaction
  put32(header, 4096); // mini stream cutoff
  put32(header, kEnd); // first mini FAT sector
  put32(header, 0);
  put32(header, kEnd); // first DIFAT sector
  put32(header, 0);
  put32(header, 0); // the FAT is sector 0
  for (int i = 1; i < 109; ++i)
    put32(header, kFree);

  // Sector 0 is the FAT, sector 1 the directory, and the stream starts at sector 2. FAT entry 2 +
  // i, for stream sector i, points to sector 3 + i, and the last holds kEnd.
  QByteArray fat;
  put32(fat, kFatSect);
  put32(fat, kEnd);
  for (int i = 0; i < streamSectors; ++i)
    put32(fat, i + 1 < streamSectors ? quint32(3 + i) : kEnd);
  // One FAT sector has 128 entries; two describe the FAT and directory, leaving room to chain 126
  // stream sectors.
  while (fat.size() < kSector)
    put32(fat, kFree);

  // Each entry is 128 bytes: the name with its terminator in UTF-16, padded to 64 bytes, then the
  // name's byte length including the terminator, type, a fixed byte, two sibling links, the child
  // link, 36 zero bytes, start sector, size and a zero word.
  auto entry = [](const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
    QByteArray e = utf16(name);
    e.append('\0').append('\0');
    const quint16 nameLen = quint16(e.size());
    e.resize(64, '\0');
    put16(e, nameLen);
    e.append(char(type)).append('\x01');
    put32(e, kFree);
    put32(e, kFree);
    put32(e, child);
    e += QByteArray(16 + 4 + 16, '\0');
    put32(e, start);
    put32(e, size);
    put32(e, 0);
    return e;
  };
  // The root's child is entry 1, the workbook, and the root has no mini stream (start kEnd, size
  // 0). Empty entries then fill the sector, four entries of 128 bytes each.
  QByteArray dir = entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0) +
                   entry(QStringLiteral("Workbook"), 2, kFree, 2, quint32(stream.size()));
  while (dir.size() < kSector)
    dir += entry(QString(), 0, kFree, 0, 0);
  // Header, FAT and directory take 512 bytes each before the stream.
  return header + fat + dir + stream;
}

// The FAT begins right after the 512-byte header with 4 bytes per entry, and stream sector n is
// file sector 2 + n, so stream sector 0 gives 520.
qint64 xlsFatEntryOffset(int streamSector) {
  return 512 + 4 * (2 + streamSector);
}

} // namespace zr::test

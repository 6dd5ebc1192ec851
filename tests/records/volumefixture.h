#pragma once
// Volumes with everything that hangs on them, for the tests of deleting them: the cascade's own
// and the browser's.
#include "platform/sql/database.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>

namespace zr::test::volumes {

// One volume of the fixture: its key and the keys of everything hanging on it.
struct Volume {
  QString key;
  QStringList items;
  QStringList attachments; // every attachment key, of the volume and of its items
  QStringList loans;
};

// Volume n with `items` items, filed in the category; the volume has a file and a picture, each item a file
// and a picture, and the volume two returned loans. Every attachment has its file in DataFile.
inline Volume addVolume(zr::sql::Database &db, const QString &folder, int n, int items,
                        const QString &category = QStringLiteral("201")) {
  Volume v;
  const QString num = QStringLiteral("%1").arg(n, 5, 10, QChar(u'0'));
  v.key = u"A2401" % num;
  db.exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
          u"VALUES('" %
          v.key % u"','" % category % u"','" % num % u"','卷" % num % u"')");
  auto attach = [&](const QString &table, const QString &keyCol, const QString &ownerCol,
                    const QString &owner, const QString &key, const QString &titleCol) {
    db.exec(u"INSERT INTO " % table % u'(' % keyCol % u',' % ownerCol % u',' % titleCol % u") VALUES('" %
            key % u"','" % owner % u"','文件" % key % u"')");
    QFile f(folder % u'/' % key);
    if (!f.open(QIODevice::WriteOnly))
      qFatal("fixture file");
    f.write(key.toUtf8());
    v.attachments << key;
  };
  attach(u"ZR_MARCHIVE_MASTER_FILE_TABLE"_qs, u"FILE_RECORD_ID"_qs, u"ARCHIVE_RECORD_ID"_qs, v.key,
         u"F2401" % num, u"FILE_TITLE_NAME"_qs);
  attach(u"ZR_MARCHIVE_MASTER_PICTURE_TABLE"_qs, u"PICTURE_RECORD_ID"_qs, u"ARCHIVE_RECORD_ID"_qs, v.key,
         u"B2401" % num, u"PICTURE_TITLE_NAME"_qs);
  for (int i = 0; i < items; ++i) {
    const QString item = u"C2401" % num % QString::number(i);
    db.exec(u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,DETAIL_ARCHIVE_ID) "
            u"VALUES('" %
            v.key % u"','" % item % u"','000" % QString::number(i) % u"')");
    v.items << item;
    attach(u"ZR_DARCHIVE_MASTER_FILE_TABLE"_qs, u"FILE_RECORD_ID"_qs, u"DETAIL_RECORD_ID"_qs, item,
           u"E" % item.mid(1), u"FILE_TITLE_NAME"_qs);
    attach(u"ZR_DARCHIVE_MASTER_PICTURE_TABLE"_qs, u"PICTURE_RECORD_ID"_qs, u"DETAIL_RECORD_ID"_qs, item,
           u"D" % item.mid(1), u"PICTURE_TITLE_NAME"_qs);
  }
  for (int i = 0; i < 2; ++i) { // both back: a volume that is out is never deleted
    const QString loan = u"L" % num % QString::number(i);
    db.exec(u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE,RETURN_DATE) "
            u"VALUES('" %
            v.key % u"','" % loan % u"','张三','2024-01-02','2024-02-03')");
    v.loans << loan;
  }
  return v;
}

// Lends the volume out again: a loan without a return date.
inline void lendOut(zr::sql::Database &db, Volume &v) {
  const QString lendId = u"O" % v.key.mid(1);
  db.exec(u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE) VALUES('" %
          v.key % u"','" % lendId % u"','李四','2024-03-04')");
  v.loans << lendId;
}

inline int count(zr::sql::Database &db, const QString &sql) {
  zr::sql::Query q(db, sql);
  return q.next() ? q.value(0).toInt() : -1;
}

// How much of a volume is left: rows of each table and files on disk.
struct Left {
  int volume, items, attachments, files, loans;
  bool whole(const Volume &v) const {
    return volume == 1 && items == v.items.size() && attachments == v.attachments.size() &&
           files == v.attachments.size() && loans == v.loans.size();
  }
  bool gone() const { return volume == 0 && items == 0 && attachments == 0 && files == 0 && loans == 0; }
};

inline Left left(zr::sql::Database &db, const QString &folder, const Volume &v) {
  const QString &r = v.key;
  Left l{};
  l.volume =
      count(db, u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = '" % r % u"'");
  l.items = count(db, u"SELECT COUNT(*) FROM ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = '" % r % u"'");
  l.loans = count(db, u"SELECT COUNT(*) FROM ZR_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID = '" % r % u"'");
  for (const QString &k : v.attachments) {
    l.attachments +=
        count(db, u"SELECT COUNT(*) FROM ZR_MARCHIVE_MASTER_FILE_TABLE WHERE FILE_RECORD_ID = '" % k % u"'") +
        count(db, u"SELECT COUNT(*) FROM ZR_MARCHIVE_MASTER_PICTURE_TABLE WHERE PICTURE_RECORD_ID = '" % k %
                      u"'") +
        count(db, u"SELECT COUNT(*) FROM ZR_DARCHIVE_MASTER_FILE_TABLE WHERE FILE_RECORD_ID = '" % k % u"'") +
        count(db, u"SELECT COUNT(*) FROM ZR_DARCHIVE_MASTER_PICTURE_TABLE WHERE PICTURE_RECORD_ID = '" % k %
                      u"'");
    l.files += QFile::exists(folder % u'/' % k) ? 1 : 0;
  }
  return l;
}

} // namespace zr::test::volumes

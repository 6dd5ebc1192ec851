/*
 * Keeps attachment contents as files named by their key in the attachment folder, and holds the
 * fixed descriptions of the four attachment tables. New content enters in steps: stageContent
 * copies it to a hidden temporary file beside the target, placeContent renames that file into
 * place, and unplaceContent or discardContent undo the rename or drop the copy. sweepStagedContent
 * later removes temporary files older than an hour by the folder's own clock. Reads go through
 * fetch, which refuses keys that are not plain names. The rest builds list SQL, checks titles,
 * finds unused keys and computes picture sizes and positions for the viewer.
 */
#include "records/attachments.h"

#include "db/sqltext.h"
#include "platform/os/gbk.h"
#include "platform/sql/database.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>
#include <cmath>

namespace zr::records {
namespace {

constexpr int kTitleBytes = 255;

// Column names follow the two flags: ItemPictures gets PICTURE_RECORD_ID as key and
// DETAIL_RECORD_ID as owner, VolumeFiles gets FILE_RECORD_ID and ARCHIVE_RECORD_ID.
AttachmentTable make(AttachmentKind kind, const char16_t *table, bool picture, bool ofItem,
                     const char16_t *prefix) {
  AttachmentTable t{kind};
  t.table = QString::fromUtf16(table);
  t.keyColumn = picture ? u"PICTURE_RECORD_ID"_qs : u"FILE_RECORD_ID"_qs;
  t.ownerColumn = ofItem ? u"DETAIL_RECORD_ID"_qs : u"ARCHIVE_RECORD_ID"_qs;
  t.titleColumn = picture ? u"PICTURE_TITLE_NAME"_qs : u"FILE_TITLE_NAME"_qs;
  t.orderColumn = picture ? u"PICTURE_ORDER"_qs : u"FILE_ORDER"_qs;
  t.prefix = QString::fromUtf16(prefix);
  t.picture = picture;
  t.ofItem = ofItem;
  return t;
}

// A key is a file name in "DataFile" only when it names nothing else: no folder, no "..".
bool plainName(const QString &key) {
  // "a/b", "..\x", "." and "" all fail. The fileName comparison turns away any other name that Qt
  // reads as having a directory part.
  return !key.isEmpty() && key != u"." && key != u".." && !key.contains(u'/') && !key.contains(u'\\') &&
         QFileInfo(key).fileName() == key;
}

FetchOutcome fetch(const QString &folder, const QString &key, const QString &destination,
                   const zr::os::CopyProgress &progress) {
  // A key that is not a plain name is reported as Missing, the same as an absent file, so no path
  // outside the folder is ever read.
  const QString c = contentPath(folder, key);
  if (!plainName(key) || !QFileInfo(c).isFile())
    return FetchOutcome::Missing;
  // Copied and Stopped pass through; a failed copy, and any value after the switch, give Failed.
  switch (zr::os::CopyOneFile(c, destination, progress)) {
  case zr::os::CopyOutcome::Copied: return FetchOutcome::Copied;
  case zr::os::CopyOutcome::Stopped: return FetchOutcome::Stopped;
  case zr::os::CopyOutcome::Failed: break;
  }
  return FetchOutcome::Failed;
}

} // namespace

QString AttachmentTable::word() const {
  return picture ? u"图片文件"_qs : u"电子文档"_qs;
}

const AttachmentTable &attachmentTable(AttachmentKind kind) {
  // The array follows the order of the enum values, since kind is cast to an int and used as the
  // index.
  static const AttachmentTable tables[] = {
      make(AttachmentKind::VolumeFiles, u"ZR_MARCHIVE_MASTER_FILE_TABLE", false, false, u"A"),
      make(AttachmentKind::VolumePictures, u"ZR_MARCHIVE_MASTER_PICTURE_TABLE", true, false, u"B"),
      make(AttachmentKind::ItemFiles, u"ZR_DARCHIVE_MASTER_FILE_TABLE", false, true, u"C"),
      make(AttachmentKind::ItemPictures, u"ZR_DARCHIVE_MASTER_PICTURE_TABLE", true, true, u"D")};
  return tables[int(kind)];
}

QString attachmentListSql(const AttachmentTable &t, const QString &ownerKey) {
  // the columns in the order the list shows them: a picture's number first, a volume file's third
  QStringList columns;
  if (t.picture)
    columns << t.orderColumn;
  columns << t.titleColumn << u"NOTE"_qs;
  if (!t.picture && !t.ofItem)
    columns << t.orderColumn;
  columns << u"CREATE_NAME"_qs << u"CREATE_DATE"_qs << u"EDIT_NAME"_qs << u"EDIT_DATE"_qs << t.ownerColumn
          << t.keyColumn;
  if (!t.picture && t.ofItem)
    columns << t.orderColumn;
  // For VolumeFiles this gives title, NOTE, order, the four create/edit columns, owner, key; item
  // files put order last. The owner key is inserted as quoted text rather than bound.
  return u"SELECT " % columns.join(u", ") % u" FROM " % t.table % u" WHERE " % t.ownerColumn % u" = " %
         zr::db::quote(ownerKey) % u"  ORDER BY " % t.orderColumn;
}

QString attachmentOrderCondition(const AttachmentTable &t, const QString &ownerKey) {
  // Only the picture form starts with a space.
  return (t.picture ? u" "_qs : QString()) % t.ownerColumn % u" = " % zr::db::quote(ownerKey);
}

QString contentPath(const QString &folder, const QString &key) {
  return QDir(folder).filePath(key);
}

bool ensureAttachmentFolder(const AttachmentFolder &folder, QString *message) {
  // A shared folder is only tested for existence, never created. A local one goes through mkpath,
  // which also succeeds when it already exists.
  if (folder.shared ? QFileInfo(folder.path).isDir() : QDir().mkpath(folder.path))
    return true;
  if (message)
    *message = folder.shared
                   ? QString(u"电子文档目录 " % QDir::toNativeSeparators(folder.path) %
                             u" 不存在或不能访问,请检查与共享目录的连接或本机的电子文档目录设置")
                   : QString(u"文件夹 " % QDir::toNativeSeparators(folder.path) % u" 建立过程发生错误");
  return false;
}

bool isPictureTitle(const QString &title) {
  // The suffix is upper-cased, so "a.jpg" and "A.JPG" match alike.
  const QString ext = QFileInfo(title).suffix().toUpper();
  return kPictureExtensions.contains(ext);
}

QString titleRefusal(const AttachmentTable &t, const QString &title) {
  // Checks run in order: empty, picture extension, GBK encodability, then length in GBK bytes. At
  // two bytes per Chinese character, 128 of them already exceed 255.
  if (title.trimmed().isEmpty())
    return u"必须选择要保存的" % (t.picture ? u"图片文件"_qs : u"电子文档"_qs);
  if (t.picture && !isPictureTitle(title))
    return u"图片格式必须是: BMP 、JPG 、JPEG 、PNG 或 TIFF 格式"_qs;
  if (const int bad = zr::gbk::firstUnencodable(title); bad >= 0)
    return zr::gbk::unencodableMessage(QStringView(title).mid(bad).toUcs4().value(0));
  if (zr::gbk::byteLength(title) > kTitleBytes)
    return (t.picture ? u"图片名称"_qs : u"文件名称"_qs) % u"太长,不能超过" % QString::number(kTitleBytes) %
           u"个字节";
  return {};
}

bool attachmentKeyInUse(zr::sql::Database &db, const AttachmentTable &t, const QString &key,
                        const QString &folder) {
  // A key that is not a plain name counts as taken, so it is never offered. A file already present
  // in the folder counts too, even with no row naming it.
  if (!plainName(key) || QFileInfo::exists(contentPath(folder, key)))
    return true;
  zr::sql::Query q(db, u"SELECT " % t.keyColumn % u" FROM " % t.table % u" WHERE " % t.keyColumn % u" = :K");
  q.bind(u":K"_qs, key);
  return q.next();
}

QString freeAttachmentKey(zr::sql::Database &db, const AttachmentTable &t, const QString &key,
                          const QString &folder) {
  if (!attachmentKeyInUse(db, t, key, folder))
    return key;
  // "A" + yymmddhhnnss: the seconds after it, as the key generator would have given later
  const QString prefix = key.left(t.prefix.size());
  const QString stamp = key.mid(t.prefix.size(), 12);
  const QString suffix = key.mid(t.prefix.size() + 12);
  QDateTime when = QDateTime::fromString(stamp, u"yyMMddHHmmss"_qs);
  if (prefix != t.prefix || !when.isValid())
    return {};
  for (int i = 0; i < 600; ++i) {
    when = when.addSecs(1);
    const QString next = prefix % when.toString(u"yyMMddHHmmss"_qs) % suffix;
    if (!attachmentKeyInUse(db, t, next, folder))
      return next;
  }
  return {};
}

zr::os::CopyOutcome stageContent(const QString &source, const QString &folder, const QString &key,
                                 StagedContent *staged, const zr::os::CopyProgress &progress) {
  *staged = {};
  if (!plainName(key))
    return zr::os::CopyOutcome::Failed;
  const QString target = contentPath(folder, key);
  // The temporary name ".KEY.new-" plus eight hex digits sits in the target's own directory, so
  // the later rename stays inside one folder. The sweep's pattern recognises it.
  const QString temp = QFileInfo(target).absolutePath() % u"/." % key % u".new-" %
                       QUuid::createUuid().toString(QUuid::Id128).left(8);
  const zr::os::CopyOutcome r = zr::os::CopyOneFile(source, temp, progress);
  if (r == zr::os::CopyOutcome::Copied)
    *staged = {key, temp, target, false};
  return r;
}

bool placeContent(StagedContent &staged, bool replace) {
  // A content already placed reports true again; an empty one reports false.
  if (staged.isEmpty() || staged.placed)
    return !staged.isEmpty();
  if (replace) {
    // With replace, the rename overwrites whatever the target holds.
    staged.placed = zr::os::renameDurably(staged.temp, staged.target);
    return staged.placed;
  }
  // The name is claimed where no file is (an exclusive create holds on a network share, where a
  // hard link may not exist); the copy then takes the place of the empty claim in one rename.
  QFile claim(staged.target);
  if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return false;
  claim.close();
  if (!zr::os::renameDurably(staged.temp, staged.target)) {
    // still the empty claim: nothing else has been written there since
    if (QFileInfo(staged.target).size() == 0)
      QFile::remove(staged.target);
    return false;
  }
  staged.placed = true;
  return true;
}

bool unplaceContent(StagedContent &staged) {
  if (!staged.placed)
    return true;
  // Moves the content back to its temporary name. If the rename fails, placed stays true so the
  // caller can try again.
  staged.placed = !zr::os::renameDurably(staged.target, staged.temp);
  return !staged.placed;
}

void discardContent(StagedContent &staged) {
  // Only an unplaced temporary copy is deleted; placed content stays at its target, and just this
  // record is cleared.
  if (!staged.isEmpty() && !staged.placed)
    QFile::remove(staged.temp);
  staged = {};
}

QList<Leftover> folderLeftovers(const QString &folder) {
  QList<Leftover> out;
  // ".KEY.new-xxxxxxxx" of a staged content, ".NAME.part-xxxxxxxx" of a copy cut short,
  // ".zr-..." of the program's own bookkeeping
  QDirIterator it(folder, {u".*.new-*"_qs, u".*.part-*"_qs, u".zr-*"_qs},
                  QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    const QFileInfo f(it.next());
    // Every match is listed with its time; age is judged only by the sweep.
    out << Leftover{f.fileName(), f.lastModified()};
  }
  return out;
}

QStringList sweepStagedContent(const QString &folder, QDateTime folderNow) {
  // An invalid time from the caller means the folder's clock is read here; if nothing can be
  // written there, nothing is swept.
  if (!folderNow.isValid())
    folderNow = folderClock(folder);
  if (!folderNow.isValid())
    return {};
  return sweepStagedContent(folder, folderLeftovers(folder), folderNow);
}

QStringList sweepStagedContent(const QString &folder, const QList<Leftover> &leftovers,
                               const QDateTime &folderNow) {
  // Stricter than the listing's patterns: ".A1.new-0123abcd" matches, but ".zr-" names other than
  // clock probes are listed and never removed.
  static const QRegularExpression temp(u"^(\\..+\\.(new|part)-|\\.zr-clock-)[0-9a-f]{8}$"_qs);
  QStringList removed;
  if (!folderNow.isValid())
    return removed;
  // Times are compared with the folder's own clock because file times on a share are the server's.
  // Anything touched within the hour may still be in use by a copy.
  const QDateTime hourAgo = folderNow.addSecs(-3600);
  const QDir dir(folder);
  for (const Leftover &l : leftovers)
    if (temp.match(l.name).hasMatch() && l.modified < hourAgo && QFile::remove(dir.filePath(l.name)))
      removed << l.name;
  return removed;
}

FetchOutcome exportContent(const QString &folder, const QString &key, const QString &destination,
                           const zr::os::CopyProgress &progress) {
  return fetch(folder, key, destination, progress);
}

QString browseFolder() {
  // One folder per user under the temporary directory; without USER the name ends in "user".
  return QDir(QDir::tempPath()).filePath(u"zrarchive-browse-"_qs + qEnvironmentVariable("USER", u"user"_qs));
}

void clearBrowseFolder() {
  // Removes the folder with every browse copy in it.
  QDir(browseFolder()).removeRecursively();
}

FetchOutcome browseCopy(const QString &folder, const QString &key, const QString &title, QString *path,
                        const zr::os::CopyProgress &progress) {
  // the copy keeps the title's name (its extension picks the program) but never leaves the folder
  QString name = QFileInfo(QString(title).replace(u'\\', u'/')).fileName();
  if (!plainName(name))
    name = key;
  const QString destination = QDir(browseFolder()).filePath(name);
  const FetchOutcome r = fetch(folder, key, destination, progress);
  // The path is set only when the copy completed.
  if (r == FetchOutcome::Copied && path)
    *path = destination;
  return r;
}

QRect fitPicture(QSize picture, QSize panel) {
  // The bottom 30 pixels of the panel are kept free. A 1600x1200 picture in an 800x630 panel
  // scales to 800x600 at (0,0); a 400x300 picture is not scaled and sits at (200,150).
  const int W = picture.width(), H = picture.height(), PW = panel.width(), PH = panel.height();
  int w = W, h = H;
  if (W > PW && W > 0) {
    w = PW;
    h = qRound(double(PW) / W * H);
  }
  // This step sees the height after any width scaling, so both limits hold at the end.
  if (h > PH - 30 && H > 0) {
    h = PH - 30;
    w = qRound(double(PH - 30) / H * W);
  }
  const int left = PW - w > 0 ? qRound((PW - w) / 2.0) : 0;
  const int top = PH - h > 30 ? qRound((PH - h - 30) / 2.0) : 0;
  return QRect(left, top, w, h);
}

QRect zoomPicture(QRect shown, double factor, QPoint anchor, QSize panel) {
  const int w = qMax(1, qRound(shown.width() * factor)), h = qMax(1, qRound(shown.height() * factor));
  // fx and fy are the anchor's fraction across the shown picture, kept fixed so the same point of
  // the picture stays under the anchor.
  const double fx = shown.width() > 0 ? double(anchor.x() - shown.x()) / shown.width() : 0.5;
  const double fy = shown.height() > 0 ? double(anchor.y() - shown.y()) / shown.height() : 0.5;
  int left = anchor.x() - qRound(fx * w), top = anchor.y() - qRound(fy * h);
  // A picture that fits is centred instead. Shown (0,0,200,100), factor 2, anchor (50,50), panel
  // 300x200: fx 0.25 and fy 0.5 give 400x200 at (-50,-50), since neither dimension fits.
  if (w <= panel.width())
    left = qRound((panel.width() - w) / 2.0);
  if (h <= panel.height() - 30)
    top = qRound((panel.height() - h - 30) / 2.0);
  return QRect(left, top, w, h);
}

QSize decodeSize(QSize full, QSize shown, qint64 maxPixels) {
  // If the view is as large as the picture in either dimension, the full size is decoded;
  // otherwise the shown size is.
  QSize s = shown.width() >= full.width() || shown.height() >= full.height() ? full : shown;
  const double area = double(s.width()) * s.height();
  if (area > double(maxPixels)) {
    // Both sides are scaled by the square root to keep the shape. 4000x3000 is 12 million pixels;
    // with maxPixels 3 million, k is 0.5, giving 2000x1500.
    const double k = std::sqrt(double(maxPixels) / area);
    s = QSize(qMax(1, int(s.width() * k)), qMax(1, int(s.height() * k)));
  }
  return s;
}

} // namespace zr::records

#pragma once
// Attached files and pictures without widgets: the four attachment tables, their content (one
// file per attachment key in the attachment folder, see attachmentfolder.h), and the copies in
// and out of that folder. Content is written under a temporary name beside its target and
// renamed only once the row that names it is safe, so a failure never leaves a row naming
// another row's file, nor a file half-written.
#include "platform/os/files.h"
#include "records/attachmentfolder.h"

#include <QtCore/QDateTime>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace zr::sql {
class Database;
}

namespace zr::records {

enum class AttachmentKind { VolumeFiles, VolumePictures, ItemFiles, ItemPictures };

// One attachment table and the words its windows use.
struct AttachmentTable {
  AttachmentKind kind;
  QString table;
  QString keyColumn;   // FILE_RECORD_ID or PICTURE_RECORD_ID
  QString ownerColumn; // ARCHIVE_RECORD_ID or DETAIL_RECORD_ID
  QString titleColumn; // FILE_TITLE_NAME or PICTURE_TITLE_NAME
  QString orderColumn; // FILE_ORDER or PICTURE_ORDER
  QString prefix;      // the key's letter
  bool picture = false;
  bool ofItem = false;
  // "电子文档" or "图片文件": the word of the kind's messages
  QString word() const;
};
const AttachmentTable &attachmentTable(AttachmentKind kind);

// The rows of one owner in their order, their columns in the order the list shows them.
QString attachmentListSql(const AttachmentTable &t, const QString &ownerKey);
// The order counter's condition for one owner.
QString attachmentOrderCondition(const AttachmentTable &t, const QString &ownerKey);

// The content file of a key in the attachment folder.
QString contentPath(const QString &folder, const QString &key);
// Makes "DataFile" beside the data directory when missing; a shared folder must be there. False
// with the system's message when it is not.
bool ensureAttachmentFolder(const AttachmentFolder &folder, QString *message);

// The extensions of pictures, upper case: scans come as TIFF (often several pages) or PNG.
inline const QStringList kPictureExtensions{u"BMP"_qs, u"JPG"_qs, u"JPEG"_qs,
                                            u"PNG"_qs, u"TIF"_qs, u"TIFF"_qs};
// The open dialog's filter of pictures.
inline const QString kPictureFilter = u"BMP JPG JPEG PNG TIFF|*.BMP;*.JPG;*.JPEG;*.PNG;*.TIF;*.TIFF"_qs;
// A picture's extension (kPictureExtensions) in any case.
bool isPictureTitle(const QString &title);
// The refusal of a chosen file's name as a title, checked before any file is touched; empty
// when it is accepted: not empty, a picture's extension, text GBK holds, at most 255 GBK bytes.
QString titleRefusal(const AttachmentTable &t, const QString &title);

// Whether a row of the table holds the key or the folder has a file of that name.
bool attachmentKeyInUse(zr::sql::Database &db, const AttachmentTable &t, const QString &key,
                        const QString &folder);
// The key when it is free, else the first free key of the seconds after it; empty when none of
// the next ten minutes is free. A file of another record is never overwritten.
QString freeAttachmentKey(zr::sql::Database &db, const AttachmentTable &t, const QString &key,
                          const QString &folder);

// New content waiting beside its target until its row is saved.
struct StagedContent {
  QString key;
  QString temp;   // the copy, under a temporary name in the attachment folder
  QString target; // where it goes: contentPath(key)
  bool placed = false;
  bool isEmpty() const { return temp.isEmpty(); }
};
// Copies the chosen file (as named) to a temporary name beside the key's content file.
zr::os::CopyOutcome stageContent(const QString &source, const QString &folder, const QString &key,
                                 StagedContent *staged, const zr::os::CopyProgress &progress = {});
// Renames the staged copy to the content file. With replace it takes the place of an older
// content at once; without, it never takes the place of a file that is there (another record's,
// written since the key was checked, on this workstation or another) and fails instead: the
// name is claimed by creating it where no file is, and the copy renamed over the empty claim,
// so the content appears whole; a claim that cannot be filled is taken away.
bool placeContent(StagedContent &staged, bool replace);
// Takes a placed copy back to its temporary name (its row could not be saved).
bool unplaceContent(StagedContent &staged);
// Removes the staged copy; the content file is left as it was.
void discardContent(StagedContent &staged);

// A hidden file of the attachment folder that a run leaves behind: temporary copies, removal
// journals, clock probes.
struct Leftover {
  QString name;
  QDateTime modified;
};
// The hidden leftovers of the folder, found in one listing (it holds every attachment, and on a
// share a listing crosses the network): only names beginning with '.' are looked at closer.
QList<Leftover> folderLeftovers(const QString &folder);

// Removes the temporary copies that a run left in the folder when it ended between choosing a
// file and saving its row (and the probes of folderClock), and returns their names. Only those
// older than an hour by the folder's clock go: another running program, on this workstation or
// another, may still be waiting for its save. folderNow: the folder's clock, read once by the
// caller (invalid: read here; nothing goes when it cannot be read). leftovers: the folder's, when
// the caller has listed them already.
QStringList sweepStagedContent(const QString &folder, QDateTime folderNow = {});
QStringList sweepStagedContent(const QString &folder, const QList<Leftover> &leftovers,
                               const QDateTime &folderNow);

enum class FetchOutcome { Copied, Missing, Stopped, Failed };
// Copies the content of key to destination (replacing it).
FetchOutcome exportContent(const QString &folder, const QString &key, const QString &destination,
                           const zr::os::CopyProgress &progress = {});
// The one folder that copies made for browsing go to; the program clears it.
QString browseFolder();
void clearBrowseFolder();
// Copies the content to browseFolder() under the title's file name; *path gets the copy.
FetchOutcome browseCopy(const QString &folder, const QString &key, const QString &title, QString *path,
                        const zr::os::CopyProgress &progress = {});

// Where a picture of size `picture` stands in a panel: shrunk to the panel's width, then to its
// height less 30 when still too high (a picture that fits keeps its size), and centred.
QRect fitPicture(QSize picture, QSize panel);
// Where a shown picture stands after zooming by `factor` about `anchor`: the spot of the picture
// under the anchor stays under it; along a side where the picture is now smaller than the panel
// it is centred as fitPicture centres.
QRect zoomPicture(QRect shown, double factor, QPoint anchor, QSize panel);
// The size to decode a picture of `full` pixels at to show it `shown` large: never larger than
// the file holds, nor more than `maxPixels` pixels (beyond that the shown picture is enlarged).
QSize decodeSize(QSize full, QSize shown, qint64 maxPixels = qint64(4096) * 4096);

} // namespace zr::records

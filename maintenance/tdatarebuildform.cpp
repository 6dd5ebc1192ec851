/*
 * Builds the repair window and runs one repair each time 修复 is pressed. The click handler asks
 * safetyCopySkipped whether the database is on a server. Only a file database gets a safety copy,
 * made into a directory chosen with TOpenDirDialog, and has its connection closed while
 * repairDataDirectory runs. Afterwards the connection is reopened, or its catalog is reloaded on a
 * server. The result is shown as a success note or as failure lines in a TErrorMsgForm. The
 * progress bar only marks the stages of this handler, not the amount of work done.
 */
#include "maintenance/tdatarebuildform.h"

#include "db/globals.h"
#include "db/sessions.h"
#include "maintenance/datamaintenance.h"
#include "maintenance/topendirdialog.h"
#include "platform/sql/database.h"
#include "platform/sql/tablemaintenance.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/ui/terrormsgform.h"

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::maintenance {
namespace {

// Drawn between entries of the failure list shown in TErrorMsgForm.
const QString kSeparator = QStringLiteral("---------------------------------------------------");

// Shows text in an information box with one OK button, owned by owner; used for the safety copy's
// path and for the success summary.
void report(QWidget *owner, const QString &text) {
  zr::ui::prompter().message({owner, QString::fromUtf16(zr::ui::kInfoCaption), text,
                              zr::ui::Icon::Information, zr::ui::Buttons::Ok, true});
}

} // namespace

TDataRebuildForm::TDataRebuildForm(zr::sql::Database &db, QWidget *parent) : QDialog(parent), m_db(db) {
  setObjectName(QStringLiteral("DataRebuildForm"));
  setWindowTitle(QStringLiteral("数据修复管理窗口"));
  // the data directory by its real path: it need not lie under the program's folder
  const QString data = QDir::toNativeSeparators(m_db.isOpen() ? m_db.directory() : zr::db::DataDirectory);
  Label1 = new QLabel(u"如果数据库文件损坏，可在此按修复按钮修复数据，如果数据库能正常备份，就"
                      u"说明数据库文件是好的，就不要使用数据修复功"
                      u"能，以免修复过程发生错误后，影响系统使用！修复前请先将数据目录" %
                          data % u"复制到其他地方备份下,如果修复失败用备份的数据目录做手工修复!!!",
                      this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Label3 = new QLabel(
      u"到数据目录" % data % u",把该目录复制到其他地方作个备份,然后用系统管理菜单下的数据修复!", this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setWordWrap(true);
  Label2 = new QLabel(QStringLiteral("修复进度:"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  PBProgressBar = new QProgressBar(this);
  PBProgressBar->setObjectName(QStringLiteral("PBProgressBar"));
  // The progress row stays hidden until a repair starts; the two warning labels are then hidden in
  // its place.
  Label2->hide();
  PBProgressBar->hide();
  Button_ok = new QPushButton(QStringLiteral("修复"), this);
  Button_ok->setObjectName(QStringLiteral("Button_ok"));
  Button_Close = new QPushButton(QStringLiteral("关闭"), this);
  Button_Close->setObjectName(QStringLiteral("Button_Close"));

  auto *bar = new QHBoxLayout;
  bar->addWidget(Label2);
  bar->addWidget(PBProgressBar, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button_ok);
  buttons->addWidget(Button_Close);
  auto *v = new QVBoxLayout(this);
  v->addWidget(Label1);
  v->addWidget(Label3);
  v->addLayout(bar);
  v->addLayout(buttons);
  resize(460, 260);

  connect(Button_ok, &QPushButton::clicked, this, &TDataRebuildForm::Button_okClick);
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
}

void TDataRebuildForm::Button_okClick() {
  // The directory in use: the open connection's, else the configured data directory; this one path
  // is copied, repaired and reopened below.
  const QString live = m_db.isOpen() ? m_db.directory() : zr::db::DataDirectory;
  // a server's data is repaired in place: no folder is asked for a copy that cannot be made
  const QString skipped = safetyCopySkipped(live);
  // A non-empty explanation from safetyCopySkipped is what marks a server database; the same text
  // is shown to the user with the result.
  const bool onServer = !skipped.isEmpty();
  // said before the copy is asked for while others are on; the repair itself asks again
  if (m_db.isOpen())
    if (const zr::db::ExclusiveUse alone = zr::db::tryExclusive(m_db); !alone) {
      // If exclusive use is refused, its refusal text is shown and nothing is copied or repaired.
      zr::ui::ShowWarningFor(this, alone.refusal());
      return;
    }
  // One timestamp is handed to both the safety copy and the repair.
  const QDateTime now = QDateTime::currentDateTime();
  if (!onServer) {
    zr::ui::ShowWarningFor(this, QStringLiteral("修复前需要备份一下数据库文件,请选择保存备份文件的位置"));
    TOpenDirDialog chooser;
    const QString dir = chooser.Execute(this);
    // Cancelling the chooser ends the handler before anything has changed.
    if (dir.isEmpty())
      return;
    QString copied;
    const QString why = repairSafetyCopy(live, dir, now, copied);
    if (!why.isEmpty()) {
      // A reason that begins with the backup-failure phrase is shortened to that phrase; any other
      // reason is shown whole.
      zr::ui::ShowWarningFor(
          this, why.startsWith(u"数据库文件备份失败") ? QStringLiteral("数据库文件备份失败") : why);
      return;
    }
    report(this, u"数据库文件成功备份到：" % copied);
  }

  Label1->hide();
  Label3->hide();
  Label2->show();
  PBProgressBar->show();
  // Three stages: 1 before the repair, 2 after it, 3 once the connection is back.
  PBProgressBar->setRange(0, 3);
  PBProgressBar->setValue(1);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // The program's own session is looked up while the connection is still open, and is passed to
  // the repair.
  const zr::db::Session *own = zr::db::Session::of(m_db);
  // the file is swapped as a whole with every connection closed; a server is repaired through the
  // program's own connection, which keeps its session
  if (!onServer)
    m_db.close();
  const RepairResult r = repairDataDirectory(live, now, own);
  // Replaced is set only when the repair succeeded and reports a kept old directory.
  Replaced = r.ok && !r.keptOld.isEmpty();
  PBProgressBar->setValue(2);
  // Errors from reopening or reloading do not reach the messages below, which come only from r.
  try {
    if (!m_db.isOpen())
      m_db.open(live);
    else if (!r.salvage.isEmpty())
      m_db.reloadCatalog(); // tables were made anew behind this connection
  } catch (...) {
  }
  PBProgressBar->setValue(3);
  QGuiApplication::restoreOverrideCursor();

  QStringList lines;
  // On failure each named table gets a line and a separator. With no tables named, a file database
  // names its database file and a server names nothing. The repair's message follows.
  if (!r.ok) {
    // a server has no database file to name
    const QStringList named = !r.tables.isEmpty() ? r.tables
                              : onServer          ? QStringList()
                                                  : QStringList{QString::fromUtf16(zr::sql::kDatabaseFile)};
    for (const QString &t : named)
      lines << t % u" 数据文件修复失败！" << kSeparator;
    lines << r.message;
  } else {
    // On success a table is listed only when its salvage lost rows; a negative before is never
    // reported. E.g. before 120 and after 117 gives a line saying 3 records could not be read.
    for (const zr::sql::SalvageReport &s : r.salvage)
      if (s.before >= 0 && s.after < s.before)
        lines << s.table % u" 数据文件有 " % QString::number(s.before - s.after) % u" 条记录不能读出"
              << kSeparator;
  }
  // No lines means a clean result. A file database gets only the completion note; a server also
  // gets the reason no copy was made and each rebuilt index and table.
  if (lines.isEmpty()) {
    QStringList done;
    if (onServer) {
      done << skipped;
      for (const QString &ix : r.indexes)
        done << u"索引 " % ix % u" 已重建";
      for (const zr::sql::SalvageReport &s : r.salvage)
        done << s.table % u" 数据表已重建";
    }
    done << QStringLiteral("数据库文件修复完成");
    report(this, done.join(u'\n'));
    return;
  }
  // On a server, the reason no copy was made heads the error list.
  if (onServer)
    lines.prepend(skipped);
  zr::ui::TErrorMsgForm errors(this);
  for (const QString &l : std::as_const(lines))
    errors.addLine(l);
  zr::ui::execModal(errors);
}

} // namespace zr::maintenance

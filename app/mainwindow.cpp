/*
 * Builds the program's main window and the single path by which every function window opens. The
 * constructor builds the menu, tool bar, icon panel and status bar, opens the database through the
 * data module, sets run-wide values in zr::db, and registers window factories and linked windows
 * by form name. Menu actions, tool buttons and double-clicked icons all end at one action. For
 * windowed functions that action goes through OpenForm and openEntry, which check the restart and
 * busy state, bring an open window forward, run the admission check, then build, show and list the
 * window with ZRMain. Backup, restore, repair and deletion set ZRMain->Busy while they run, and an
 * accepted restore or repair that is not followed by a restart sets m_restartPending, which
 * refuses later functions.
 */
#include "app/mainwindow.h"

#include "app/programcleanup.h"
#include "app/taboutform.h"
#include "app/tdm.h"
#include "app/thelpform.h"
#include "app/tpasswordchangeform.h"
#include "app/tselectimesform.h"
#include "app/tzrmain.h"
#include "catalogue/itemtitle.h"
#include "catalogue/tarchivetypeform.h"
#include "catalogue/tsetautoidform.h"
#include "controls/find/findforms.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "db/idsettings.h"
#include "db/queries.h"
#include "excel/tintoarchiveform.h"
#include "excel/tselectarchivesdetailexcelintoform.h"
#include "framework/forms/linkedwindows.h"
#include "framework/zrquery.h"
#include "maintenance/backupcommands.h"
#include "maintenance/tdatarebuildform.h"
#include "maintenance/tdeletedataform.h"
#include "platform/os/files.h"
#include "platform/os/settingsstore.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "printing/printpreviews.h"
#include "query/lending.h"
#include "query/tqueryarchivedetailform.h"
#include "query/tqueryarchivelendform.h"
#include "query/tselectarchiveslendform.h"
#include "records/attachmentactions.h"
#include "records/cascade.h"
#include "records/tarchiveform.h"
#include "records/tattachmentfolderform.h"
#include "records/tselectarchivesdetailform.h"
#include "users/tcompanyform.h"
#include "users/tonlineusersform.h"
#include "users/tuserform.h"

#include <QtCore/QDate>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// The style's pictures at the size the window shows them: a theme that has a picture only small
// gets it scaled up, so every icon of a row is the same size.
QPixmap standardPixmap(QStyle::StandardPixmap which, int size) {
  // The icon is asked for at the wanted size, but the theme may hand back a smaller picture.
  QPixmap pm = QApplication::style()->standardIcon(which).pixmap(size, size);
  if (!pm.isNull() && pm.width() < size)
    pm = pm.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return pm;
}

} // namespace

namespace zr::app {
namespace {
// Each call converts the UTF-16 database name constant to a QString.
QString dbName() {
  return QString::fromUtf16(zr::sql::kDatabaseName);
}

const QString kCaptionTail = u"典藏库房管理系统"_qs;
const QString kCloseOthers = u"请先关闭其它的窗口"_qs;
const QString kRestartNeeded =
    u"数据库已经恢复或修复,必须重新启动程序后才能继续使用,请退出系统后再重新打开"_qs;

// The quoted parts are literal characters, and month and day are zero-padded to two digits.
QString chineseDate(const QDate &d) {
  return d.toString(u"yyyy'年'MM'月'dd'日'"_qs);
}
} // namespace

// Form names not in the table, such as "CompanyForm" or the main window's own "MainForm", fall
// back to topic 2. Several forms share topic 19.
int helpTopicOf(const QString &formName) {
  static const QHash<QString, int> topics = {
      {u"ArchiveTypeForm"_qs, 7},         {u"PasswordChangeForm"_qs, 11},
      {u"DeleteDataForm"_qs, 13},         {u"ArchiveForm"_qs, 19},
      {u"QueryArchiveDetailForm"_qs, 19}, {u"QueryArchiveLendForm"_qs, 19},
      {u"IntoArchiveForm"_qs, 19},        {u"UserForm"_qs, 27},
      {u"DataRebuildForm"_qs, 30},
  };
  return topics.value(formName, 2);
}

// The order of construction matters. ZRMain must exist before buildMenu stores the hidden menu in
// it, and buildMenu must run before buildToolBar and buildClientArea, which bind buttons and icons
// to its actions.
TMainForm::TMainForm(TDM &dm, QWidget *parent) : QMainWindow(parent) {
  setObjectName(u"MainForm"_qs);
  ZRMain = new TZRMain(this);
  // The new process gets the same arguments without the program path. Quitting is queued with a
  // zero timer, so the event loop ends only after the current handler returns.
  Restarter = [] {
    QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  };
  // 1. The whole screen; function windows size themselves to what is left of it.
  const QRect screen = QGuiApplication::primaryScreen()
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect(0, 0, 1024, 768);
  // The geometry is set before maximizing, so leaving the maximized state gives back the full
  // available screen.
  setGeometry(screen);
  setWindowState(Qt::WindowMaximized);
  // 2.
  zr::db::TempDirectory = zr::os::TempDirectory();
  zr::records::clearBrowseFolder(); // left by a run that ended without closing
  AboutForm = new TAboutForm(this);
  // 3.
  buildMenu();
  buildToolBar();
  buildClientArea();
  StatusPanel0 = new QLabel(u"卓睿典藏库房管理系统 —— 档案的录入、查询、借阅与备份"_qs, this);
  StatusPanel1 = new QLabel(chineseDate(QDate::currentDate()), this);
  for (QLabel *l : {StatusPanel0, StatusPanel1})
    l->setAlignment(Qt::AlignCenter);
  // The date panel gets what is left. With a 1920-pixel screen the first panel is at least
  // qRound(1920 / 5.0 * 3) - 20 = 1132 pixels wide.
  StatusPanel0->setMinimumWidth(qRound(screen.width() / 5.0 * 3) - 20);
  statusBar()->setObjectName(u"ZRStatusBar"_qs);
  // The stretch factors 3 and 2 split any spare width between the two panels.
  statusBar()->addWidget(StatusPanel0, 3);
  statusBar()->addWidget(StatusPanel1, 2);
  // Read by function windows as the space below the menu bar and above the status bar, using the
  // bars' size hints at this moment.
  zr::db::MainClientHeight =
      screen.height() - menuBar()->sizeHint().height() - statusBar()->sizeHint().height();
  zr::db::MainClientWidth = screen.width();
  // Any exception from opening, cleaning, installing or the start-up queries is shown, and the
  // constructor returns with StartupFailed set. The factories and linked windows below are then
  // never registered.
  try {
    // 5., 6.
    dm.open();
    // 7. Table files that earlier restores left in the program directory.
    cleanProgramDirectory(zr::db::ProgramDirectory, zr::db::DataDirectory);
    // Attachments chosen but never saved, and files of rows deleted by a run that died before
    // it removed them. Left for the next start when the folder cannot be reached now.
    try {
      // Only std::exception is swallowed here. Anything else reaches the outer catch and fails
      // start-up.
      zr::records::Cascade(dm.MainDatabase, zr::db::ItemTitle).sweepFolder();
    } catch (const std::exception &) {
    }
    // 8.
    if (!ZRMain->Install(QDate::currentDate().toString(u"yyyyMM"_qs))) {
      zr::db::StartupFailed = true;
      return;
    }
    connect(ZRMain, &TZRMain::activationRequested, this, &TMainForm::bringForward);
    // a rename in the item layout window shows at once
    connect(&zr::catalogue::itemTitleNotifier(), &zr::catalogue::ItemTitleNotifier::renamed, this,
            &TMainForm::showItemTitle);
    // 9.-11.
    refreshCaption();
    // When the query yields no integer, for example no row for that NAME_ID, ok stays false and
    // the numbering mode becomes 0.
    bool ok = false;
    const int mode =
        zr::db::QueryValue(dbName(), u"SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = '分类编号'"_qs)
            .toInt(&ok);
    zr::db::ArchiveNumberingMode = ok ? mode : 0;
    // This must come after buildMenu and buildToolBar, because showItemTitle writes to N1 and
    // ToolButton5.
    refreshItemTitle();
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
    zr::db::StartupFailed = true;
    return;
  }
  // 12. A picture that has gone is skipped without a word.
  if (const QString picture = ZRMain->ReadBackgroundImage(); !picture.isEmpty())
    applyBackground(picture);
  // 13. A colour that is not an integer is ignored.
  if (const QString colour = zr::ui::ReadIntSetting(u"ZRArchivesColor"_qs); !colour.isEmpty())
    setPanelColor(colour.toUInt());

  // Factories receive the preset, but only the loan query uses it. The rest build a bare window
  // with the main window as owner.
  setFactory(u"ArchiveTypeForm"_qs, [](QWidget *owner, const zr::fw::TWindowPreset &) {
    return new zr::catalogue::TArchiveTypeForm(owner);
  });
  // RegisterLinkedWindow entries are called with a TLinkedWindowArgs by other code, not from this
  // window's menu, so they never pass through openEntry or its admission checks.
  zr::fw::RegisterLinkedWindow(u"PrintCategoryList"_qs, &zr::printing::OpenPrintCategoryList);
  setFactory(u"PasswordChangeForm"_qs,
             [](QWidget *owner, const zr::fw::TWindowPreset &) { return new TPasswordChangeForm(owner); });
  // This lambda captures this so the form's rename signal can update the main caption for as long
  // as the form lives.
  setFactory(u"CompanyForm"_qs, [this](QWidget *owner, const zr::fw::TWindowPreset &) {
    auto *f = new zr::users::TCompanyForm(owner);
    // the caption follows the organisation's name as soon as it is saved
    connect(f, &zr::users::TCompanyForm::organisationRenamed, this,
            [this](const QString &name) { setWindowTitle(name + kCaptionTail); });
    return f;
  });
  setFactory(u"OnlineUsersForm"_qs, [](QWidget *owner, const zr::fw::TWindowPreset &) {
    return new zr::users::TOnlineUsersForm(zr::db::namedDatabase(dbName()), owner);
  });
  setFactory(u"UserForm"_qs,
             [](QWidget *owner, const zr::fw::TWindowPreset &) { return new zr::users::TUserForm(owner); });
  setFactory(u"DeleteDataForm"_qs, [](QWidget *owner, const zr::fw::TWindowPreset &) {
    return new zr::maintenance::TDeleteDataForm(owner);
  });
  setFactory(u"ArchiveForm"_qs, [](QWidget *owner, const zr::fw::TWindowPreset &) {
    return new zr::records::TArchiveForm(owner);
  });
  zr::fw::RegisterLinkedWindow(u"SelectArchivesDetailForm"_qs,
                               &zr::records::TSelectArchivesDetailForm::OpenLinked);
  setFactory(u"IntoArchiveForm"_qs, [](QWidget *owner, const zr::fw::TWindowPreset &) {
    return new zr::excel::TIntoArchiveForm(owner);
  });
  zr::fw::RegisterLinkedWindow(
      u"SelectArchivesDetailExcelIntoForm"_qs, [](const zr::fw::TLinkedWindowArgs &a) {
        // The dialog lives on the stack and runs modally, so it is destroyed when the lambda
        // returns.
        zr::excel::TSelectArchivesDetailExcelIntoForm f(a.owner, a.query, a.volumeKey, a.topCategoryId);
        zr::ui::execModal(f);
      });
  setFactory(u"QueryArchiveDetailForm"_qs, [](QWidget *owner, const zr::fw::TWindowPreset &) {
    return new zr::query::TQueryArchiveDetailForm(owner);
  });
  // A newly made loan query takes its preset here. An open one gets it in openEntry instead.
  setFactory(u"QueryArchiveLendForm"_qs, [](QWidget *owner, const zr::fw::TWindowPreset &preset) {
    auto *f = new zr::query::TQueryArchiveLendForm(owner);
    f->ApplyPreset(preset);
    return f;
  });
  // The captions, query and category are copied into public fields before exec.
  zr::fw::RegisterLinkedWindow(u"SelectArchivesLendForm"_qs, [](const zr::fw::TLinkedWindowArgs &a) {
    zr::query::TSelectArchivesLendForm f(a.owner);
    f.VolumeQuery = a.query;
    f.ArchiveIdCaption = a.idCaption;
    f.ArchiveNameCaption = a.nameCaption;
    f.TopCategoryId = a.topCategoryId;
    // The print fields are optional, and their copy happens only when the pointer is set.
    if (a.linkedPrintFields)
      f.VolumeLinkedPrintFields = *a.linkedPrintFields;
    zr::ui::execModal(f);
  });
  // attached files and pictures of volumes and items, and the display of one volume
  using zr::records::AttachmentKind;
  // These four entries differ only in the AttachmentKind passed on. The generic lambdas accept
  // whatever argument type RegisterLinkedWindow hands them.
  zr::fw::RegisterLinkedWindow(u"SelectArchivesMasterFileForm"_qs, [](const auto &a) {
    zr::records::OpenAttachmentList(AttachmentKind::VolumeFiles, a);
  });
  zr::fw::RegisterLinkedWindow(u"SelectArchiveMasterPictureForm"_qs, [](const auto &a) {
    zr::records::OpenAttachmentList(AttachmentKind::VolumePictures, a);
  });
  zr::fw::RegisterLinkedWindow(u"SelectArchivesDetailFileForm"_qs, [](const auto &a) {
    zr::records::OpenAttachmentList(AttachmentKind::ItemFiles, a);
  });
  zr::fw::RegisterLinkedWindow(u"SelectArchiveDetailPictureForm"_qs, [](const auto &a) {
    zr::records::OpenAttachmentList(AttachmentKind::ItemPictures, a);
  });
  zr::fw::RegisterLinkedWindow(u"ShowArchivesForm"_qs,
                               [](const auto &a) { zr::records::OpenShowArchives(a); });
}

// The constructor also clears this folder, which covers a run that never reached this destructor.
TMainForm::~TMainForm() {
  zr::records::clearBrowseFolder(); // the copies made for looking at attachments
}

// The global is kept as well as the caption, because FormShow rebuilds the caption from it.
void TMainForm::refreshCaption() {
  zr::db::OrganisationName =
      zr::db::QueryValue(dbName(), QStringLiteral("SELECT COMPANY_NAME FROM  SYS_COMPANY_TABLE "));
  setWindowTitle(zr::db::OrganisationName + kCaptionTail);
}

// The title is read fresh from the database. showItemTitle then derives every text that depends on
// it.
void TMainForm::refreshItemTitle() {
  zr::db::ItemTitle = zr::catalogue::ReadItemTitle(zr::db::namedDatabase(dbName()));
  showItemTitle();
}

// This is also connected to the rename notifier. Setting N1's text emits QAction::changed, which
// updates the label under N1's icon, so menu, icon label and tool button change together.
void TMainForm::showItemTitle() {
  zr::db::ItemQueryProgramName = zr::catalogue::ItemQueryProgramName(zr::db::ItemTitle);
  N1->setText(zr::db::ItemQueryProgramName);
  ToolButton5->setToolTip(zr::db::ItemQueryProgramName);
  ToolButton5->setText(zr::db::ItemTitle);
}

// QHash::insert replaces an earlier factory of the same name, which lets callers swap one in after
// construction.
void TMainForm::setFactory(const QString &formName, WindowFactory factory) {
  m_factories.insert(formName, std::move(factory));
}

// N3 stays an invisible menu with no title. It is handed to ZRMain as the menu of open windows.
void TMainForm::buildMenu() {
  MenuArchive = menuBar()->addMenu(u"档案管理"_qs);
  MenuArchive->setObjectName(u"MenuArchive"_qs);
  SYSMENU = menuBar()->addMenu(u"系统管理"_qs);
  SYSMENU->setObjectName(u"SYSMENU"_qs);
  N9 = menuBar()->addMenu(u"帮助[F1]"_qs);
  N9->setObjectName(u"N9"_qs);
  N3 = menuBar()->addMenu(QString());
  N3->setObjectName(u"N3"_qs);
  N3->menuAction()->setVisible(false);
  ZRMain->OpenWindowsMenu = N3;

  // A separator goes before every entry except a menu's first, so each entry is set apart from the
  // next.
  auto add = [this](QMenu *menu, const char16_t *name, const QString &caption) {
    if (!menu->actions().isEmpty())
      menu->addSeparator();
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromUtf16(name));
    return a;
  };
  MenuArchiveType = add(MenuArchive, u"MenuArchiveType", u"档案类别资料录入编辑"_qs);
  N13 = add(MenuArchive, u"N13", u"档案资料录入编辑管理"_qs);
  // N1 starts with whatever ItemQueryProgramName holds now. showItemTitle replaces it once the
  // title is read.
  N1 = add(MenuArchive, u"N1", zr::db::ItemQueryProgramName);
  N24 = add(MenuArchive, u"N24", u"档案借阅记录查询管理"_qs);
  EXCEL1 = add(MenuArchive, u"EXCEL1", u"EXCEL资料导入管理"_qs);
  N16 = add(MenuArchive, u"N16", u"单位名称录入编辑"_qs);
  USERMENU = add(SYSMENU, u"USERMENU", u"用户管理"_qs);
  CHANGEPASSWORDMENU = add(SYSMENU, u"CHANGEPASSWORDMENU", u"用户口令修改"_qs);
  N5 = add(SYSMENU, u"N5", u"数据备份管理"_qs);
  N22 = add(SYSMENU, u"N22", u"数据恢复管理"_qs);
  N7 = add(SYSMENU, u"N7", u"过时数据删除"_qs);
  N26 = add(SYSMENU, u"N26", u"数据修复管理"_qs);
  ONLINEMENU = add(SYSMENU, u"ONLINEMENU", u"在线用户"_qs);
  // The workstation settings stay reachable from code but are never shown in the menu.
  const int before = int(SYSMENU->actions().size());
  N10 = add(SYSMENU, u"N10", u"设置输入法"_qs);
  N6 = add(SYSMENU, u"N6", u"改变主窗口图像"_qs);
  N11 = add(SYSMENU, u"N11", u"改变主窗口颜色"_qs);
  for (qsizetype i = before; i < SYSMENU->actions().size(); ++i)
    SYSMENU->actions()[i]->setVisible(false);
  N28 = add(SYSMENU, u"N28", u"编号方式设置修改"_qs);
  N29 = add(SYSMENU, u"N29", u"电子文档目录设置"_qs);
  EXITMENU = add(SYSMENU, u"EXITMENU", u"退出[T]"_qs);
  EXITMENU->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  F11 = N9->addAction(u"帮助"_qs);
  F11->setObjectName(u"F11"_qs);
  F11->setShortcut(QKeySequence(Qt::Key_F1));
  F11->setShortcutContext(Qt::ApplicationShortcut); // from function windows as well
  N2 = N9->addAction(u"关于"_qs);
  N2->setObjectName(u"N2"_qs);

  using zr::db::CurrentUserId;
  entry(MenuArchiveType, u"ArchiveTypeForm"_qs,
        [this] { return browseAdmission(u"档案管理"_qs, u"档案类别资料录入编辑"_qs); });
  entry(N13, u"ArchiveForm"_qs,
        [this] { return browseAdmission(u"档案管理"_qs, u"档案资料录入编辑管理"_qs); });
  // The rights check is keyed by the item title plus a suffix, so the program name is rebuilt from
  // the current title before it is checked.
  entry(N1, u"QueryArchiveDetailForm"_qs, [this] {
    zr::db::ItemQueryProgramName = zr::db::ItemTitle + u"查询管理";
    return browseAdmission(u"档案管理"_qs, zr::db::ItemQueryProgramName);
  });
  entry(N24, u"QueryArchiveLendForm"_qs,
        [this] { return browseAdmission(u"档案管理"_qs, u"档案借阅记录查询管理"_qs); });
  entry(EXCEL1, u"IntoArchiveForm"_qs,
        [this] { return browseAdmission(u"档案管理"_qs, u"EXCEL资料导入管理"_qs); });
  entry(N16, u"CompanyForm"_qs, [this] { return browseAdmission(u"档案管理"_qs, u"单位名称录入编辑"_qs); });
  entry(USERMENU, u"UserForm"_qs, [this] { return systemAdmission(u"人员管理"_qs); });
  // The password change and online user list need no right. The lambdas capture nothing and always
  // admit.
  entry(CHANGEPASSWORDMENU, u"PasswordChangeForm"_qs, [] { return true; });
  // who else is on, before asking them off for a restore or a repair: anyone may look
  entry(ONLINEMENU, u"OnlineUsersForm"_qs, [] { return true; });
  // These functions are connected directly, not through entry(). They do not pass through
  // openEntry and are not listed as open windows. Each one does its own checks.
  connect(N5, &QAction::triggered, this, &TMainForm::N5Click);
  connect(N22, &QAction::triggered, this, &TMainForm::N22Click);
  connect(N7, &QAction::triggered, this, &TMainForm::N7Click);
  connect(N26, &QAction::triggered, this, &TMainForm::N26Click);
  connect(N28, &QAction::triggered, this, &TMainForm::N28Click);
  connect(N29, &QAction::triggered, this, &TMainForm::N29Click);
  connect(N10, &QAction::triggered, this, &TMainForm::N10Click);
  connect(N6, &QAction::triggered, this, &TMainForm::N6Click);
  connect(N11, &QAction::triggered, this, &TMainForm::N11Click);
  // Exiting goes through close(), so closeEvent can still refuse while function windows are open.
  connect(EXITMENU, &QAction::triggered, this, &QWidget::close);
  connect(F11, &QAction::triggered, this, &TMainForm::F11Click);
  connect(N2, &QAction::triggered, this, &TMainForm::N2Click);
}

void TMainForm::buildToolBar() {
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(u"ToolBar1"_qs);
  ToolBar1->setMovable(false);
  ToolBar1->setIconSize(QSize(28, 28));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  addToolBar(Qt::TopToolBarArea, ToolBar1);
  // Each button triggers a menu action rather than opening anything itself, so a click takes the
  // same route as the menu, admission included.
  auto button = [this](const char16_t *name, QStyle::StandardPixmap icon, const QString &text,
                       const QString &hint, QAction *runs) {
    auto *b = new QToolButton(ToolBar1);
    b->setObjectName(QString::fromUtf16(name));
    b->setIcon(QIcon(standardPixmap(icon, 28)));
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumSize(62, 37);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QToolButton::clicked, runs, &QAction::trigger);
    ToolBar1->addWidget(b);
    return b;
  };
  ToolButton2 = button(u"ToolButton2", QStyle::SP_DirOpenIcon, u"档案管理"_qs, u"档案管理"_qs, N13);
  // The text and hint are replaced by showItemTitle once the item title is read.
  ToolButton5 = button(u"ToolButton5", QStyle::SP_FileDialogContentsView, zr::db::ItemTitle,
                       zr::db::ItemQueryProgramName, N1);
  ToolButton1 = button(u"ToolButton1", QStyle::SP_FileDialogDetailedView, u"借阅记录"_qs,
                       u"档案借阅记录查询管理"_qs, N24);
  ToolButton3 = button(u"ToolButton3", QStyle::SP_DriveHDIcon, u"数据备份"_qs, u"数据备份"_qs, N5);
  ToolButton4 =
      button(u"ToolButton4", QStyle::SP_DialogCloseButton, u"退出系统"_qs, u"退出系统"_qs, EXITMENU);
}

void TMainForm::buildClientArea() {
  Panel1 = new QFrame(this);
  Panel1->setObjectName(u"Panel1"_qs);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setAutoFillBackground(true);
  setCentralWidget(Panel1);
  // This is the default colour. A colour saved in the settings replaces it in the constructor.
  setPanelColor(12615680);
  // The background picture fills the panel behind PanelShow. It stays hidden until applyBackground
  // loads a picture.
  Image1 = new QLabel(Panel1);
  Image1->setObjectName(u"Image1"_qs);
  Image1->setScaledContents(true);
  Image1->hide();
  PanelShow = new QFrame(Panel1);
  PanelShow->setObjectName(u"PanelShow"_qs);
  PanelShow->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  PanelShow->setAutoFillBackground(true);
  // The object-name selectors keep the white background on these two frames and off other widgets
  // inside them.
  PanelShow->setStyleSheet(u"QFrame#PanelShow, QFrame#PanelArchives { background: white; }"_qs);
  PanelArchives = new QFrame(PanelShow);
  PanelArchives->setObjectName(u"PanelArchives"_qs);
  PanelArchives->setAutoFillBackground(true);
  // The icon panel keeps this fixed size, and layoutIcons only moves it.
  PanelArchives->resize(800, 580);
  auto *grid = new QGridLayout(PanelArchives);
  const struct {
    const char16_t *name;
    QStyle::StandardPixmap icon;
    QAction *runs;
  } icons[] = {{u"Image17", QStyle::SP_DirIcon, MenuArchiveType},
               {u"Image13", QStyle::SP_DirOpenIcon, N13},
               {u"Image22", QStyle::SP_FileDialogContentsView, N1},
               {u"Image20", QStyle::SP_FileDialogDetailedView, N24},
               {u"Image8", QStyle::SP_ArrowDown, EXCEL1}};
  int col = 0;
  for (const auto &i : icons) {
    auto *picture = new QLabel(PanelArchives);
    picture->setObjectName(QString::fromUtf16(i.name));
    picture->setPixmap(standardPixmap(i.icon, 64));
    picture->setAlignment(Qt::AlignCenter);
    picture->setCursor(Qt::PointingHandCursor);
    picture->setToolTip(u"用鼠标左键双击图标"_qs);
    // Double-clicks on each picture reach eventFilter, which finds the picture's action through
    // Icons.
    picture->installEventFilter(this);
    // Labels copy the action text once. Only N1's label, connected below, follows later renames.
    auto *label = new QLabel(i.runs->text(), PanelArchives);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    if (i.runs == N1)
      connect(N1, &QAction::changed, label, [label, this] { label->setText(N1->text()); });
    grid->addWidget(picture, 0, col);
    grid->addWidget(label, 1, col);
    Icons.append({picture, i.runs});
    ++col;
  }
}

// For a content area of 1000×700, PanelShow is placed at (0, 20) with size 980×660, and the
// 800×580 icon panel moves to (90, 40). qMax keeps sizes and offsets from going negative when the
// window is smaller.
void TMainForm::layoutIcons() {
  const QRect r = Panel1->contentsRect();
  Image1->setGeometry(r);
  PanelShow->setGeometry(r.left(), r.top() + 20, qMax(0, r.width() - 20), qMax(0, r.height() - 40));
  const QSize s = PanelArchives->size();
  PanelArchives->move(qMax(0, qRound((PanelShow->width() - s.width()) / 2.0)),
                      qMax(0, qRound((PanelShow->height() - s.height()) / 2.0)));
}

void TMainForm::resizeEvent(QResizeEvent *e) {
  QMainWindow::resizeEvent(e);
  layoutIcons();
}

// A double-click on an icon is consumed here by returning true. Every other event, and
// double-clicks elsewhere, go on to the base class.
bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (const auto &[picture, action] : Icons)
      if (picture == watched) {
        if (action->isEnabled())
          action->trigger();
        else
          zr::ui::ShowWarning(u"请先关闭打开的其它窗口"_qs);
        return true;
      }
  }
  return QMainWindow::eventFilter(watched, event);
}

// The parameter has red in the low byte, as N11Click builds it. colorName turns it into a name
// QColor can parse.
void TMainForm::setPanelColor(unsigned bgr) {
  QPalette p = Panel1->palette();
  p.setColor(QPalette::Window, QColor(zr::db::colorName(bgr)));
  Panel1->setPalette(p);
}

// A file that does not load as a picture leaves the current background unchanged.
void TMainForm::applyBackground(const QString &path) {
  QPixmap pm(path);
  if (pm.isNull())
    return;
  Image1->setPixmap(pm);
  Image1->show();
  // Lowering keeps the picture behind PanelShow, which was created later.
  Image1->lower();
  update();
}

// When the main window is hidden, the active modal widget is raised instead. With neither there is
// nothing to raise.
void TMainForm::bringForward() {
  QWidget *w = isVisible() ? this : QApplication::activeModalWidget();
  if (!w)
    return;
  if (w->isMinimized())
    w->showNormal();
  w->raise();
  w->activateWindow();
}

// Any other window is placed only when not yet visible, so a window that is already shown keeps
// its place.
void TMainForm::ShowChild(QWidget *w) {
  // A framework window places itself (mode 1: not kept on top); any other is placed the same way.
  if (auto *child = zr::fw::TZRChild::of(w))
    child->ShowChild(1);
  else if (!w->isVisible())
    zr::fw::placeOverMain(w, this);
  w->show();
  w->raise();
  w->activateWindow();
}

// This counts the windows ZRMain has listed, which openEntry registers.
bool TMainForm::windowsOpen() const {
  return !ZRMain->entries().isEmpty();
}

void TMainForm::notYet(const QString &caption) {
  zr::ui::ShowWarning(u"“"_qs % caption % u"”的窗口还没有完成,暂时不能使用");
}

// A refusal is always shown before false is returned, so callers only need to stop.
bool TMainForm::browseAdmission(const QString &group, const QString &program) {
  if (ZRMain->HasBrowseRight(group, program, zr::db::CurrentUserId))
    return true;
  zr::ui::ShowWarning(rightsRefusal(program));
  return false;
}

bool TMainForm::systemAdmission(const QString &program) {
  if (zr::db::CurrentUserIsSystem)
    return true;
  zr::ui::ShowWarning(rightsRefusal(program));
  return false;
}

// formName is captured by value, so each action opens its own form whatever later happens to the
// caller's string.
void TMainForm::entry(QAction *item, const QString &formName, std::function<bool()> admit) {
  m_entries.insert(formName, {item, std::move(admit)});
  connect(item, &QAction::triggered, this, [this, formName] { OpenForm(formName); });
}

// An unknown name gets a default Entry with a null item, and the call returns nullptr without any
// message.
QWidget *TMainForm::OpenForm(const QString &formName, const zr::fw::TWindowPreset &preset) {
  const auto e = m_entries.value(formName);
  return e.item ? openEntry(e.item, formName, e.admit, preset) : nullptr;
}

// The checks run in this order: pending restart, busy maintenance, already open, admission,
// factory. An open window is brought forward without asking admit() again.
QWidget *TMainForm::openEntry(QAction *item, const QString &formName, const std::function<bool()> &admit,
                              const zr::fw::TWindowPreset &preset) {
  if (refusedUntilRestart())
    return nullptr;
  if (ZRMain->Busy) {
    zr::ui::ShowWarning(u"当数据备份与恢复窗口打开时,不能打开其它的窗口"_qs);
    return nullptr;
  }
  // When ActivateIfOpen reports 1, the preset is applied only if the newest listed window is the
  // one of this form name.
  if (ZRMain->ActivateIfOpen(formName) == 1) {
    QWidget *w = ZRMain->newestWindow();
    if (w && w->objectName() == formName) {
      ShowChild(w);
      // An open window takes the new preset (the overdue reminder over an open loan query).
      if (auto *t = dynamic_cast<zr::fw::TPresetTarget *>(w); t && !preset.isEmpty())
        t->ApplyPreset(preset);
    }
    return w;
  }
  if (!admit())
    return nullptr;
  const WindowFactory factory = m_factories.value(formName);
  if (!factory) {
    notYet(item->text());
    return nullptr;
  }
  // The object name is set after construction so that ActivateIfOpen and helpTopicOf find the
  // window by its form name.
  QWidget *w = factory(this, preset);
  w->setObjectName(formName);
  // Dialog-type windows keep their own flags. Every other window gets flags tying it to the main
  // window.
  if (w->windowType() != Qt::Dialog)
    w->setWindowFlags(zr::fw::ownedWindowFlags(this));
  w->setAttribute(Qt::WA_DeleteOnClose, true);
  // The callback re-triggers the menu action, so reopening from the list of open windows repeats
  // the whole admission path.
  ZRMain->RegisterWindow(
      formName, w, [item] { item->trigger(); }, item->text());
  ShowChild(w);
  return w;
}

// Exit is refused while ZRMain lists any window.
void TMainForm::closeEvent(QCloseEvent *e) {
  if (QWidget *w = ZRMain->newestWindow()) {
    Q_UNUSED(w)
    zr::ui::ShowWarning(u"请先关闭打开的全部子程序后,才能退出系统"_qs);
    e->ignore();
    return;
  }
  QMainWindow::closeEvent(e);
}

// showEvent runs on every show, but FormShow must run only once.
void TMainForm::showEvent(QShowEvent *e) {
  QMainWindow::showEvent(e);
  if (m_shownOnce)
    return;
  m_shownOnce = true;
  FormShow();
}

// Both start-up offers are wrapped separately, so a failure in the backup offer still lets the
// overdue reminder run.
void TMainForm::FormShow() {
  setWindowTitle(zr::db::OrganisationName + kCaptionTail);
  layoutIcons();
  // the offer follows the right that admits "数据备份管理" from the menu
  try {
    // The backup offer runs under runMaintenance, so ZRMain->Busy is set while it runs.
    if (ZRMain->HasBrowseRight(u"系统管理"_qs, u"数据备份管理"_qs, zr::db::CurrentUserId))
      runMaintenance([this](zr::sql::Database &db) { zr::maintenance::StartupBackupOffer(this, db); });
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
  }
  // The overdue reminder: the loans past their limit, offered in the loan query.
  try {
    auto &db = zr::db::namedDatabase(dbName());
    // Each return inside this try ends FormShow silently: while busy, when the reminder setting is
    // off, or without the loan-query right.
    if (ZRMain->Busy || !zr::db::ReadYesNoSetting(db, u"过期未还提醒"_qs))
      return;
    if (!ZRMain->HasBrowseRight(u"档案管理"_qs, u"档案借阅记录查询管理"_qs, zr::db::CurrentUserId))
      return;
    zr::db::WorkingDate = zr::db::today();
    // counted as the loan query lists them: loans of existing volumes, in every category
    const int overdue = zr::query::OverdueCount(db, zr::db::WorkingDate);
    if (overdue <= 0)
      return;
    // Busy is tested again after the question is answered. The admission lambda always agrees
    // because the right was checked above, and the preset carries the overdue condition.
    if (zr::ui::Confirm(zr::query::OverdueQuestion(zr::db::WorkingDate, overdue)) && !ZRMain->Busy)
      openEntry(N24, u"QueryArchiveLendForm"_qs, [] { return true; },
                {zr::query::OverdueCondition(zr::db::WorkingDate), {}});
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
  }
}

// When the help window itself is active it is skipped, so F1 there shows the main window's topic.
// With no active window of this program the main window's name is used as well.
void TMainForm::F11Click() {
  QWidget *active = QApplication::activeWindow();
  if (active == HelpForm && HelpForm)
    active = nullptr;
  zr::db::HelpContext = helpTopicOf(active ? active->objectName() : objectName());
  if (!HelpForm)
    HelpForm = new THelpForm(this);
  HelpForm->showTopic(zr::db::HelpContext);
}

void TMainForm::N2Click() {
  zr::ui::execModal(*AboutForm);
}

// Backup is refused while a restart is pending, without the right, or while any function window is
// open.
void TMainForm::N5Click() {
  if (refusedUntilRestart())
    return;
  if (!browseAdmission(u"系统管理"_qs, u"数据备份管理"_qs))
    return;
  if (windowsOpen()) {
    zr::ui::ShowWarning(kCloseOthers);
    return;
  }
  runMaintenance([this](zr::sql::Database &db) { zr::maintenance::BackupCommand(this, db, false); });
}

// Backup, restore and repair hold the database for themselves: no other window opens meanwhile.
void TMainForm::runMaintenance(const std::function<void(zr::sql::Database &)> &work) {
  try {
    ZRMain->Busy = true;
    work(zr::db::namedDatabase(dbName()));
  } catch (...) {
    ZRMain->Busy = false;
    zr::db::HandleException(this, std::current_exception());
    return;
  }
  ZRMain->Busy = false;
}

// Restore needs the system user rather than a menu right.
void TMainForm::N22Click() {
  if (refusedUntilRestart())
    return;
  if (!zr::db::CurrentUserIsSystem) {
    zr::ui::ShowWarning(u"只有系统管理员才能有恢复数据库的权限"_qs);
    return;
  }
  if (windowsOpen()) {
    zr::ui::ShowWarning(kCloseOthers);
    return;
  }
  // restored stays false when RestoreCommand throws, so a failed restore never offers a restart.
  bool restored = false;
  runMaintenance(
      [this, &restored](zr::sql::Database &db) { restored = zr::maintenance::RestoreCommand(this, db); });
  if (restored)
    OfferRestart();
}

// Every function except help and About starts with this check once m_restartPending is set.
bool TMainForm::refusedUntilRestart() {
  if (!m_restartPending)
    return false;
  zr::ui::ShowWarning(kRestartNeeded);
  return true;
}

void TMainForm::OfferRestart() {
  // Closing a window removes it from ZRMain's list, so a copy is walked over. Null window pointers
  // are skipped.
  const QList<OpenWindowEntry> open = ZRMain->entries(); // closing changes the list
  for (const OpenWindowEntry &e : open)
    if (e.window)
      e.window->close();
  // On yes, the instance is released first so the new process can start as the only one, and then
  // Restarter runs.
  if (zr::ui::Confirm(u"数据库已经恢复或修复,需要重新启动程序。\r\n是否现在重新启动程序"_qs)) {
    // the new run must find the instance free
    ZRMain->ReleaseInstance();
    if (Restarter)
      Restarter();
    return;
  }
  // On no, the windows stay closed and every later function is refused by refusedUntilRestart.
  m_restartPending = true;
}

// The deletion window is not listed with ZRMain. Busy keeps other windows from opening while it
// runs modally.
void TMainForm::N7Click() {
  if (refusedUntilRestart())
    return;
  if (!ZRMain->Busy && windowsOpen()) {
    zr::ui::ShowWarning(kCloseOthers);
    return;
  }
  // The check for open windows comes before the rights check here, so a user without the right
  // still hears to close other windows first.
  if (!browseAdmission(u"系统管理"_qs, u"过时数据删除"_qs))
    return;
  const WindowFactory factory = m_factories.value(u"DeleteDataForm"_qs);
  if (!factory) {
    notYet(N7->text());
    return;
  }
  ZRMain->Busy = true;
  // unique_ptr deletes the window after the modal run. A factory result that is not a QDialog is
  // deleted without being shown.
  std::unique_ptr<QWidget> w(factory(this, {}));
  if (auto *dialog = qobject_cast<QDialog *>(w.get()))
    zr::ui::execModal(*dialog);
  ZRMain->Busy = false;
}

void TMainForm::N26Click() {
  if (refusedUntilRestart())
    return;
  if (windowsOpen() && !ZRMain->Busy) {
    zr::ui::ShowWarning(kCloseOthers);
    return;
  }
  if (!zr::db::CurrentUserIsSystem) {
    zr::ui::ShowWarning(rightsRefusal(u"数据修复"_qs));
    return;
  }
  bool replaced = false;
  // The repair dialog runs inside runMaintenance, and Replaced is read before it is destroyed when
  // the lambda returns.
  runMaintenance([this, &replaced](zr::sql::Database &db) {
    zr::maintenance::TDataRebuildForm f(db, this);
    zr::ui::execModal(f);
    replaced = f.Replaced;
  });
  if (replaced)
    OfferRestart();
}

// The checks run in this order: pending restart, system user, open windows. Only the first failing
// one is shown.
bool TMainForm::systemSettingAdmitted(const QString &refusal) {
  if (refusedUntilRestart())
    return false;
  if (!zr::db::CurrentUserIsSystem) {
    zr::ui::ShowWarning(refusal);
    return false;
  }
  if (windowsOpen()) {
    zr::ui::ShowWarning(kCloseOthers);
    return false;
  }
  return true;
}

void TMainForm::N28Click() {
  if (!systemSettingAdmitted(u"只有系统管理员才能有设置修改编号方式的权限"_qs))
    return;
  zr::catalogue::TSetAutoIDForm f(this);
  zr::ui::execModal(f);
}

void TMainForm::N29Click() {
  if (!systemSettingAdmitted(u"只有系统管理员才能设置电子文档目录"_qs))
    return;
  auto &db = zr::db::namedDatabase(dbName());
  // An empty string means the folder can be used. Any other string is the reason it cannot, shown
  // as given.
  if (const QString why = zr::records::sharedFolderUnavailable(db); !why.isEmpty()) {
    zr::ui::ShowWarning(why);
    return;
  }
  zr::records::TAttachmentFolderForm f(db, this);
  zr::ui::execModal(f);
}

// The choice is stored both in the run-wide global and in the settings, and only when the dialog
// is accepted.
void TMainForm::N10Click() {
  if (refusedUntilRestart())
    return;
  TSelectImesForm f(this);
  if (zr::ui::execModal(f) != QDialog::Accepted)
    return;
  zr::db::CurrentImeName = f.choice();
  zr::ui::WriteSetting(u"ZRArchivesImes"_qs, f.choice());
}

void TMainForm::N6Click() {
  if (refusedUntilRestart())
    return;
  const int choice =
      zr::ctl::OperationChooser(this, u"操作选择窗口"_qs, u"设置新的窗口背景图像"_qs, u"清除窗口背景图像"_qs);
  // Choice 2 clears the stored picture and hides the label, 1 asks for a new file, and any other
  // result changes nothing.
  if (choice == 2) {
    ZRMain->ClearBackgroundImage();
    Image1->clear();
    Image1->hide();
  } else if (choice == 1) {
    const QString path =
        ZRMain->ChooseBackgroundImage(u"BMP,JPG,JPEG|*.Bmp;*.bmp;*.jpg;*.JPG;*.Jpeg;*.jpeg"_qs);
    // An empty path, or a file that does not load, leaves the background as it was.
    if (!path.isEmpty())
      applyBackground(path);
  }
}

void TMainForm::N11Click() {
  if (refusedUntilRestart())
    return;
  // The dialog starts from the panel's current colour.
  QColorDialog d(Panel1->palette().color(QPalette::Window), this);
  d.setOption(QColorDialog::DontUseNativeDialog);
  if (zr::ui::execModal(d) != QDialog::Accepted)
    return;
  zr::ui::ShowWarning(
      u"如果有主窗口图像，只有在\"改变主窗口图像\"菜单里清除窗口背景图像，才能看到主窗口颜色"_qs);
  const QColor c = d.currentColor();
  // The colour is packed with red in the low byte. Red 0x12, green 0x34 and blue 0x56 give
  // 0x563412, the form the constructor reads back from "ZRArchivesColor".
  const unsigned bgr = unsigned(c.red()) | unsigned(c.green()) << 8 | unsigned(c.blue()) << 16;
  setPanelColor(bgr);
  zr::ui::WriteSetting(u"ZRArchivesColor"_qs, QString::number(bgr));
}

} // namespace zr::app

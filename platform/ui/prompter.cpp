/*
 * Holds the process-wide prompter and its two implementations. prompter() creates a QtPrompter on
 * first use; setPrompter swaps in another and hands back the old one, which ScriptedPrompterGuard
 * keeps and later restores. QtPrompter builds QMessageBox, QFileDialog and QInputDialog windows
 * with Chinese buttons, owned by the given widget or the active window, and stores each
 * file-dialog purpose's last folder in the settings store. ScriptedPrompter never shows a window:
 * it records each request and answers from its queues.
 */
#include "platform/ui/prompter.h"

#include "platform/os/settingsstore.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace zr::ui {
namespace {

// Constant-initialised: no guard, usable from any static destructor order.
constinit std::unique_ptr<Prompter> g_current;
std::unique_ptr<Prompter> &current() {
  return g_current;
}

// Falls back to the active window, then to the active modal widget; when neither exists the result
// is nullptr and the dialog has no owner.
QWidget *ownerFor(QWidget *given) {
  if (given)
    return given;
  if (QWidget *w = QApplication::activeWindow())
    return w;
  return QApplication::activeModalWidget();
}

} // namespace

Prompter &prompter() {
  auto &p = current();
  // Because the prompter is created on demand, setPrompter(nullptr) is enough to get a fresh Qt
  // prompter on the next use.
  if (!p)
    p = std::make_unique<QtPrompter>();
  return *p;
}

std::unique_ptr<Prompter> setPrompter(std::unique_ptr<Prompter> p) {
  // The old prompter is moved out before the new one is stored, so the caller decides how long it
  // lives.
  auto old = std::move(current());
  current() = std::move(p);
  return old;
}

void QtPrompter::prepareMessageBox(QMessageBox &box, const MessageRequest &r) {
  box.setWindowTitle(r.caption);
  box.setText(r.text);
  switch (r.icon) {
  case Icon::Information: box.setIcon(QMessageBox::Information); break;
  case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
  case Icon::Error: box.setIcon(QMessageBox::Critical); break;
  case Icon::Question: box.setIcon(QMessageBox::Question); break;
  case Icon::None: break;
  }
  // Chinese captions on the buttons, whatever translations are installed.
  auto add = [&box, &r](QMessageBox::StandardButton b, const QString &text) {
    QPushButton *button = box.addButton(b);
    button->setText(text);
    // With defaultNo set, No becomes both the default and the escape button, so Enter and Esc both
    // answer No.
    if (r.defaultNo && b == QMessageBox::No) {
      box.setDefaultButton(button);
      box.setEscapeButton(button);
    }
  };
  switch (r.buttons) {
  case Buttons::Ok: add(QMessageBox::Ok, QStringLiteral("确定")); break;
  case Buttons::OkCancel:
    add(QMessageBox::Ok, QStringLiteral("确定"));
    add(QMessageBox::Cancel, QStringLiteral("取消"));
    break;
  case Buttons::YesNo:
    add(QMessageBox::Yes, QStringLiteral("是"));
    add(QMessageBox::No, QStringLiteral("否"));
    break;
  case Buttons::YesNoCancel:
    add(QMessageBox::Yes, QStringLiteral("是"));
    add(QMessageBox::No, QStringLiteral("否"));
    add(QMessageBox::Cancel, QStringLiteral("取消"));
    break;
  }
  if (r.topMost)
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // A short text makes a narrow box, and the window manager then cuts its caption ("提…息"):
  // the box is kept as wide as the caption plus the title bar's own buttons.
  QFont titleFont = QApplication::font();
  titleFont.setBold(true);
  const int title = QFontMetrics(titleFont).horizontalAdvance(r.caption);
  // A caption 60 px wide asks for 60*3/2+160 = 250 px; the spacer, placed in a new row across
  // every column, sets the box's minimum width.
  const int wanted = title * 3 / 2 + 160;
  if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                  1, grid->columnCount());
}

Answer QtPrompter::message(const MessageRequest &r) {
  QMessageBox box(ownerFor(r.owner));
  prepareMessageBox(box, r);
  box.activateWindow();
  switch (box.exec()) {
  case QMessageBox::Yes: return Answer::Yes;
  case QMessageBox::No: return Answer::No;
  case QMessageBox::Cancel: return Answer::Cancel;
  // Ok, and any other result, such as a closed window, answers Ok; in a YesNo box it answers No
  // instead.
  default: return r.buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
  }
}

QString QtPrompter::qtFilter(const QString &filter) {
  // A '(' marks a filter that is already in Qt's form.
  if (filter.isEmpty() || filter.contains(u'('))
    return filter;
  const QStringList parts = filter.split(u'|');
  QStringList out;
  // Parts are taken in pairs, and a final label without a pattern is dropped; "txt|*.txt;*.log"
  // becomes "txt (*.txt *.log)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    out << parts[i] % u" (" % QString(parts[i + 1]).replace(u';', u' ') % u')';
  return out.join(u";;");
}

namespace {

// The settings value that keeps a purpose's last folder.
QString folderSetting(const FileRequest &r) {
  const QString kind = r.kind == FileDialogKind::Open   ? u"Open"_qs
                       : r.kind == FileDialogKind::Save ? u"Save"_qs
                                                        : u"Folder"_qs;
  // With no purpose, dialogs of the same kind and filter share one remembered folder; the hash
  // keeps the setting name short and made only of hex digits.
  const QString purpose = r.purpose.isEmpty() ? kind + u'|' + r.filter : r.purpose;
  return u"ZRLastFolder_"_qs + kind + u'_' +
         QString::fromLatin1(
             QCryptographicHash::hash(purpose.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

QString documentsFolder() {
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Falls back to the home folder when the documents location is unknown or is not a directory.
  return !docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

} // namespace

QString QtPrompter::startFolder(const FileRequest &r) {
  // a folder or a full path the caller chose stands
  if (!r.directory.isEmpty() && QDir::isAbsolutePath(r.directory))
    return r.directory;
  QString folder;
  // A remembered folder that no longer exists is ignored.
  if (const auto kept = zr::os::SettingsStore().read(folderSetting(r)); kept && QFileInfo(*kept).isDir())
    folder = *kept;
  else
    folder = documentsFolder();
  // a proposed file name goes into that folder
  return r.directory.isEmpty() ? folder : QDir(folder).filePath(r.directory);
}

void QtPrompter::rememberFolder(const FileRequest &r, const QString &chosen) {
  if (chosen.isEmpty())
    return;
  const QFileInfo fi(chosen);
  // For a folder chooser the chosen folder itself is remembered; for a file, the folder that holds
  // it.
  const QString folder = r.kind == FileDialogKind::Directory ? fi.absoluteFilePath() : fi.absolutePath();
  zr::os::SettingsStore().write(folderSetting(r), folder);
}

void QtPrompter::prepareFileDialog(QFileDialog &d, const FileRequest &r) {
  // Without a native dialog, the dialog's own child widgets exist, so the findChild lookups below
  // can reach them.
  d.setOption(QFileDialog::DontUseNativeDialog, true);
  d.setWindowTitle(r.caption);
  const QString start = startFolder(r);
  switch (r.kind) {
  case FileDialogKind::Open: d.setFileMode(QFileDialog::ExistingFile); break;
  case FileDialogKind::Save:
    d.setFileMode(QFileDialog::AnyFile);
    d.setAcceptMode(QFileDialog::AcceptSave);
    break;
  case FileDialogKind::Directory:
    d.setFileMode(QFileDialog::Directory);
    d.setOption(QFileDialog::ShowDirsOnly, true);
    break;
  }
  if (!r.filter.isEmpty())
    d.setNameFilter(qtFilter(r.filter));
  // A start that is not an existing folder is split into its folder and a proposed file name.
  if (r.kind == FileDialogKind::Directory || QFileInfo(start).isDir()) {
    d.setDirectory(start);
  } else {
    d.setDirectory(QFileInfo(start).absolutePath());
    d.selectFile(QFileInfo(start).fileName());
  }
  // wide enough for long Chinese names and the date column
  QSize size(900, 560);
  if (const QScreen *s = d.screen())
    size = size.boundedTo(s->availableGeometry().size() * 9 / 10);
  d.resize(size);
  if (r.kind == FileDialogKind::Directory) {
    // the dialog's own button is a small picture; a folder chooser says it in words
    auto *box = d.findChild<QDialogButtonBox *>();
    auto *make = d.findChild<QToolButton *>(u"newFolderButton"_qs);
    // If either widget is not found, the folder chooser keeps only its own button.
    if (box && make) {
      QPushButton *b = box->addButton(QStringLiteral("新建文件夹"), QDialogButtonBox::ActionRole);
      b->setObjectName(u"button_newFolder"_qs);
      QObject::connect(b, &QPushButton::clicked, make, &QToolButton::click);
    }
  }
}

QString QtPrompter::file(const FileRequest &r) {
  QFileDialog d(ownerFor(r.owner));
  prepareFileDialog(d, r);
  // A cancel, or an accepted dialog with no selection, returns empty and remembers no folder.
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
    return {};
  const QString chosen = d.selectedFiles().first();
  rememberFolder(r, chosen);
  return chosen;
}

std::optional<QString> QtPrompter::askText(const TextRequest &r) {
  QInputDialog dlg(ownerFor(r.owner));
  dlg.setWindowTitle(r.caption);
  dlg.setLabelText(r.text);
  dlg.setInputMode(QInputDialog::TextInput);
  dlg.setOkButtonText(QStringLiteral("确定"));
  dlg.setCancelButtonText(QStringLiteral("取消"));
  dlg.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (dlg.exec() != QDialog::Accepted)
    return std::nullopt;
  return dlg.textValue();
}

Answer ScriptedPrompter::message(const MessageRequest &r) {
  m_entries.append({r.caption, r.text, r.icon, r.buttons, r.defaultNo});
  // Queued answers are returned in order, whatever buttons the request has.
  if (!m_answers.isEmpty())
    return m_answers.takeFirst();
  // A plain Ok notice with an empty queue is not counted as unexpected; a question is.
  if (r.buttons != Buttons::Ok)
    ++m_unexpected;
  return r.buttons == Buttons::YesNo || r.buttons == Buttons::YesNoCancel ? Answer::Yes : Answer::Ok;
}

QString ScriptedPrompter::file(const FileRequest &r) {
  m_fileRequests.append(r);
  if (!m_files.isEmpty())
    return m_files.takeFirst();
  ++m_unexpected;
  return {};
}

std::optional<QString> ScriptedPrompter::askText(const TextRequest &r) {
  // Recorded as a question with OkCancel, so texts() also lists the prompts that asked for a typed
  // line.
  m_entries.append({r.caption, r.text, Icon::Question, Buttons::OkCancel, false});
  if (!m_texts.isEmpty())
    return m_texts.takeFirst();
  ++m_unexpected;
  return std::nullopt;
}

QStringList ScriptedPrompter::texts() const {
  QStringList out;
  for (const Entry &e : m_entries)
    out << e.text;
  return out;
}

void ScriptedPrompter::clear() {
  m_entries.clear();
  m_fileRequests.clear();
  m_answers.clear();
  m_files.clear();
  m_texts.clear();
  m_unexpected = 0;
}

ScriptedPrompterGuard::ScriptedPrompterGuard() {
  auto s = std::make_unique<ScriptedPrompter>();
  // The raw pointer is taken before ownership moves, and stays valid while this guard's prompter
  // is installed.
  m_scripted = s.get();
  m_previous = setPrompter(std::move(s));
}

ScriptedPrompterGuard::~ScriptedPrompterGuard() {
  // Nested guards must end in reverse order; otherwise an outer guard's restore destroys the
  // scripted prompter an inner guard still points to.
  setPrompter(std::move(m_previous));
}

} // namespace zr::ui

#pragma once
// Every message box, question and file dialog goes through one prompter, so tests can install a
// scripted one that records each text and answers from a queue instead of blocking on a window.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace zr::ui {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, YesNo, OkCancel, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

struct MessageRequest {
  QWidget *owner = nullptr; // nullptr: the active window, else the main window
  QString caption;
  QString text;
  Icon icon = Icon::None;
  Buttons buttons = Buttons::Ok;
  bool topMost = true;
  // The button Enter presses: No for a question whose yes cannot be undone.
  bool defaultNo = false;
};

// A line the user types to say yes (a name to confirm a deletion of everything).
struct TextRequest {
  QWidget *owner = nullptr;
  QString caption;
  QString text;
};

enum class FileDialogKind { Open, Save, Directory };

struct FileRequest {
  QWidget *owner = nullptr;
  FileDialogKind kind = FileDialogKind::Open;
  QString caption;
  QString directory; // start folder or proposed file name
  QString filter;    // "txt|*.txt" pairs are accepted as well as Qt's "Text (*.txt)"
  // What the files are for: the folder last chosen for the same purpose is where the next dialog
  // starts (empty: the kind of dialog and its filter name the purpose).
  QString purpose;
};

class Prompter {
public:
  virtual ~Prompter() = default;
  virtual Answer message(const MessageRequest &request) = 0;
  // The chosen path, or empty when cancelled.
  virtual QString file(const FileRequest &request) = 0;
  // The line typed, or nothing when cancelled; a prompter that cannot ask cancels.
  virtual std::optional<QString> askText(const TextRequest &) { return std::nullopt; }
};

// The prompter in use; a Qt one unless a test installed another.
Prompter &prompter();
// Installs a prompter and returns the previous one (nullptr restores the Qt prompter).
std::unique_ptr<Prompter> setPrompter(std::unique_ptr<Prompter> p);

// Real windows, through QMessageBox and QFileDialog.
class QtPrompter final : public Prompter {
public:
  Answer message(const MessageRequest &request) override;
  QString file(const FileRequest &request) override;
  std::optional<QString> askText(const TextRequest &request) override;
  // "txt|*.txt|All|*.*" becomes "txt (*.txt);;All (*.*)"; Qt filters pass unchanged.
  static QString qtFilter(const QString &filter);

  // The box as it is shown: icon, Chinese buttons, and wide enough for its whole caption.
  static void prepareMessageBox(QMessageBox &box, const MessageRequest &request);
  // Qt's own dialog, in Chinese like the rest of the program, wide enough to read the names,
  // starting where the request's purpose last ended (else in the user's documents folder, never
  // the program's working folder); a folder chooser offers "新建文件夹".
  static void prepareFileDialog(QFileDialog &dialog, const FileRequest &request);
  // Where a dialog of this request starts, and what it proposes as the file name.
  static QString startFolder(const FileRequest &request);
  // Remembers the chosen path's folder for the request's purpose.
  static void rememberFolder(const FileRequest &request, const QString &chosen);
};

// For tests: records every request and answers from queues. An empty queue answers the first
// button (Ok or Yes), empty file names and a cancelled text, and counts the request as
// unexpected. A text request is recorded among the entries with the buttons OkCancel.
class ScriptedPrompter final : public Prompter {
public:
  struct Entry {
    QString caption;
    QString text;
    Icon icon;
    Buttons buttons;
    bool defaultNo = false;
  };

  Answer message(const MessageRequest &request) override;
  QString file(const FileRequest &request) override;
  std::optional<QString> askText(const TextRequest &request) override;

  void queueAnswer(Answer a) { m_answers.append(a); }
  void queueFile(const QString &path) { m_files.append(path); }
  void queueText(const QString &text) { m_texts.append(text); }

  const QList<Entry> &entries() const { return m_entries; }
  QStringList texts() const;
  const QList<FileRequest> &fileRequests() const { return m_fileRequests; }
  int unexpected() const { return m_unexpected; }
  void clear();

private:
  QList<Entry> m_entries;
  QList<FileRequest> m_fileRequests;
  QList<Answer> m_answers;
  QStringList m_files;
  QStringList m_texts;
  int m_unexpected = 0;
};

// Installs a scripted prompter for the lifetime of the guard; tests reach it through get().
class ScriptedPrompterGuard {
public:
  ScriptedPrompterGuard();
  ~ScriptedPrompterGuard();
  ScriptedPrompter &get() { return *m_scripted; }
  ScriptedPrompter *operator->() { return m_scripted; }

private:
  ScriptedPrompter *m_scripted;
  std::unique_ptr<Prompter> m_previous;
};

} // namespace zr::ui

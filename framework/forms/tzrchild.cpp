/*
 * Attaches one TZRChild to a window, found again through a window property, and drives the window
 * from two event filters. The child's own filter watches the window's close, show and minimise.
 * One application-wide KeyRouter hands each key press to the child of the focused control's
 * window. Closing is refused while a tracked dataset is editing; otherwise grid layouts are saved,
 * owned datasets are closed and the close signal is sent. The first show gives every descendant
 * the colours, fonts, dialect and database, and rights are read from and written to the rights
 * table of DataBaseName, with failures reported and answered by a refusal value.
 */
#include "framework/forms/tzrchild.h"

#include "controls/find/findforms.h"
#include "controls/tzrndbgrid.h"
#include "controls/zredits.h"
#include "db/queries.h"
#include "db/rights.h"
#include "db/sqltext.h"
#include "framework/forms/tzrsetform.h"
#include "framework/messages.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"
#include "platform/dataset/dataset.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QFontDatabase>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

namespace zr::fw {

namespace {

// Dynamic property on the window that holds its TZRChild: the constructor sets it, of() reads it
// and the destructor clears it.
const char *const kChildProperty = "zrChild";

QString yes() {
  return QStringLiteral("是");
}

// A widget without a "Tag" property reads as 0, so untagged controls take the tag-0 paths of
// ApplyLook and editableDataSets.
int tagOf(const QObject *o) {
  return o->property("Tag").toInt();
}

void setBase(QWidget *w, int bgr) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, fromTColor(bgr));
  w->setPalette(p);
}

// Returns the focus colour helper of the framework's edit kinds, or null for any other widget,
// which ApplyLook then leaves uncoloured.
zr::controls::FocusColorHelper *focusHelperOf(QWidget *w) {
  using namespace zr::controls;
  if (auto *e = qobject_cast<TZREdit *>(w))
    return &e->focus;
  if (auto *e = qobject_cast<TZRMEdit *>(w))
    return &e->focus;
  if (auto *e = qobject_cast<TZRComboBox *>(w))
    return &e->focus;
  if (auto *e = qobject_cast<TZRListBox *>(w))
    return &e->focus;
  if (auto *e = qobject_cast<TZRDBLookupComboBox *>(w))
    return &e->focus;
  return nullptr;
}

} // namespace

// Key preview for every framework window at once: a key goes to the child of the window that
// holds the focus, before the focused control sees it.
class KeyRouter : public QObject {
public:
  // One router per application: the guarded static pointer becomes null if the router dies with
  // qApp, so a later call installs a new one; without qApp nothing is installed.
  static void install() {
    static QPointer<KeyRouter> router;
    if (!router && qApp) {
      router = new KeyRouter(qApp);
      qApp->installEventFilter(router);
    }
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
      return false;
    auto *w = static_cast<QWidget *>(watched);
    // Only the first delivery, to the focused control: the same key passed on to its parents is
    // not handled twice.
    if (QApplication::focusWidget() && w != QApplication::focusWidget())
      return false;
    // The child is looked up on every key, so each window's own TZRChild decides, and a window
    // without one lets the key through.
    TZRChild *child = TZRChild::of(w->window());
    return child && child->handleKey(w, static_cast<QKeyEvent *>(event));
  }

private:
  using QObject::QObject;
};

EChildTwice::EChildTwice() : std::logic_error("TZRChild控件只能有一个") {}

TZRChild::TZRChild(QWidget *window) : QObject(window), m_window(window) {
  // The check comes before the property is set, so a second child throws and the first stays
  // registered.
  if (of(window))
    throw EChildTwice();
  window->setProperty(kChildProperty, QVariant::fromValue(static_cast<QObject *>(this)));
  CloseRefusal = QStringLiteral("必须先保存或取消新增的数据或修改后的数据");
  // The window's own show, close and minimise; its keys come through the one application filter.
  window->installEventFilter(this);
  KeyRouter::install();
}

TZRChild::~TZRChild() {
  if (m_window)
    m_window->setProperty(kChildProperty, QVariant());
}

TZRChild *TZRChild::of(const QWidget *window) {
  return window ? qobject_cast<TZRChild *>(window->property(kChildProperty).value<QObject *>()) : nullptr;
}

QString TZRChild::rightColumn(int index) {
  static const char16_t *const columns[] = {u"ADD_RIGHT",     u"EDIT_RIGHT",  u"DElETE_RIGHT",
                                            u"BROWSE_RIGHT",  u"PRINT_RIGHT", u"VERIFY_RIGHT",
                                            u"CURRENCY_RIGHT"};
  // Indexes 0 to 6 map onto the array; anything else gives an empty column, which ReadRight and
  // WriteRight treat as no right.
  if (index < 0 || index > 6)
    return {};
  return QString::fromUtf16(columns[index]);
}

// Three lookups, each ending early with a default TRights (all false, Exists false): the group's
// id, then the program's id within that group, then the user's row for both. A right is granted
// only when its trimmed column equals yes(), and any exception is reported and also gives the
// default.
TRights TZRChild::ReadRights(const QString &group, const QString &program, const QString &userId) {
  TRights r;
  const QString db = DataBaseName;
  try {
    const QString groupId = zr::db::QueryValue(
        db, u"SELECT COMPOSE_ID FROM  SYS_COMPOSE_TABLE WHERE COMPOSE_NAME =" % zr::db::quote(group));
    const auto g = zr::db::number(groupId);
    if (!g) {
      warn(group + u"程序组找不到");
      return r;
    }
    const QString programId =
        zr::db::QueryValue(db, u"SELECT PROGRAM_ID FROM  SYS_PROGRAM_TABLE WHERE PROGRAM_NAME =" %
                                   zr::db::quote(program) % u" and COMPOSE_ID =" % *g);
    const auto p = zr::db::number(programId);
    if (!p) {
      warn(program + u"程序找不到");
      return r;
    }
    auto c = zr::db::OpenQuery(db, u"SELECT * FROM  SYS_RIGHT_TABLE WHERE COMPOSE_ID =" % *g %
                                       u" and PROGRAM_ID =" % *p % u" and USE_ID =" % zr::db::quote(userId));
    if (c->eof())
      return r;
    auto granted = [&](const char16_t *column) {
      return c->value(QString::fromUtf16(column)).toString().trimmed() == yes();
    };
    r.Add = granted(u"ADD_RIGHT");
    r.Edit = granted(u"EDIT_RIGHT");
    r.Delete = granted(u"DELETE_RIGHT");
    r.Browse = granted(u"BROWSE_RIGHT");
    r.Print = granted(u"PRINT_RIGHT");
    r.Verify = granted(u"VERIFY_RIGHT");
    r.Currency = granted(u"CURRENCY_RIGHT");
    r.Exists = true;
  } catch (...) {
    reportError();
    return TRights{};
  }
  return r;
}

// An out-of-range index, an empty stored value and a failed read all give the same refusal string.
QString TZRChild::ReadRight(const QString &userId, int groupId, int programId, int index) {
  const QString column = rightColumn(index);
  if (column.isEmpty())
    return QStringLiteral("否");
  try {
    const QString v =
        zr::db::readRight(zr::db::namedDatabase(DataBaseName), userId, groupId, programId, column);
    return v.isEmpty() ? QStringLiteral("否") : v;
  } catch (...) {
    reportError();
    return QStringLiteral("否");
  }
}

bool TZRChild::WriteRight(const QString &userId, int groupId, const QString &value, int index,
                          int programId) {
  // The database name is checked first, so an unset name warns instead of writing, while an
  // out-of-range index fails without a message.
  if (DataBaseName.isEmpty()) {
    warn(QStringLiteral("DataBaseName必须有一个值"));
    return false;
  }
  const QString column = rightColumn(index);
  if (column.isEmpty())
    return false;
  try {
    zr::db::writeRight(zr::db::namedDatabase(DataBaseName), userId, groupId, programId, column, value);
    return true;
  } catch (...) {
    reportError();
    return false;
  }
}

// Wanted faces are tried in list order and case-insensitively, e.g. SimSun when 宋体 is missing.
// Failing those, the first face of the writing system is used, then the application font.
QString TZRChild::chineseFamily(bool traditional) {
  const QStringList families = QFontDatabase::families();
  const QStringList wanted = traditional ? QStringList{u"新細明體"_qs, u"PMingLiU"_qs, u"Noto Sans CJK TC"_qs,
                                                       u"Noto Serif CJK TC"_qs}
                                         : QStringList{u"宋体"_qs, u"SimSun"_qs, u"Noto Sans CJK SC"_qs,
                                                       u"Noto Serif CJK SC"_qs, u"WenQuanYi Zen Hei"_qs};
  for (const QString &f : wanted)
    if (families.contains(f, Qt::CaseInsensitive))
      return f;
  const auto system = traditional ? QFontDatabase::TraditionalChinese : QFontDatabase::SimplifiedChinese;
  const QStringList cjk = QFontDatabase::families(system);
  return cjk.isEmpty() ? QApplication::font().family() : cjk.first();
}

void TZRChild::ApplyLook(QWidget *window) {
  using namespace zr::controls;
  // Any language other than GB takes the traditional face at 10 points; GB takes the simplified
  // face at 9.
  const bool gb = Language == u"GB";
  QFont labelFont(chineseFamily(!gb), gb ? 9 : 10);
  // Walks every descendant object, not only widgets: queries and find dialogs take the dialect,
  // and datasets without a database take the one named by DataBaseName, but only when that name is
  // set.
  for (QObject *o : window->findChildren<QObject *>()) {
    if (auto *q = qobject_cast<TZRQuery *>(o)) {
      q->SqlType = SqlType;
      continue;
    }
    if (auto *f = qobject_cast<zr::ctl::TFindFormDialog *>(o)) {
      f->SqlType = SqlType;
      continue;
    }
    if (auto *ds = qobject_cast<zr::data::Dataset *>(o)) {
      if (!ds->database() && !DataBaseName.isEmpty())
        ds->setDatabase(zr::sql::Database::named(DataBaseName));
      continue;
    }
    auto *w = qobject_cast<QWidget *>(o);
    if (!w)
      continue;
    const int tag = tagOf(w);
    // A grid always takes the window colour as its base; a grid tagged 100 keeps its own focus
    // colour.
    if (auto *grid = qobject_cast<TZRNDBGrid *>(w)) {
      setBase(grid, Color);
      grid->setCursor(Qt::PointingHandCursor);
      if (tag != 100)
        grid->ColorOnFocus = fromTColor(ColorOnFocus);
      continue;
    }
    if (auto *label = qobject_cast<QLabel *>(w)) {
      // Only labels tagged 0 or 10 change, and tag 10 keeps its own point size, taking only the
      // face.
      if (tag == 0 || tag == 10) {
        QFont f = labelFont;
        if (tag == 10)
          f.setPointSizeF(label->font().pointSizeF());
        label->setFont(f);
      }
      continue;
    }
    if (FocusColorHelper *h = focusHelperOf(w)) {
      // Edits tagged 3 take the label colour, edits tagged 100 take the edit colour plus the focus
      // colour, and all others take the window colour.
      if (tag == 3) {
        setBase(w, LabelColor);
      } else if (tag == 100) {
        setBase(w, EditColor);
        h->ColorOnFocus = fromTColor(ColorOnFocus);
      } else {
        setBase(w, Color);
      }
    }
  }
}

void placeOverMain(QWidget *w, QWidget *main) {
  if (!w || !main)
    return;
  // Centred over the main window's client area, never lower than 90 nor off its left edge. Client
  // sizes on both sides: a window's frame is not known before it is first shown.
  const int top = std::min((main->height() - w->height()) / 2 + 5, 90);
  const int left = std::max((main->width() - w->width()) / 2 - 1, 2);
  w->move(main->geometry().topLeft() + QPoint(left, top));
}

Qt::WindowFlags ownedWindowFlags(const QWidget *owner) {
  if (!owner)
    return Qt::Window;
  return Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
         Qt::WindowCloseButtonHint;
}

void TZRChild::ShowChild(int mode) {
  QWidget *w = m_window;
  if (!w)
    return;
  // A window tagged 10 is moved to (-4,-4) on every call; other windows are placed over their
  // parent's top window only while hidden, so a shown window keeps its place. Stay-on-top is set
  // only before a show, and only when mode is not 1 and NotTopShow is off.
  if (tagOf(w) == 10)
    w->move(-4, -4);
  else if (!w->isVisible())
    placeOverMain(w, w->parentWidget() ? w->parentWidget()->window() : nullptr);
  if (!w->isVisible()) {
    if (mode != 1 && !NotTopShow)
      w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    w->show();
  }
}

// Lists the window's own datasets tagged 0, then the watched datasets still alive and not yet
// listed; a dataset of the window with any other tag is never checked by the close rule.
QList<zr::data::Dataset *> TZRChild::editableDataSets() const {
  QList<zr::data::Dataset *> out;
  if (m_window)
    for (zr::data::Dataset *ds : m_window->findChildren<zr::data::Dataset *>())
      if (tagOf(ds) == 0)
        out << ds;
  for (const auto &ds : WatchedDataSets)
    if (ds && !out.contains(ds.data()))
      out << ds.data();
  return out;
}

// Stops at the first editing dataset, so CloseQuery is never asked while a record is open.
bool TZRChild::mayClose() {
  for (zr::data::Dataset *ds : editableDataSets())
    if (ds->isEditing()) {
      warn(CloseRefusal);
      return false;
    }
  // The window's own question, while its datasets are still open.
  return !CloseQuery || CloseQuery();
}

void TZRChild::closing() {
  if (!m_window)
    return;
  // A layout that cannot be saved is reported; the window closes all the same.
  for (auto *grid : m_window->findChildren<zr::controls::TZRNDBGrid *>()) {
    try {
      grid->SaveLayout();
    } catch (...) {
      reportError();
    }
  }
  // Only the window's descendant datasets are closed, so watched datasets that are not its
  // descendants stay open. The signal is sent last.
  if (CloseDataSets)
    for (zr::data::Dataset *ds : m_window->findChildren<zr::data::Dataset *>())
      ds->close();
  emit TZRCloseFormMessage(m_window);
}

QAbstractButton *TZRChild::buttonForKey(int key) const {
  const QString name = key == Qt::Key_F3 ? u"F3"_qs : u'F' + QString::number(key - Qt::Key_F1 + 1);
  // "增加F5", "新增[F5]": the key's name, not followed by another digit (F1 is not F12).
  const QRegularExpression re(u"(^|[^A-Za-z])"_qs % name % u"($|[^0-9])"_qs);
  // The first enabled, visible button whose top window is this one wins, so buttons inside nested
  // windows are skipped.
  for (QAbstractButton *b : m_window->findChildren<QAbstractButton *>())
    if (b->window() == m_window && re.match(b->text()).hasMatch() && b->isEnabled() && b->isVisible())
      return b;
  return nullptr;
}

// Walks the focus chain for at most 10000 steps and stops when the chain ends or returns to the
// start, so a window with no other eligible control leaves the focus where it is. Widgets with a
// focus proxy are passed over.
void TZRChild::moveFocus(QWidget *from, bool forward) {
  QWidget *w = from;
  for (int guard = 0; guard < 10000; ++guard) {
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == from)
      return;
    if (w->window() == m_window && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() &&
        !w->focusProxy()) {
      w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
}

// Keys with Ctrl or Alt always pass through. F3 and F5 to F12 are consumed only when a button
// claims them, and F4 never is. Enter moves on unless the control is a memo or a combo edit's
// OnSelect handles it, and EditNoBeep decides whether the control still receives that Enter. Up
// and Down move only outside memos and item views.
bool TZRChild::handleKey(QWidget *receiver, QKeyEvent *e) {
  const int key = e->key();
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
    return false;
  if (key == Qt::Key_F3 || (key >= Qt::Key_F5 && key <= Qt::Key_F12)) {
    if (QAbstractButton *b = buttonForKey(key)) {
      b->click();
      return true;
    }
    return false;
  }
  if (!EnterMove)
    return false;
  const bool memo = qobject_cast<QTextEdit *>(receiver) || qobject_cast<QPlainTextEdit *>(receiver);
  const bool grid = qobject_cast<QAbstractItemView *>(receiver) != nullptr;
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (Options & moEnter)) {
    if (memo)
      return false;
    if (auto *ce = qobject_cast<zr::controls::TZRDBComboEdit *>(receiver); ce && ce->OnSelect) {
      bool handled = false;
      ce->OnSelect(ce, handled);
      if (handled)
        return true;
    }
    moveFocus(receiver, true);
    return EditNoBeep;
  }
  if ((key == Qt::Key_Down || key == Qt::Key_Up) && (Options & moArrows) && !memo && !grid) {
    moveFocus(receiver, key == Qt::Key_Down);
    return true;
  }
  return false;
}

bool TZRChild::eventFilter(QObject *watched, QEvent *event) {
  if (!m_window)
    return false;
  if (watched == m_window) {
    switch (event->type()) {
    case QEvent::Close:
      if (!mayClose()) {
        // A refused close is ignored and consumed, so the window stays open and no later handler
        // sees the event.
        event->ignore();
        return true;
      }
      // Dialogs run their close from done(), which sees to the rest.
      if (!m_window->inherits("QDialog"))
        closing();
      return false;
    case QEvent::Show:
      // Controls a derived window made after the framework's own get the look at first show.
      if (!m_lookApplied) {
        m_lookApplied = true;
        ApplyLook(m_window);
        if (auto *set = m_window->findChild<TZRSetForm *>(QString(), Qt::FindDirectChildrenOnly))
          set->setImeNames(set->imeName());
      }
      // Sent on every show, not only the first.
      emit TZRShowFormMessage(m_window);
      return false;
    case QEvent::WindowStateChange:
      if (m_window->isMinimized())
        emit TZRHideFormMessage(m_window);
      return false;
    default: return false;
    }
  }
  return false;
}

} // namespace zr::fw

#include "framework/zrquery.h"

#include "db/counter.h"
#include "db/globals.h"
#include "db/rowcheck.h"
#include "db/sqltext.h"
#include "framework/messages.h"
#include "framework/zrdatasource.h"
#include "platform/sql/translator.h"
#include "platform/sql/values.h"
#include "platform/ui/prompter.h"

#include <QtCore/QDateTime>
#include <QtCore/QRandomGenerator>
#include <QtWidgets/QWidget>

namespace zr::fw {

using zr::data::Abort;
using zr::data::Field;
using zr::data::State;
using zr::sql::Token;

namespace {

QString text(const QVariant &v) {
  return zr::sql::valueText(v);
}

// 'YYYY-MM-DD' as the dialect's literal 'MM/DD/YYYY'.
QString dialectDate(const QString &iso) {
  const auto d = zr::sql::parseDate(iso);
  if (!d)
    return iso;
  return d->mid(5, 2) % u'/' % d->mid(8, 2) % u'/' % d->left(4);
}

bool isNumber(const QString &s, double *out = nullptr) {
  bool ok = false;
  const double d = QString(s).remove(u',').trimmed().toDouble(&ok);
  if (out)
    *out = d;
  return ok;
}

QString controlText(QWidget *w) {
  if (!w)
    return {};
  const QVariant t = w->property("text");
  if (t.isValid())
    return t.toString();
  const QVariant c = w->property("currentText");
  return c.isValid() ? c.toString() : QString();
}

// Up to three letters or digits drawn once per program run: time keys made in the same second on
// two workstations differ by them (the save's locked check settles the rare draw of the same three).
QString programKeyPart(int room) {
  static const QString part = [] {
    const quint32 n = QRandomGenerator::system()->bounded(36u * 36u * 36u);
    return QString::number(n, 36).toUpper().rightJustified(3, u'0');
  }();
  return room <= 0 ? QString() : part.left(room);
}

} // namespace

QString resolveValue(LiveValue live, const QString &given) {
  switch (live) {
  case LiveValue::CurrentUserName: return zr::db::CurrentUserName;
  case LiveValue::CurrentUserId: return zr::db::CurrentUserId;
  case LiveValue::WorkingDate: return zr::db::WorkingDate.isEmpty() ? zr::db::today() : zr::db::WorkingDate;
  case LiveValue::None: break;
  }
  return given;
}

TZRQuery::TZRQuery(QObject *parent) : zr::data::Dataset(parent) {}

void TZRQuery::setTableName(const QString &name, bool loading) {
  m_tableName = name;
  if (!loading)
    setSql(u"SELECT  *  FROM  " + name);
}

// ---- A. opening

bool TZRQuery::OpenData() {
  if (QyDetail)
    QyDetail->close();
  if (!isActive()) {
    disableControls();
    if (LoadGridLayout)
      LoadGridLayout();
    try {
      open();
    } catch (const std::exception &) {
      enableControls();
      warn(QStringLiteral("数据库操作过程发生错误"));
      return false;
    }
    for (int i = 0; i < fieldCount(); ++i) {
      Field *f = field(i);
      const TFieldsData *entry = nullptr;
      for (const TFieldsData &c : m_columns)
        if (c.FieldName.compare(f->name(), Qt::CaseInsensitive) == 0)
          entry = &c;
      if (!entry) {
        if (fieldCount() >= 2)
          f->visible = false;
        continue;
      }
      if (f->tag == 0) {
        if (entry->DataKind == u"N")
          f->displayWidth = 13;
        else if (entry->DataKind == u"D")
          f->displayWidth = 10;
      }
      f->displayLabel = entry->Caption;
      if (entry->Width > 0)
        f->displayWidth = entry->Width;
      f->visible = entry->Visible;
      if (entry->Width == -1) {
        f->visible = true;
        f->displayWidth = 0;
      }
    }
    enableControls();
  }
  doAfterScroll();
  return true;
}

void TZRQuery::CloseData() {
  close();
}

// ---- B. adding and generated values

bool TZRQuery::AddRecord() {
  if (isEditing() && !SaveRecord())
    return false;
  if (BatchMode && ZRDS)
    ZRDS->ActiveColor = false;
  try {
    append();
  } catch (const Abort &) {
    resumeSwitching();
    return false;
  }
  for (TCheckData &c : m_checks)
    for (TCheckFieldsData &item : c.Items)
      item.OldValue = QVariant();
  m_generated.clear();
  m_askedYes.clear();
  setGridsEnabled(false);
  if (GenerateOnAdd)
    for (const TInsertData &d : m_defaults)
      if (!applyDefault(d)) {
        cancel();
        setGridsEnabled(true);
        resumeSwitching();
        return false;
      }
  m_proposed = m_generated; // shown to the clerk: a save that takes others is told
  if (!BatchMode && Window) {
    QWidget *w = Window->findChild<QWidget *>(ActiveControl);
    if (w && w->property("Tag").toInt() != 5)
      focusWidget(w);
  }
  return true;
}

void TZRQuery::doBeforeInsert() {
  if (QyMaster && QyMaster->isEmpty()) {
    warn(QStringLiteral("主数据库页面没有数据纪录，从数据页面不能有新的纪录"));
    throw Abort{};
  }
  if (QyMaster && QyMaster->ActiveStatus && !statusAllows(*QyMaster, u"add"_qs, true))
    throw Abort{};
  zr::data::Dataset::doBeforeInsert();
}

bool TZRQuery::GenerateAll() {
  for (const TInsertData &d : m_defaults)
    if (!applyDefault(d)) {
      zr::ui::prompter().message({nullptr, QStringLiteral("错误信息"), QStringLiteral("数据插入错误"),
                                  zr::ui::Icon::Error, zr::ui::Buttons::Ok, true});
      return false;
    }
  return true;
}

bool TZRQuery::GenerateField(const QString &name) {
  for (const TInsertData &d : m_defaults) {
    const QString k = d.Kind.toUpper();
    if (d.FieldName.compare(name, Qt::CaseInsensitive) == 0 &&
        (k == u"C" || k == u"T" || k == u"Y" || k == u"M" || k == u"D"))
      if (!applyDefault(d))
        return false;
  }
  return true;
}

bool TZRQuery::applyDefault(const TInsertData &d) {
  Field *f = findField(d.FieldName);
  if (!f)
    return true;
  const QString kind = d.Kind.toUpper();
  const bool needsTable = kind == u"C" || kind == u"Y" || kind == u"M" || kind == u"D";
  if (needsTable && m_tableName.isEmpty()) {
    warn(objectName() + u"必须有一个表名");
    return false;
  }
  QString value;
  if (kind == u"A") {
    value = resolveValue(d.Live, d.Value);
    if (value.isEmpty()) {
      warn(d.Caption + u"字段需插入的值是空的");
      return false;
    }
  } else if (kind == u"T") {
    // A time key never repeats within a run: a second key in the same second takes the next one,
    // unless a running suffix tells keys of the same second apart (never earlier than the last).
    QDateTime now = QDateTime::currentDateTime();
    QString stamp = now.toString(u"yyMMddHHmmss");
    const bool suffixed = !TimeKeySuffix.isEmpty();
    if (suffixed && stamp < m_lastTimeKey)
      stamp = m_lastTimeKey;
    // saves faster than one a second run the keys ahead of the clock: the next is one second past
    // the last, found at once (a step at a time from now grows with every save)
    if (!suffixed && !m_lastTimeKey.isEmpty() && stamp <= m_lastTimeKey) {
      now = m_lastKeyTime.addSecs(1);
      stamp = now.toString(u"yyMMddHHmmss");
    }
    m_lastTimeKey = stamp;
    m_lastKeyTime = now;
    value = d.Prefix + stamp + TimeKeySuffix;
    if (!suffixed)
      value += programKeyPart(keyRoom(d.FieldName) - int(value.size()));
  } else if (kind == u"L") {
    f->setValue(d.Value == u"是");
    return true;
  } else if (kind == u"B") {
    const Field *src = d.SourceDataSet ? d.SourceDataSet->findField(d.Value) : nullptr;
    f->setValue(src ? src->value() : QVariant());
    return true;
  } else if (needsTable) {
    if (!counterValue(d, &value))
      return false;
  } else {
    return true;
  }
  f->setValue(value);
  m_generated.insert(f->name().toUpper(), value);
  return true;
}

// The characters the column holds (the width of its GBK text); 0 when unknown.
int TZRQuery::keyRoom(const QString &column) const {
  const auto *td = database() ? database()->catalog().table(m_tableName) : nullptr;
  const auto *c = td ? td->column(column) : nullptr;
  return c && c->kind == zr::sql::ColumnKind::Text ? c->width : 0;
}

// The largest existing number plus one, never a counter of its own (C, Y, M, D).
QString TZRQuery::NextCounterValue(const QString &field) {
  for (const TInsertData &d : std::as_const(m_defaults)) {
    const QString kind = d.Kind.toUpper();
    if (d.FieldName.compare(field, Qt::CaseInsensitive) != 0 ||
        !(kind == u"C" || kind == u"Y" || kind == u"M" || kind == u"D"))
      continue;
    QString value;
    return counterValue(d, &value) ? value : QString();
  }
  return {};
}

bool TZRQuery::counterValue(const TInsertData &d, QString *out) {
  const QString kind = d.Kind.toUpper();
  zr::db::Counter c{.table = m_tableName,
                    .column = d.FieldName,
                    .prefix = d.Prefix,
                    .digits = d.Digits,
                    .condition = d.Condition};
  if (kind == u"Y")
    c.datePart = NumberMonth.left(4);
  else if (kind == u"M")
    c.datePart = NumberMonth;
  else if (kind == u"D") {
    if (NumberDate.isEmpty()) {
      warn(QStringLiteral("没有Day值"));
      return false;
    }
    c.datePart = NumberDate;
  }
  std::optional<QString> next;
  try {
    next = zr::db::NextCounterValue(*database(), c);
  } catch (const std::exception &) {
    reportError();
    return false;
  }
  if (!next) {
    warn(QStringLiteral("数据插入错误"));
    return false;
  }
  *out = *next;
  return true;
}

// ---- C. saving

bool TZRQuery::ValidateRecord() {
  return validateColumns() && runChecks();
}

bool TZRQuery::validateColumns() {
  for (const TFieldsData &c : m_columns) {
    Field *f = findField(c.FieldName);
    if (!f)
      continue;
    const QString v = text(f->value()).trimmed();
    QWidget *focus = c.Control ? c.Control : editorFor(c.FieldName);
    if (c.Required && v.isEmpty() && controlText(c.Control).trimmed().isEmpty()) {
      warn(c.Caption + u"必须有一个值");
      focusWidget(focus);
      return false;
    }
    if (v.isEmpty())
      continue;
    if (c.DataKind == u"N") {
      double d = 0;
      if (!isNumber(v, &d)) {
        warn(c.Caption + u"是错误的数据");
        focusWidget(focus);
        return false;
      }
      // "1,234" is the number 1234: the column takes the number, not the grouped text
      if (v.contains(u','))
        f->setValue(d);
    }
    if (c.DataKind == u"D") {
      const auto iso = zr::sql::readDate(v);
      if (!iso) {
        warn(c.Caption + u"是错误的数据");
        focusWidget(focus);
        return false;
      }
      if (*iso != v)
        f->setValue(*iso);
    }
  }
  return true;
}

QString TZRQuery::literalFor(const QVariant &v, const QString &kind) const {
  const QString s = text(v);
  if (kind == u"N") {
    double d = 0;
    return isNumber(s, &d) ? zr::sql::shortestNumber(d) : QStringLiteral("NULL");
  }
  if (kind == u"D")
    return zr::db::quote(dialectDate(s));
  return zr::db::quote(s);
}

// The statement of one check for the record's values; *changed when the check is due (a new
// record, or a value of the record's own that differs from the one read), *skip when a value is
// blank and the check skips blanks.
QString TZRQuery::checkStatement(const TCheckData &c, bool *changed, bool *skip) const {
  QStringList parts;
  *changed = state() == State::Insert;
  for (const TCheckFieldsData &item : c.Items) {
    if (item.FieldName.isEmpty() || item.ColumnName.isEmpty())
      continue;
    const Field *f = findField(item.FieldName);
    const QVariant value = !item.FixedValue.isEmpty() ? QVariant(item.FixedValue)
                           : f                        ? f->value()
                                                      : QVariant();
    const QString s = text(value).trimmed();
    if (s.isEmpty()) {
      if (c.SkipIfEmpty)
        *skip = true;
      parts << item.ColumnName + u" IS NULL";
    } else {
      parts << item.ColumnName % u"=" % literalFor(value, item.DataKind);
    }
    // a fixed value never changes: only the record's own values can make the check due
    if (item.FixedValue.isEmpty() && s != text(item.OldValue).trimmed())
      *changed = true;
  }
  return c.SelectSql + parts.join(u" and ") + c.ExtraCondition;
}

// A refusing check's message, said or, in a batch, collected once; the focus goes to its editor.
void TZRQuery::refuseCheck(const TCheckData &c) {
  if (CollectMessages) {
    const QString line = c.Message + u"\n\r";
    if (!CheckMessages.contains(line))
      CheckMessages += line;
  } else {
    warn(c.Message);
  }
  focusWidget(c.FocusControl ? c.FocusControl : editorFor(c.KeyField));
}

// The refusing uniqueness checks this save is due to pass (those runChecks ran for it).
QList<const TCheckData *> TZRQuery::dueUniqueChecks() const {
  QList<const TCheckData *> out;
  for (const TCheckData &c : m_checks) {
    if ((ReducedChecks && !c.RunAlways) || c.SelectSql.isEmpty() || !c.Unique || c.AskOnly)
      continue;
    bool due = false, skip = false;
    checkStatement(c, &due, &skip);
    if (due && !skip)
      out << &c;
  }
  return out;
}

// After the database's own unique index refused the write (a writer that took no lock saved the
// same number): the check whose number is now taken says it in its words.
bool TZRQuery::refuseTakenNumber() {
  try {
    for (const TCheckData *c : dueUniqueChecks()) {
      bool due = false, skip = false;
      if (zr::sql::Query q(*database(), checkStatement(*c, &due, &skip)); q.next()) {
        refuseCheck(*c);
        return true;
      }
    }
  } catch (const std::exception &) {
  }
  return false;
}

bool TZRQuery::runChecks() {
  const bool isNew = state() == State::Insert;
  for (const TCheckData &c : m_checks) {
    if (ReducedChecks && !c.RunAlways)
      continue;
    if (c.SelectSql.isEmpty())
      continue;
    bool skip = false;
    auto build = [&](bool *changed) { return checkStatement(c, changed, &skip); };
    bool changed = false;
    QString sql = build(&changed);
    if (skip)
      continue;
    if (c.Unique && !changed)
      continue;
    auto run = [&](QVariantList *row) -> std::optional<bool> {
      try {
        zr::sql::Query q(*database(), sql);
        const bool found = q.next();
        if (found && row)
          for (int i = 0; i < q.columnCount(); ++i)
            row->append(q.value(i));
        return found;
      } catch (const std::exception &) {
        warn(QStringLiteral("数据库操作过程发生错误"));
        return std::nullopt;
      }
    };
    QVariantList found;
    auto result = run(&found);
    if (!result)
      return false;
    bool failed = c.Unique ? *result : !*result;
    // A generated key that meanwhile exists is generated again, while adding only and only while it
    // still holds the generated value: other workstations may be taking numbers as fast as this one
    // (the save takes the number under the table's lock in the end).
    for (int again = 0; failed && c.Unique && isNew && !c.KeyField.isEmpty() && again < 100; ++again) {
      const Field *kf = findField(c.KeyField);
      const auto gen = m_generated.constFind(c.KeyField.toUpper());
      if (!kf || gen == m_generated.constEnd() || text(kf->value()) != *gen || !GenerateField(c.KeyField))
        break;
      sql = build(&changed);
      result = run(nullptr);
      if (!result)
        return false;
      failed = *result;
    }
    QWidget *focus = c.FocusControl ? c.FocusControl : editorFor(c.KeyField);
    if (failed) {
      if (!c.AskOnly) {
        refuseCheck(c);
        return false;
      }
      if (!m_askedYes.contains(sql)) {
        if (!confirm(c.Message)) {
          focusWidget(focus);
          return false;
        }
        m_askedYes.insert(sql);
      }
      continue;
    }
    if (!c.Unique && !c.FillFields.isEmpty()) {
      const QStringList targets = c.FillFields.split(u',', Qt::SkipEmptyParts);
      for (qsizetype i = 0; i < targets.size() && i < found.size(); ++i)
        if (Field *t = findField(targets[i].trimmed()))
          t->setValue(found[i]);
    }
  }
  return true;
}

QString TZRQuery::updateStatement(QString sql) const {
  if (!UpDateTable || m_tableName.isEmpty())
    return sql;
  const QList<Token> t = zr::sql::tokenize(sql);
  QString out;
  bool replaceNext = false;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const Token &k = t[i];
    if (replaceNext && (k.kind == Token::Word || k.kind == Token::QuotedName)) {
      out += m_tableName;
      replaceNext = false;
      continue;
    }
    if (k.kind == Token::Word && (k.text.compare(u"INTO", Qt::CaseInsensitive) == 0 ||
                                  k.text.compare(u"UPDATE", Qt::CaseInsensitive) == 0 ||
                                  (k.text.compare(u"FROM", Qt::CaseInsensitive) == 0 &&
                                   out.trimmed().endsWith(u"DELETE", Qt::CaseInsensitive))))
      replaceNext = true;
    out += k.text;
  }
  return out;
}

// ---- G. the key condition

void TZRQuery::attachGrid(QWidget *grid, std::function<void()> loadLayout,
                          std::function<void()> refreshFooter) {
  DBNGride = grid;
  LoadGridLayout = std::move(loadLayout);
  RefreshFooter = std::move(refreshFooter);
}

QString TZRQuery::KeyCondition(bool *complete) {
  if (complete)
    *complete = true;
  const bool adding = state() == State::Insert;
  QStringList parts;
  auto add = [&](const QString &column, const Field *f) {
    const QVariant v = adding || !isEditing() ? f->value() : f->oldValue();
    if (text(v).trimmed().isEmpty())
      parts << column + u" IS NULL"; // a blank key part is NULL in the table
    else
      parts << column % u" = " % literalFor(v, f->dataKind());
  };
  const QString modify = effectiveUpdateObject().modifySql;
  const QList<Token> t = zr::sql::tokenize(modify);
  qsizetype where = -1;
  for (qsizetype i = 0; i < t.size(); ++i)
    if (t[i].kind == Token::Word && t[i].text.compare(u"WHERE", Qt::CaseInsensitive) == 0)
      where = i;
  if (where >= 0) {
    QList<qsizetype> idx;
    for (qsizetype i = where + 1; i < t.size(); ++i)
      if (t[i].kind != Token::Space)
        idx << i;
    for (qsizetype k = 0; k + 2 < idx.size(); ++k) {
      const Token &c = t[idx[k]], &op = t[idx[k + 1]], &p = t[idx[k + 2]];
      if ((c.kind == Token::Word || c.kind == Token::QuotedName) && op.kind == Token::Op && op.text == u"=" &&
          p.kind == Token::Param && p.text.startsWith(u":OLD_", Qt::CaseInsensitive)) {
        if (const Field *f = findField(p.text.mid(5)))
          add(c.text, f);
        else if (complete)
          *complete = false;
      }
    }
  } else if (database() && !m_tableName.isEmpty()) {
    // a window without a modify statement: the table's own key locates the row
    if (const auto *td = database()->catalog().table(m_tableName))
      for (const QString &k : td->key) {
        if (const Field *f = findField(k))
          add(k, f);
        else if (complete)
          *complete = false;
      }
  }
  return parts.join(u" AND ");
}

zr::data::UpdateObject TZRQuery::effectiveUpdateObject() const {
  zr::data::UpdateObject u = updateObject();
  if (u.insertSql.trimmed().isEmpty() && u.modifySql.trimmed().isEmpty() && u.deleteSql.trimmed().isEmpty() &&
      database() && !m_tableName.isEmpty()) {
    // no statements of the window's own: those of the table and its key
    const auto *td = database()->catalog().table(m_tableName);
    if (!td || td->key.isEmpty())
      return u;
    QStringList cols, marks, sets, where;
    for (int i = 0; i < fieldCount(); ++i)
      if (const auto *c = td->column(field(i)->name())) {
        cols << c->name;
        marks << u':' + c->name;
        sets << c->name % u" = :" % c->name;
      }
    for (const QString &k : td->key)
      where << k % u" = :OLD_" % k;
    if (cols.isEmpty())
      return u;
    u.insertSql =
        u"INSERT INTO " % td->name % u" (" % cols.join(u", ") % u") VALUES (" % marks.join(u", ") % u')';
    u.modifySql = u"UPDATE " % td->name % u" SET " % sets.join(u", ") % u" WHERE " % where.join(u" AND ");
    u.deleteSql = u"DELETE FROM " % td->name % u" WHERE " % where.join(u" AND ");
    return u;
  }
  u.insertSql = updateStatement(u.insertSql);
  u.modifySql = updateStatement(u.modifySql);
  u.deleteSql = updateStatement(u.deleteSql);
  return u;
}

bool TZRQuery::SaveRecord() {
  if (!isEditing())
    return false;
  Saved = false;
  const bool isNew = state() == State::Insert;
  if (GenerateOnSave && isNew)
    for (const TInsertData &d : m_defaults)
      if (!applyDefault(d)) {
        warn(QStringLiteral("自动数据生成过程发生错误"));
        return false;
      }
  if (!BatchMode && !SkipValidation && !ValidateRecord())
    return false;
  try {
    zr::data::Dataset::doBeforePost(); // the window's handler, once per save
  } catch (const Abort &) {
    return false;
  }
  normaliseBuffer(); // the record is compared and kept as its columns store it
  bool keyComplete = true;
  const QString key = KeyCondition(&keyComplete);
  if (!keyComplete) {
    warn(QStringLiteral("数据保存过程发生错误"));
    return false;
  }
  m_inSave = true;
  bool ok = true;
  try {
    if (DeferWrite) {
      post();
    } else if (ApplyThroughCache || m_tableName.isEmpty() || key.isEmpty()) {
      post();
      try {
        applyUpdates();
      } catch (...) {
        revertLastChange(); // nothing of the failed change stays behind for a later save
        throw;
      }
    } else {
      ok = writeRecord();
    }
  } catch (const Abort &) {
    ok = false;
  } catch (const std::exception &) {
    reportError();
    ok = false;
  }
  m_inSave = false;
  if (!ok)
    return false;
  NotEdit = false;
  setGridsEnabled(true);
  resumeSwitching();
  Saved = true; // before the footer, which moves its totals only for a saved record
  if (RefreshFooter)
    RefreshFooter();
  BatchMode = false;
  ReducedChecks = false;
  return true;
}

void TZRQuery::doBeforePost() {
  if (!m_inSave)
    zr::data::Dataset::doBeforePost();
}

// The record and nothing else, in one unit of work: a new one is looked for by key and inserted,
// an edited one updated by key.
bool TZRQuery::writeRecord() {
  const bool isNew = state() == State::Insert;
  const QString key = KeyCondition();
  zr::sql::Database &db = *database();
  const auto *td = db.catalog().table(m_tableName);
  QStringList cols;
  for (int i = 0; i < fieldCount(); ++i)
    if (!td || td->column(field(i)->name()))
      cols << field(i)->name();
  // An edit writes the columns it changed, so that what was saved meanwhile in the others (in
  // another window, on another workstation) stays; an edit that changed nothing writes them all.
  if (!isNew) {
    QStringList changed;
    for (const QString &c : std::as_const(cols))
      if (const auto *f = findField(c); f->value() != f->oldValue())
        changed << c;
    if (!changed.isEmpty())
      cols = changed;
  }
  // A refusal is shown after the rollback: never while the write holds the database.
  struct Refusal {
    QString text;
    const TCheckData *check = nullptr; // a uniqueness check that failed under the lock
  };
  struct ChangedMeanwhile {
    QVariantList stored;
    QString stamp;
  };
  std::optional<qint64> rowid;
  QStringList renumbered;
  try {
    // An edit that writes nothing else is one statement, a unit of work by itself: on a server that
    // spares the save an exchange for its commit.
    // A number the clerk typed was checked before the save, outside any lock: the refusing checks
    // run again under the numbering lock, which an edit that changes such a number takes too.
    const QList<const TCheckData *> recheck = dueUniqueChecks();
    std::optional<zr::sql::Transaction> tx;
    if (isNew || WriteAlso || !recheck.isEmpty())
      tx.emplace(db);
    const QString gone = QStringLiteral("该记录已被其它用户删除或在其它窗口被删除");
    // A new record's generated numbers and keys are taken here, under the table's lock: one
    // another workstation saved meanwhile is replaced by the next free one.
    QString keyLookedFor;
    QSet<QString> takenFree;
    if (isNew || !recheck.isEmpty())
      db.lockScope(zr::db::NumbersScope(m_tableName));
    if (isNew && !takeFreeNumbers(&renumbered, &keyLookedFor, &takenFree))
      throw Refusal{QStringLiteral("自动数据生成过程发生错误")};
    for (const TCheckData *c : recheck) {
      if (takenFree.contains(c->KeyField.toUpper()))
        continue; // generated and found free just now
      bool due = false, skip = false;
      if (zr::sql::Query q(db, checkStatement(*c, &due, &skip)); q.next())
        throw Refusal{c->Message, c};
    }
    // A new record's key is looked for first (unless it was just now, as a generated key); an
    // edited one is found by its update itself, which spares a server an exchange per save.
    if (isNew && keyLookedFor != KeyCondition() && db.findRow(m_tableName, KeyCondition()).has_value())
      throw zr::sql::EngineError(zr::sql::records::keyViolation(u"Key violation: " % KeyCondition()));
    QStringList marks, sets;
    for (qsizetype i = 0; i < cols.size(); ++i) {
      marks << u":P" % QString::number(i);
      sets << cols[i] % u" = :P" % QString::number(i);
    }
    // An edit updates the row only while it still holds what the record was read with: another
    // clerk's change made meanwhile is never overwritten unseen.
    QVariantList versions;
    const QString unchanged = isNew ? QString() : unchangedCondition(&versions);
    auto write = [&](bool checked) {
      const QString sql = isNew ? QString(u"INSERT INTO " % m_tableName % u" (" % cols.join(u',') %
                                          u") VALUES(" % marks.join(u',') % u')')
                                : QString(u"UPDATE " % m_tableName % u" SET " % sets.join(u", ") %
                                          u"  WHERE " % key % (checked ? unchanged : QString()));
      zr::sql::Query w(db, sql);
      for (qsizetype i = 0; i < cols.size(); ++i)
        w.bind(u"P" % QString::number(i), findField(cols[i])->value());
      if (checked)
        zr::db::BindUnchanged(w, versions);
      return w.exec();
    };
    if (write(true) == 0 && !isNew) {
      // gone, changed meanwhile, or holding what was read in another form (a number stored as
      // text by an old program, trailing blanks): only the stored row tells them apart
      if (!tx)
        tx.emplace(db);
      QString stamp;
      const auto stored = storedRow(key, &stamp);
      if (!stored)
        throw Refusal{gone};
      if (differsFromRead(*stored))
        throw ChangedMeanwhile{*stored, stamp};
      if (write(false) == 0)
        throw Refusal{gone};
    }
    if (isNew) {
      // the server says which row it made; the file's row is looked for by its key, which finds
      // a damaged index
      rowid = db.dialect() == zr::sql::Dialect::Postgres ? std::optional<qint64>(db.lastInsertRowid())
                                                         : db.findRow(m_tableName, KeyCondition());
      if (!rowid)
        throw Refusal{QStringLiteral("数据保存过程发生错误,可能数据库索引已损坏，请先修复损坏的数据库索引")};
    }
    if (WriteAlso)
      WriteAlso(db, isNew);
    if (tx)
      tx->commit();
  } catch (const Refusal &r) {
    if (r.check)
      refuseCheck(*r.check);
    else
      warn(r.text);
    return false;
  } catch (const ChangedMeanwhile &c) {
    tellChangedMeanwhile(c.stored, QStringLiteral("保存"), c.stamp);
    return false;
  } catch (const zr::sql::EngineError &e) {
    // another workstation's unit of work held the table past the wait: said with what waited
    if (e.first().is(10243, 40, 3))
      warn(u"数据表 " % m_tableName % u" 正被其它用户使用, 等待超时, 本次保存没有进行, 请稍后再试");
    else if (!(e.first().is(9729, 38, 1) && refuseTakenNumber()))
      reportError();
    return false;
  } catch (const zr::sql::ConversionError &) {
    reportError();
    return false;
  } catch (const std::exception &) {
    warn(QStringLiteral("数据保存过程发生错误"));
    return false;
  }
  post();
  commitUpdates();
  if (rowid)
    setCurrentRowid(*rowid);
  if (!renumbered.isEmpty() && !BatchMode)
    warn(renumbered.join(u'\n'));
  return true;
}

// Under the table's lock: each number and key generated for the new record that the table holds
// meanwhile (another workstation saved it) is generated again, past what is stored now. A number the
// clerk typed stays as typed: the duplicate checks judged it. What changed where the clerk sees it is
// told in *told.
bool TZRQuery::takeFreeNumbers(QStringList *told, QString *keyLookedFor, QSet<QString> *takenFree) {
  zr::sql::Database &db = *database();
  const auto *td = db.catalog().table(m_tableName);
  for (const TInsertData &d : std::as_const(m_defaults)) {
    const QString kind = d.Kind.toUpper();
    const bool timeKey = kind == u"T";
    if (!(timeKey || kind == u"C" || kind == u"Y" || kind == u"M" || kind == u"D"))
      continue;
    Field *f = findField(d.FieldName);
    const auto gen = m_generated.constFind(d.FieldName.toUpper());
    if (!f || gen == m_generated.constEnd() || text(f->value()) != *gen)
      continue;
    auto taken = [&] {
      QString where = f->name() % u" = " % zr::db::quote(text(f->value()));
      if (!timeKey && !d.Condition.trimmed().isEmpty())
        where += u" AND " % d.Condition;
      return db.findRow(m_tableName, where).has_value();
    };
    // time keys move a second at a time; a counter under the lock is past the largest at once
    for (int tries = 0; taken(); ++tries)
      if (tries == 10000 || !applyDefault(d))
        return false;
    takenFree->insert(f->name().toUpper());
    if (timeKey && td && td->key.size() == 1 && td->key.first().compare(f->name(), Qt::CaseInsensitive) == 0)
      *keyLookedFor = KeyCondition(); // the table's key, free now
  }
  // what the clerk was shown at 增加 and is saved otherwise (time keys are never shown)
  for (const TInsertData &d : std::as_const(m_defaults)) {
    const Field *f = d.Kind.toUpper() == u"T" ? nullptr : findField(d.FieldName);
    const auto shown = m_proposed.constFind(d.FieldName.toUpper());
    const auto gen = m_generated.constFind(d.FieldName.toUpper());
    if (!f || shown == m_proposed.constEnd() || gen == m_generated.constEnd() || text(f->value()) != *gen ||
        *gen == *shown)
      continue;
    *told << captionOf(*f, d.Caption) % u" " % *shown % u" 已被其它用户使用, 本记录保存为 " % *gen;
  }
  return true;
}

// What the clerk calls a field: the caption of its column check, else the one given, else the
// field's label, else its name.
QString TZRQuery::captionOf(const Field &f, const QString &given) const {
  for (const TFieldsData &c : std::as_const(m_columns))
    if (c.FieldName.compare(f.name(), Qt::CaseInsensitive) == 0 && !c.Caption.isEmpty())
      return c.Caption;
  return !given.isEmpty() ? given : !f.displayLabel.isEmpty() ? f.displayLabel : f.name();
}

QString TZRQuery::unchangedCondition(QVariantList *binds) const {
  const auto *td = database()->catalog().table(m_tableName);
  if (!td)
    return {};
  QStringList columns;
  QVariantList read;
  for (int i = 0; i < fieldCount(); ++i) {
    columns << field(i)->name();
    read << field(i)->oldValue();
  }
  return zr::db::UnchangedCondition(*td, columns, read, binds);
}

std::optional<QVariantList> TZRQuery::storedRow(const QString &key, QString *stamp) const {
  const auto *td = database()->catalog().table(m_tableName);
  QStringList cols;
  QList<int> at;
  for (int i = 0; i < fieldCount(); ++i)
    if (const auto *c = td ? td->column(field(i)->name()) : nullptr) {
      cols << c->name;
      at << i;
    }
  if (cols.isEmpty())
    return std::nullopt;
  const auto row = zr::db::ReadStoredRow(*database(), m_tableName, cols, key);
  if (!row)
    return std::nullopt;
  QVariantList out(fieldCount());
  for (qsizetype k = 0; k < at.size(); ++k)
    out[at[k]] = row->values[k];
  if (stamp)
    *stamp = row->stamp;
  return out;
}

bool TZRQuery::differsFromRead(const QVariantList &stored) const {
  for (int i = 0; i < fieldCount() && i < stored.size(); ++i)
    if (stored[i].isValid() && field(i)->kind() != zr::sql::ColumnKind::Blob &&
        zr::db::DiffersFromRead(stored[i], field(i)->oldValue()))
      return true;
  return false;
}

void TZRQuery::tellChangedMeanwhile(const QVariantList &stored, const QString &action, const QString &stamp) {
  const bool editing = isEditing();
  const QList<int> both = takeStoredRow(stored);
  QStringList names;
  for (int i : both)
    names << captionOf(*field(i));
  QString msg = u"数据已被" % zr::db::ChangedBy(stamp) % u"修改,本次" % action % u"没有进行。";
  msg += editing ? u"\n窗口中已换上其它用户保存的数据,您修改的内容仍然保留,请核对后再保存。"_qs
                 : QString(u"\n窗口中已换上其它用户保存的数据,请核对后再" % action % u"。");
  if (!names.isEmpty())
    msg += u"\n双方都修改了: " % names.join(u"、");
  warn(msg);
}

// ---- D. deleting

std::optional<QString> TZRQuery::detailDelete() {
  if (DetailTable.isEmpty())
    return QString();
  if (KeyValue.isEmpty()) {
    warn(QStringLiteral("没有KeyValue 属性"));
    return std::nullopt;
  }
  if (QyDetail)
    QyDetail->close();
  const Field *f = findField(KeyValue);
  return QString(u"DELETE FROM " % DetailTable % u" WHERE " % KeyValue % u" = " %
                 zr::db::quote(f ? text(f->value()) : QString()));
}

bool TZRQuery::DeleteRecord() {
  if (!isActive() || isEmpty())
    return false;
  if (!statusAllows(*this, u"delete"_qs, false))
    return false;
  if (QyMaster && QyMaster->ActiveStatus && !statusAllows(*QyMaster, u"delete"_qs, true))
    return false;
  if (!SkipDeleteConfirm && !confirm(QStringLiteral("请确认是否删除")))
    return false;
  SkipDeleteConfirm = false;
  bool keyComplete = true;
  const QString key = KeyCondition(&keyComplete);
  if (!keyComplete) {
    warn(QStringLiteral("数据删除过程发生错误"));
    return false;
  }
  const std::optional<QString> details = detailDelete();
  if (!details)
    return false;
  if (!m_tableName.isEmpty() && !key.isEmpty() && !DeferWrite && !ApplyThroughCache) {
    // the record, its detail rows and the delete itself stand or fall together; the message
    // comes after the rollback
    QString failed;
    std::optional<QVariantList> changed;
    QString stamp;
    bool gone = false;
    try {
      zr::sql::Transaction tx(*database());
      failed = DetailDError + u"删除过程发生错误";
      if (!details->isEmpty())
        database()->exec(*details);
      failed = QStringLiteral("数据删除过程发生错误");
      // the row goes only while it holds what the list shows: a record another clerk changed
      // meanwhile is shown again rather than deleted unseen
      QVariantList versions;
      const QString unchanged = unchangedCondition(&versions);
      auto erase = [&](bool checked) {
        zr::sql::Query d(*database(), u"DELETE FROM " % m_tableName % u"  WHERE " % key %
                                          (checked ? unchanged : QString()));
        if (checked)
          zr::db::BindUnchanged(d, versions);
        return d.exec();
      };
      if (erase(true) == 0) {
        const auto stored = storedRow(key, &stamp);
        if (!stored)
          gone = true;
        else if (differsFromRead(*stored))
          changed = stored;
        else
          erase(false);
      }
      if (changed || gone) {
        failed.clear();
      } else {
        tx.commit();
        failed.clear();
      }
    } catch (const std::exception &) {
    }
    if (!failed.isEmpty()) {
      warn(failed);
      return false;
    }
    if (changed) {
      tellChangedMeanwhile(*changed, QStringLiteral("删除"), stamp);
      return false;
    }
    if (gone) {
      // nothing to delete any more: the list stops showing it
      warn(QStringLiteral("该记录已被其它用户删除或在其它窗口被删除"));
      try {
        remove();
      } catch (const Abort &) {
      }
      commitUpdates();
      return false;
    }
    try {
      remove();
    } catch (const Abort &) {
    }
    commitUpdates();
  } else {
    // the detail rows go when the delete is applied, in its transaction: with DeferWrite only
    // when the window writes its changes
    try {
      remove(details->isEmpty() ? QStringList() : QStringList{*details});
    } catch (const Abort &) {
      return false;
    }
    if (!DeferWrite) {
      m_inSave = true;
      try {
        applyUpdates();
      } catch (const std::exception &) {
        m_inSave = false;
        revertLastChange();
        reportError();
        return false;
      }
      m_inSave = false;
    }
  }
  BatchMode = false;
  ReducedChecks = false;
  Saved = true;
  if (RefreshFooter) // the totals lose the deleted record
    RefreshFooter();
  return true;
}

// ---- F. status rules

bool TZRQuery::statusAllows(const zr::data::Dataset &ds, const QString &action, bool master) {
  const auto *q = qobject_cast<const TZRQuery *>(&ds);
  if (!q || !q->ActiveStatus)
    return true;
  const Field *f = ds.findField(u"STATUS"_qs);
  if (!f)
    return true;
  const QString status = text(f->value());
  const bool forbiddenList = !q->m_statusEditEnd.isEmpty();
  bool allowed = true;
  if (forbiddenList)
    allowed = !q->m_statusEditEnd.contains(status);
  else if (!q->m_statusEdit.isEmpty())
    allowed = q->m_statusEdit.contains(status);
  if (allowed)
    return true;
  QString msg;
  if (!master) {
    if (action == u"edit")
      msg = (forbiddenList ? u"状态为： “"_qs : u"状态为： “ "_qs) % status % u" ”  " % u"的记录不能编辑";
    else
      msg = (forbiddenList ? u"状态为：  “ "_qs : u"状态为： “ "_qs) % status % u" ”  " % u" 的记录不能删除";
  } else if (action == u"add") {
    msg = !StatusMsg.isEmpty() ? QString(StatusMsg % u"的状态是 “" % status % u" ” , 不能增加新的记录")
                               : QString(u"主档纪录状态为：  “" % status % u" ”  " % u"的从档不能增加新记录");
  } else if (action == u"edit") {
    msg = !StatusMsg.isEmpty() ? QString(StatusMsg % u"的状态是 “" % status % u" ” , 不能修改记录")
                               : QString(u"主档纪录状态为： “ " % status % u" ”  " % u"的记录不能编辑");
  } else {
    msg = !StatusMsg.isEmpty() ? QString(StatusMsg % u"的状态是 “ " % status % u" ” , 该记录不能删除")
                               : QString(u"主档纪录状态为： “ " % status % u" ”  " % u" 的记录不能删除");
  }
  warn(msg);
  return false;
}

// ---- J. editing, K. cancel

bool TZRQuery::EditRecord() {
  if (!isActive() || isEmpty() || isEditing())
    return false;
  try {
    edit();
  } catch (const Abort &) {
    return false;
  } catch (const std::exception &) {
    reportError();
    return false;
  }
  setGridsEnabled(false);
  m_askedYes.clear();
  m_generated.clear();
  m_proposed.clear();
  for (TCheckData &c : m_checks)
    for (TCheckFieldsData &item : c.Items)
      if (const Field *f = item.FieldName.isEmpty() ? nullptr : findField(item.FieldName))
        item.OldValue = f->value();
  if (!BatchMode) {
    if (NotEdit)
      NotEdit = false;
    else
      for (const TEditData &s : m_stamps)
        if (Field *f = findField(s.FieldName))
          f->setValue(resolveValue(s.Live, s.Value));
    if (Window)
      if (QWidget *w = Window->findChild<QWidget *>(ActiveControl))
        w->setProperty("FocusColor", ColorOnFocus);
  }
  return true;
}

void TZRQuery::doBeforeEdit() {
  if (!statusAllows(*this, u"edit"_qs, false))
    throw Abort{};
  if (QyMaster && QyMaster->ActiveStatus && !statusAllows(*QyMaster, u"edit"_qs, true))
    throw Abort{};
  zr::data::Dataset::doBeforeEdit();
}

bool TZRQuery::CancelRecord() {
  if (!isEditing())
    return false;
  cancel();
  Saved = false;
  setGridsEnabled(true);
  resumeSwitching();
  if (RefreshFooter)
    RefreshFooter();
  BatchMode = false;
  NotEdit = false; // the edit an update error reopened has ended
  return true;
}

// ---- I. detail refresh, L. update errors

void TZRQuery::doAfterScroll() {
  if (ChildOpen.Enabled && ChildOpen.Detail) {
    ChildOpen.Detail->close();
    QStringList parts;
    for (const auto &l : ChildOpen.Links) {
      const Field *f = findField(l.MasterField);
      parts << l.DetailField % u" = " % literalFor(f ? f->value() : QVariant(), l.Kind);
    }
    ChildOpen.Detail->setSql(ChildOpen.DetailSql + parts.join(u" and "));
    try {
      ChildOpen.Detail->open();
    } catch (const std::exception &) {
      reportError();
    }
  }
  zr::data::Dataset::doAfterScroll();
}

void TZRQuery::doUpdateError(const std::exception &e) {
  zr::data::Dataset::doUpdateError(e);
  // the controller's own save or delete puts the record back itself
  if (!m_inSave && !isEmpty() && !isEditing()) {
    NotEdit = true;
    try {
      edit();
    } catch (...) {
    }
  }
}

bool TZRQuery::leaveEditing() {
  if (!isEditing())
    return true;
  return SaveRecord();
}

// ---- helpers

void TZRQuery::setGridsEnabled(bool on) {
  for (QWidget *g : {DBGride.data(), DBNGride.data()})
    if (g && g->property("Tag").toInt() != 1)
      g->setEnabled(on);
  emit gridsEnabled(on);
}

void TZRQuery::resumeSwitching() {
  if (ZRDS) {
    ZRDS->ActiveColor = true;
    ZRDS->switchControls();
  }
}

QWidget *TZRQuery::editorFor(const QString &name) const {
  if (!Window || name.isEmpty())
    return nullptr;
  for (QWidget *w : Window->findChildren<QWidget *>())
    if (w->property("DataField").toString().compare(name, Qt::CaseInsensitive) == 0)
      return w;
  return nullptr;
}

void TZRQuery::focusWidget(QWidget *w) const {
  if (w && !BatchMode)
    w->setFocus(Qt::OtherFocusReason);
}

void TZRQuery::FocusField(const QString &name) {
  focusWidget(editorFor(name));
}

} // namespace zr::fw

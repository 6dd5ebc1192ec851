#include "db/errortext.h"
#include "db/globals.h"
#include "db/queries.h"
#include "db/statementsources.h"
#include "platform/os/settingsstore.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportruntime.h"
#include "platform/sql/database.h"
#include "printing/fixedlists.h"
#include "tools/zradmin/commands.h"

#include <QtGui/QGuiApplication>

namespace zr::admin {
namespace {

int usage(QTextStream &err) {
  err << "usage: zradmin report pdf [--data DIR] --template FILE --master STATEMENT [--detail STATEMENT]"
         " [--var NAME=VALUE]... OUT.pdf\n"
         "       zradmin report list [--data DIR] users|company|categories [--category ID] [--numbered] "
         "OUT.pdf\n";
  return 2;
}

// A fixed list, read through the same rules as the preview window.
int listPdf(const QStringList &args, QTextStream &out, QTextStream &err) {
  QString dir, which, category = QStringLiteral("G001"), pdf;
  bool numbered = false;
  for (int i = 1; i < args.size(); ++i) {
    const QString &a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == u"--data" && hasValue)
      dir = args[++i];
    else if (a == u"--category" && hasValue)
      category = args[++i];
    else if (a == u"--numbered")
      numbered = true;
    else if (!a.startsWith(u"--") && which.isEmpty())
      which = a;
    else if (!a.startsWith(u"--") && pdf.isEmpty())
      pdf = a;
    else
      return usage(err);
  }
  if (pdf.isEmpty() || (which != u"users" && which != u"company" && which != u"categories"))
    return usage(err);
  zr::sql::Database db;
  openData(db, dir);
  const QString name = QString::fromUtf16(zr::sql::kDatabaseName);
  zr::sql::Database::registerNamed(name, &db);
  struct Unregister {
    QString name;
    ~Unregister() { zr::sql::Database::unregisterNamed(name); }
  } unregister{name};
  zr::db::OrganisationName =
      zr::db::QueryValue(name, QStringLiteral("SELECT COMPANY_NAME FROM SYS_COMPANY_TABLE"));
  const zr::printing::FixedList list = which == u"users" ? zr::printing::userList(name)
                                       : which == u"company"
                                           ? zr::printing::companyList(name)
                                           : zr::printing::categoryList(name, category, numbered);
  if (list.rows->rowCount() == 0 && which == u"categories") {
    err << "没有数据\n";
    return 1;
  }
  zr::report::TReportRunTime rt;
  rt.setTemplate(list.report);
  rt.setDataSet(list.rows.get());
  rt.setVariable(QStringLiteral("单位名称"), list.organisation);
  const zr::report::Document doc = rt.run();
  QString why;
  if (!zr::report::writePdf(doc, pdf, &why)) {
    err << why << '\n';
    return 1;
  }
  out << pdf << '\t' << doc.pageCount() << '\n';
  return 0;
}

} // namespace

int cmdReport(const QStringList &args, QTextStream &out, QTextStream &err) {
  if (!args.isEmpty() && args.first() == u"list") {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
      err << "zradmin report: needs the graphical application object for its fonts\n";
      return 1;
    }
    try {
      return listPdf(args, out, err);
    } catch (const zr::report::TemplateError &e) {
      err << e.message() << '\n';
    } catch (const zr::sql::EngineError &e) {
      err << zr::db::messageFor(e) << '\n';
    } catch (const zr::sql::ConversionError &e) {
      err << zr::db::messageFor(e) << '\n';
    }
    return 1;
  }
  if (args.isEmpty() || args.first() != u"pdf")
    return usage(err);
  QString dir, templ, master, detail, pdf;
  QList<std::pair<QString, QString>> vars;
  for (int i = 1; i < args.size(); ++i) {
    const QString &a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == u"--data" && hasValue)
      dir = args[++i];
    else if (a == u"--template" && hasValue)
      templ = args[++i];
    else if (a == u"--master" && hasValue)
      master = args[++i];
    else if (a == u"--detail" && hasValue)
      detail = args[++i];
    else if (a == u"--var" && hasValue) {
      const QString v = args[++i];
      const qsizetype eq = v.indexOf(u'=');
      if (eq <= 0)
        return usage(err);
      vars.append({v.left(eq), v.mid(eq + 1)});
    } else if (!a.startsWith(u"--") && pdf.isEmpty())
      pdf = a;
    else
      return usage(err);
  }
  if (templ.isEmpty() || master.isEmpty() || pdf.isEmpty())
    return usage(err);
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    err << "zradmin report: needs the graphical application object for its fonts\n";
    return 1;
  }
  try {
    zr::report::TReportRunTime rt;
    rt.setReportFile(templ);
    const bool md = rt.report().type == u"MD";
    if (md != !detail.isEmpty()) {
      err << (md ? "报表模板是主从报表,必须给出 --detail 语句\n"
                 : "报表模板是单表报表,不能使用 --detail 语句\n");
      return 1;
    }
    for (const auto &[name, value] : vars)
      rt.setVariable(name, value);

    zr::sql::Database db;
    openData(db, dir);
    // The master list is read forward as the pages are drawn, never held whole.
    zr::db::StatementReportSource masterRows(db, master);
    zr::report::TableSource detailRows;
    rt.addDataSource(QStringLiteral("M"), &masterRows);
    std::vector<zr::report::Document> docs;
    // Pages are drawn from the sources when written, so every slip keeps its own rows.
    std::vector<std::unique_ptr<zr::report::TableSource>> slips;
    if (!md) {
      docs.push_back(rt.run());
    } else {
      // One slip per master record: the detail statement's :PARAMETERS take its columns' values.
      zr::sql::Query q(db, detail);
      const QStringList params = q.parameterNames();
      const QStringList fields = masterRows.fieldNames();
      for (const QString &p : params) {
        const QString bare = p.startsWith(u':') ? p.mid(1) : p;
        if (!fields.contains(bare, Qt::CaseInsensitive)) {
          err << "--detail 语句的参数 :" << bare << " 不是 --master 语句的列\n";
          return 1;
        }
      }
      for (int r = 0; r < masterRows.rowCount(); ++r) {
        auto one = std::make_unique<zr::report::TableSource>(fields);
        QVariantList values;
        for (int f = 0; f < fields.size(); ++f)
          values << masterRows.value(r, f);
        one->addRow(values);
        auto rows = std::make_unique<zr::report::TableSource>();
        q.reset();
        for (const QString &p : params) {
          const QString bare = p.startsWith(u':') ? p.mid(1) : p;
          int f = 0;
          while (fields[f].compare(bare, Qt::CaseInsensitive) != 0)
            ++f;
          q.bind(p, masterRows.value(r, f));
        }
        zr::printing::fillSource(q, *rows);
        rt.setDataSet(one.get());
        rt.addDataSource(QStringLiteral("D"), rows.get());
        docs.push_back(rt.run());
        slips.push_back(std::move(one));
        slips.push_back(std::move(rows));
      }
      if (docs.empty()) { // no master record: one empty slip rather than no file
        rt.addDataSource(QStringLiteral("D"), &detailRows);
        docs.push_back(rt.run());
      }
    }
    QList<const zr::report::Document *> list;
    int pages = 0;
    for (const auto &d : docs) {
      list << &d;
      pages += d.pageCount();
    }
    QString why;
    if (!zr::report::writePdf(list, pdf, &why)) {
      err << why << '\n';
      return 1;
    }
    out << pdf << '\t' << pages << '\n';
    return 0;
  } catch (const zr::report::TemplateError &e) {
    err << e.message() << '\n';
  } catch (const zr::sql::EngineError &e) {
    err << zr::db::messageFor(e) << '\n';
  } catch (const zr::sql::ConversionError &e) {
    err << zr::db::messageFor(e) << '\n';
  }
  return 1;
}

} // namespace zr::admin

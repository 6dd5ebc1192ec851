/*
 * Turns a validated Template and its bound data sources into pages of drawing primitives. run()
 * picks the M and D sources and copies the template into a LaidOutReport. compile() then parses
 * every cell's text into tokens and fixes cell geometry, and paginate() plans which band instance
 * sits at which y on each page. Document keeps that plan and calls render() only when a page is
 * asked for, so field values, sums and page numbers are evaluated at draw time. Sum() totals are
 * cached in a mutable map shared by all render calls.
 */
#include "platform/report/reportruntime.h"

#include "platform/os/numbertext.h"

#include <QtCore/QRegularExpression>
#include <cmath>

namespace zr::report {

namespace {

// Kinds of token a cell's text compiles to: literal runs, M and D field markers, the functions in
// compile()'s angle-bracket table, and Var for any other angle-bracket name, which evaluate()
// looks up in the report variables.
enum class Tok {
  Literal,
  MField,
  DField,
  Serial,
  SumPage,
  Sum,
  PageNum,
  PageCount,
  PageNumSlash,
  PageNumDash,
  Date,
  Time,
  DateTime,
  Var
};

// One piece of a compiled cell; evaluate() reads text only for Literal and Var tokens.
struct Token {
  Tok kind;
  QString text;      // literal text or variable name
  int field = -1;    // field index in its source; -1 for a name no field has (printed empty)
  int sumField = -1; // SumPage/Sum: the field of the repeating source summed in this column
};

// Result of compile() for one grid position. Covered cells are skipped when drawing. The others
// carry their merged rectangle's x, width and height, a font and size with the template defaults
// already filled in, and Qt alignment flags.
struct CompiledCell {
  bool covered = false; // inside another cell's merge
  QList<Token> tokens;
  double height = 0; // of its merged rows
  double x = 0, width = 0;
  int flags = 0;
  QString font;
  double size = 9;
};

// One band instance on a page; y is the band's top in sheet coordinates, starting at the top
// margin.
struct Placement {
  Band band;
  int record; // row of the repeating source; -1 none (master row), -2 an empty ruled row
  double y;
};

// Filler rows (-2) never change the record range, so a page holding only fillers or no repeating
// rows keeps firstRecord -1 and its SumPage() is 0.
struct PagePlan {
  QList<Placement> items;
  int firstRecord = -1, endRecord = -1; // repeating rows on this page, [first, end)
};

// Numbers print as a person writes them (100000, never 1e+05), through the one formatter the
// whole system shows numbers with.
QString formatNumber(double d) {
  // Sums of decimal amounts carry binary noise (0.1 + 0.2); ten places are more than any
  // amount the archive keeps. Beyond 1e15 a double has no such fraction left to clean.
  if (std::fabs(d) < 1e15)
    d = std::round(d * 1e10) / 1e10;
  // Example: 0.1 + 0.2 is 0.30000000000000004; times 1e10 it rounds to 3000000000, and dividing
  // back hands 0.3 to the formatter.
  return zr::os::shortestNumber(d);
}

} // namespace

// Invalid and null variants print empty. Doubles and floats go through formatNumber's rounding,
// and dates and date-times use fixed yyyy-MM-dd patterns. Every other type, integers included,
// uses QVariant's own toString().
QString valueText(const QVariant &v) {
  if (!v.isValid() || v.isNull())
    return {};
  switch (v.typeId()) {
  case QMetaType::Double:
  case QMetaType::Float: return formatNumber(v.toDouble());
  case QMetaType::QDate: return v.toDate().toString(u"yyyy-MM-dd");
  case QMetaType::QDateTime: return v.toDateTime().toString(u"yyyy-MM-dd hh:mm:ss");
  default: return v.toString();
  }
}

namespace {

// Combines one horizontal and one vertical Qt alignment, plus TextWordWrap for wrapping cells. Any
// value other than Left or Center falls to AlignRight, and any other than Top or Middle falls to
// AlignBottom.
int qtFlags(const Cell &c) {
  int f = c.align == HAlign::Left     ? Qt::AlignLeft
          : c.align == HAlign::Center ? Qt::AlignHCenter
                                      : Qt::AlignRight;
  f |= c.valign == VAlign::Top      ? Qt::AlignTop
       : c.valign == VAlign::Middle ? Qt::AlignVCenter
                                    : Qt::AlignBottom;
  if (c.wrap)
    f |= Qt::TextWordWrap;
  return f;
}

} // namespace

// State a Document holds. The source pointers are dereferenced again on every render, so the
// sources must still exist while pages are drawn. compile() must run before paginate(), which
// reads bandHeight, and both must run before render().
struct LaidOutReport {
  Template t;
  const DataSource *m = nullptr, *d = nullptr;
  const DataSource *rep = nullptr; // the repeating source: M, or D in master-detail reports
  Band repBand = Band::Detail;
  QHash<QString, QString> vars;
  QString date, time;
  // Template row indices of each band in template order; a band's rows need not be adjacent in the
  // template.
  QList<int> bandRows[kBandCount];
  double bandHeight[kBandCount] = {};
  QList<double> rowY;        // offset of each template row inside its band
  QList<CompiledCell> cells; // row * columns + col
  QList<PagePlan> pages;
  // Because Sum() is cached on first use, rows added to the source after that point do not change
  // it, while SumPage() is recomputed on every render.
  mutable QHash<int, double> totals; // Sum() per summed field, computed once

  // The M row that non-repeating cells print. It is the source's current row clamped into range,
  // so a cursor past the end prints the last row; -1 when M is absent or empty.
  int masterRow() const {
    if (!m || m->rowCount() == 0)
      return -1;
    return std::clamp(m->currentRow(), 0, m->rowCount() - 1);
  }

  static double number(const QVariant &v, bool *ok) {
    if (v.isNull()) {
      *ok = false;
      return 0;
    }
    return v.toDouble(ok);
  }

  // Adds a field's numeric values over repeating rows [first, end) and skips rows that do not
  // convert. Example: 1.5, NULL, "x", 2 over [0, 4) give 3.5.
  double sum(int field, int first, int end) const {
    double s = 0;
    bool ok;
    end = std::min(end, rep->rowCount()); // a source that shrank since the layout
    for (int r = first; r < end; ++r) {
      const double x = number(rep->value(r, field), &ok);
      if (ok)
        s += x;
    }
    return s;
  }

  // Builds a cell's text for one band instance. A record >= 0 selects the row of the repeating
  // source, and the other source falls back to its current row. Records -1 (master bands) make
  // repeating false, so the serial token prints nothing there.
  QString evaluate(const QList<Token> &tokens, int page, int record) const {
    QString out;
    const bool repeating = record >= 0;
    // In an M report the record indexes M. In MD it indexes D, and master fields stay on M's
    // current row.
    const int mrow = repeating && rep == m ? record : masterRow();
    const int drow = repeating && rep == d
                         ? record
                         : (d && d->rowCount() ? std::clamp(d->currentRow(), 0, d->rowCount() - 1) : -1);
    for (const Token &k : tokens) {
      switch (k.kind) {
      case Tok::Literal: out += k.text; break;
      case Tok::MField:
        // A field index of -1, meaning the source has no field of that name, prints nothing. The
        // row is bounded again because the source may have shrunk since layout.
        if (k.field >= 0 && mrow >= 0 && mrow < m->rowCount())
          out += valueText(m->value(mrow, k.field));
        break;
      case Tok::DField:
        if (k.field >= 0 && drow >= 0 && drow < d->rowCount())
          out += valueText(d->value(drow, k.field));
        break;
      case Tok::Serial:
        // Serial numbers are 1-based: record 0 prints 1.
        if (repeating)
          out += QString::number(record + 1);
        break;
      case Tok::SumPage:
        // A page without repeating rows sums the empty range [0, 0) and prints 0. Otherwise only
        // this page's rows are summed; for example a plan range of [30, 60) sums records 30 to 59.
        if (k.sumField >= 0)
          out += formatNumber(sum(k.sumField, pages[page].firstRecord < 0 ? 0 : pages[page].firstRecord,
                                  pages[page].firstRecord < 0 ? 0 : pages[page].endRecord));
        break;
      case Tok::Sum:
        // A column whose repeating band names no field gets sumField -1, so its Sum() prints
        // nothing.
        if (k.sumField >= 0) {
          auto it = totals.find(k.sumField);
          if (it == totals.end())
            it = totals.insert(k.sumField, sum(k.sumField, 0, rep->rowCount()));
          out += formatNumber(*it);
        }
        break;
      case Tok::PageNum: out += QString::number(page + 1); break;
      case Tok::PageCount: out += QString::number(pages.size()); break;
      case Tok::PageNumSlash: out += QString::number(page + 1) % u'/' % QString::number(pages.size()); break;
      // Uses the 1-based page number and the total page count of the finished plan, like the slash
      // form above.
      case Tok::PageNumDash:
        out += u"第" % QString::number(page + 1) % u"页 共" % QString::number(pages.size()) % u"页";
        break;
      case Tok::Date: out += date; break;
      case Tok::Time: out += time; break;
      case Tok::DateTime: out += date % u' ' % time; break;
      // A variable name that was never set prints empty.
      case Tok::Var: out += vars.value(k.text); break;
      }
    }
    return out;
  }

  // Runs once per layout and fills every derived table: column x positions, each row's offset
  // inside its band, band heights, covered flags for merged areas, the field each column sums, and
  // tokens plus geometry for every uncovered cell.
  void compile() {
    const int nc = t.columnCount();
    cells.resize(t.rowCount() * nc);
    // xs[c] is column c's left edge, starting at the left margin, and xs[nc] is the right edge of
    // the last column. Example: left 10 with widths 20 and 30 gives 10, 30, 60.
    QList<double> xs(nc + 1, t.page.left);
    for (int c = 0; c < nc; ++c)
      xs[c + 1] = xs[c] + t.columns[c];
    rowY.resize(t.rowCount());
    // Each band's rows stack in template order, so rowY is the running height of that band before
    // the row, and bandHeight ends as the band's total.
    for (int r = 0; r < t.rowCount(); ++r) {
      const Band b = t.rows[r].band;
      rowY[r] = bandHeight[int(b)];
      bandRows[int(b)].append(r);
      bandHeight[int(b)] += t.rows[r].height;
    }
    for (int r = 0; r < t.rowCount(); ++r)
      for (int c = 0; c < nc; ++c) {
        const Cell &x = t.cell(r, c);
        // Every position of a merge except its top-left owner is marked covered, so it gets no
        // tokens and is never drawn.
        if (x.rowSpan > 1 || x.colSpan > 1)
          for (int rr = r; rr < r + x.rowSpan; ++rr)
            for (int cc = c; cc < c + x.colSpan; ++cc)
              if (rr != r || cc != c)
                cells[rr * nc + cc].covered = true;
      }
    // Which field each column sums: the first field marker of the repeating band in that column.
    QHash<int, int> sumFieldOfColumn;
    // Only the first repeating-band row that names a field in a column decides it; the contains
    // check skips later rows. A name the source lacks gives -1.
    for (int r : std::as_const(bandRows[int(repBand)]))
      for (int c = 0; c < nc; ++c) {
        if (sumFieldOfColumn.contains(c))
          continue;
        QStringList mf, df;
        Template::fieldsIn(t.cell(r, c).text, &mf, &df);
        const QStringList &names = rep == d ? df : mf;
        if (!names.isEmpty() && rep)
          sumFieldOfColumn.insert(c, rep->fieldIndex(names.first()));
      }

    // Groups 1 ({name}) and 3 (#T1.name) are M fields, 2 ([name]) is a D field, and 4 (<name>) is
    // a function or variable. The field alternatives are the same as in Template::fieldsIn, so sum
    // columns and tokens read the same markers.
    static const QRegularExpression re(
        QStringLiteral(R"(\{([^{}]*)\}|\[([^\[\]]*)\]|#T1\.([^\s{}\[\]<>]+)|<([^<>]*)>)"));
    // Angle-bracket names found here become function tokens. Any other name, including other names
    // Template accepts as functions, becomes a Var token.
    static const QHash<QString, Tok> functions{{QStringLiteral("序号"), Tok::Serial},
                                               {QStringLiteral("SumPage()"), Tok::SumPage},
                                               {QStringLiteral("Sum()"), Tok::Sum},
                                               {QStringLiteral("PageNum"), Tok::PageNum},
                                               {QStringLiteral("PageCount"), Tok::PageCount},
                                               {QStringLiteral("PageNum/"), Tok::PageNumSlash},
                                               {QStringLiteral("PageNum-"), Tok::PageNumDash},
                                               {QStringLiteral("Date"), Tok::Date},
                                               {QStringLiteral("Time"), Tok::Time},
                                               {QStringLiteral("DateTime"), Tok::DateTime}};
    for (int r = 0; r < t.rowCount(); ++r)
      for (int c = 0; c < nc; ++c) {
        CompiledCell &cc = cells[r * nc + c];
        if (cc.covered)
          continue;
        const Cell &x = t.cell(r, c);
        // Height adds up the spanned rows and width the spanned columns; validate() has already
        // kept spans inside the grid.
        for (int rr = r; rr < r + x.rowSpan; ++rr)
          cc.height += t.rows[rr].height;
        cc.x = xs[c];
        cc.width = xs[c + x.colSpan] - xs[c];
        cc.flags = qtFlags(x);
        cc.font = x.font.isEmpty() ? t.font : x.font;
        cc.size = x.size > 0 ? x.size : t.fontSize;
        // at marks the end of the previous match, and the text between matches becomes Literal
        // tokens. Example: "Total {amt} kg" gives Literal "Total ", MField amt, Literal " kg".
        qsizetype at = 0;
        for (auto it = re.globalMatch(x.text); it.hasNext();) {
          const auto mt = it.next();
          if (mt.capturedStart() > at)
            cc.tokens.append({Tok::Literal, x.text.mid(at, mt.capturedStart() - at)});
          at = mt.capturedEnd();
          if (mt.capturedStart(1) >= 0 || mt.capturedStart(3) >= 0) {
            const QString name = mt.captured(mt.capturedStart(1) >= 0 ? 1 : 3);
            // Without an M source the field index is -1 and the token prints empty.
            cc.tokens.append({Tok::MField, {}, m ? m->fieldIndex(name) : -1});
          } else if (mt.capturedStart(2) >= 0) {
            cc.tokens.append({Tok::DField, {}, d ? d->fieldIndex(mt.captured(2)) : -1});
          } else {
            const QString name = mt.captured(4);
            const auto f = functions.constFind(name);
            Token k{f == functions.constEnd() ? Tok::Var : *f, name};
            // Sum functions take the field summed by their own column, whichever band the cell
            // lies in.
            if (k.kind == Tok::SumPage || k.kind == Tok::Sum)
              k.sumField = sumFieldOfColumn.value(c, -1);
            cc.tokens.append(k);
          }
        }
        if (at < x.text.size())
          cc.tokens.append({Tok::Literal, x.text.mid(at)});
      }
  }

  // Plans pages top to bottom. The page header goes at the top of every page, then the report
  // header, and in MD reports one master Detail band. Each page gets the column heading before its
  // first repeating row, then one repeating band per record, optional filler rows, and the report
  // footer. Space for the page footer is reserved through limit; render() draws that footer.
  void paginate(bool addSpace) {
    const double top = t.page.top;
    // Bottom of the usable area: sheet height minus the bottom margin and the page-footer band,
    // which render() draws at this spot on every page.
    const double limit = t.page.sheetHeight() - t.page.bottom - bandHeight[int(Band::PageFooter)];
    const double hHead = bandHeight[int(Band::ColumnHeading)];
    const double hRep = bandHeight[int(repBand)];
    // Tolerance so that a block ending exactly at the limit still fits despite rounding in summed
    // heights.
    constexpr double eps = 1e-6;
    double y = 0;
    bool body = false;    // something besides the page header is on the page
    bool heading = false; // the column heading is on this page
    bool anyHeading = false;
    // Starts a page and places its page header. body stays false, because a header alone does not
    // make the page non-empty.
    auto newPage = [&] {
      pages.append(PagePlan{});
      y = top;
      body = heading = false;
      if (bandHeight[int(Band::PageHeader)] > 0) {
        pages.last().items.append({Band::PageHeader, -1, y});
        y += bandHeight[int(Band::PageHeader)];
      }
    };
    auto fits = [&](double h) { return y + h <= limit + eps; };
    // A block that does not fit starts a page, unless the page is still empty: a block taller
    // than the page is printed cut rather than looping for ever.
    auto place = [&](Band b, int record, double h) {
      if (!fits(h) && body)
        newPage();
      pages.last().items.append({b, record, y});
      y += h;
      body = true;
    };
    // When the heading still has to go on this page, the room check covers band plus heading, so
    // both move to a new page together. Record -2 marks a filler row, which does not extend the
    // page's record range.
    auto placeRepeating = [&](int record) {
      if (!fits(hRep + (heading ? 0 : hHead)) && body)
        newPage();
      if (!heading) {
        if (hHead > 0)
          place(Band::ColumnHeading, -1, hHead);
        heading = anyHeading = true;
      }
      if (hRep > 0)
        place(repBand, record, hRep);
      if (record >= 0) {
        PagePlan &p = pages.last();
        if (p.firstRecord < 0)
          p.firstRecord = record;
        p.endRecord = record + 1;
      }
    };

    newPage();
    if (bandHeight[int(Band::ReportHeader)] > 0)
      place(Band::ReportHeader, -1, bandHeight[int(Band::ReportHeader)]);
    // In MD reports the Detail band carries master fields and prints once, before the sub-detail
    // rows.
    if (repBand == Band::SubDetail && bandHeight[int(Band::Detail)] > 0)
      place(Band::Detail, -1, bandHeight[int(Band::Detail)]);
    const int n = rep ? rep->rowCount() : 0;
    for (int r = 0; r < n; ++r)
      placeRepeating(r);
    // With no records at all, the heading still prints once.
    if (!anyHeading && hHead > 0)
      place(Band::ColumnHeading, -1, hHead), heading = true;
    const double hFoot = bandHeight[int(Band::ReportFooter)];
    // The footer moves to a new page before any fillers are added, so fillers fill the page the
    // footer ends on.
    if (hFoot > 0 && !fits(hFoot) && body)
      newPage();
    // Fillers are added while one more row, the heading if still missing, and the footer all fit.
    // Example: 40 mm left, 6 mm rows and a 10 mm footer give 5 fillers, and the footer then ends
    // exactly at the limit.
    if (addSpace && hRep > 0)
      while (fits(hRep + (heading ? 0 : hHead) + hFoot))
        placeRepeating(-2);
    if (hFoot > 0)
      place(Band::ReportFooter, -1, hFoot);
  }

  // Draws one page from its plan. Each placement draws the uncovered cells of its band's rows at
  // placement y plus the row's band offset; filler placements draw borders only. Text that
  // evaluates empty adds no text item, but the cell's borders are still drawn.
  Page render(int index) const {
    Page page;
    page.width = t.page.sheetWidth();
    page.height = t.page.sheetHeight();
    const int nc = t.columnCount();
    auto drawBand = [&](Band b, int record, double y) {
      for (int r : bandRows[int(b)]) {
        const double ry = y + rowY[r];
        for (int c = 0; c < nc; ++c) {
          const CompiledCell &cc = cells[r * nc + c];
          if (cc.covered)
            continue;
          const QRectF rect(cc.x, ry, cc.width, cc.height);
          if (record != -2 && !cc.tokens.isEmpty()) {
            QString s = evaluate(cc.tokens, index, record);
            if (!s.isEmpty()) {
              const Cell &x = t.cell(r, c);
              page.texts.append({rect, std::move(s), cc.font, cc.size, x.bold, cc.flags});
            }
          }
          // Borders come from the owner cell and run around the whole merged rectangle.
          const unsigned bd = t.cell(r, c).borders;
          if (bd & BorderTop)
            page.lines.append(QLineF(rect.topLeft(), rect.topRight()));
          if (bd & BorderBottom)
            page.lines.append(QLineF(rect.bottomLeft(), rect.bottomRight()));
          if (bd & BorderLeft)
            page.lines.append(QLineF(rect.topLeft(), rect.bottomLeft()));
          if (bd & BorderRight)
            page.lines.append(QLineF(rect.topRight(), rect.bottomRight()));
        }
      }
    };
    for (const Placement &p : pages[index].items)
      drawBand(p.band, p.record, p.y);
    // The page footer is not in the plan. It is drawn on every page in the space paginate() kept
    // free above the bottom margin.
    if (bandHeight[int(Band::PageFooter)] > 0)
      drawBand(Band::PageFooter, -1,
               t.page.sheetHeight() - t.page.bottom - bandHeight[int(Band::PageFooter)]);
    return page;
  }
};

Document::Document() = default;
Document::~Document() = default;
Document::Document(Document &&) noexcept = default;
Document &Document::operator=(Document &&) noexcept = default;
// A default-constructed or moved-from Document has no layout and reports zero pages.
int Document::pageCount() const {
  return d ? int(d->pages.size()) : 0;
}
// An out-of-range index returns an empty Page. Each call builds the page's primitives again from
// the plan.
Page Document::page(int index) const {
  if (!d || index < 0 || index >= pageCount())
    return {};
  return d->render(index);
}
double Document::pageWidth() const {
  return d ? d->t.page.sheetWidth() : 0;
}
double Document::pageHeight() const {
  return d ? d->t.page.sheetHeight() : 0;
}

TReportRunTime::TReportRunTime() = default;
TReportRunTime::~TReportRunTime() = default;

// Only the pointer is stored; registering a name again replaces the earlier source.
void TReportRunTime::addDataSource(const QString &name, DataSource *source) {
  m_sources.insert(name, source);
}

void TReportRunTime::setReportFile(const QString &path) {
  m_template = Template::load(path);
}
void TReportRunTime::loadFromStream(const QByteArray &body) {
  m_template = Template::fromBytes(body);
}

// A letter is resolved in this order: the source given to setDataSet (for M only), then the first
// SetData line for that letter, whose name is looked up among registered sources, then a source
// registered under the letter itself. A matching line naming an unregistered source yields null
// without the fallback. Example: "SetDataSet( D , Lines );" binds D to "Lines".
DataSource *TReportRunTime::source(QChar letter) const {
  if (letter == u'M' && m_printed)
    return m_printed;
  static const QRegularExpression line(
      QStringLiteral(R"(^\s*SetDataSet\(\s*([MD])\s*,\s*([^)]*?)\s*\)\s*;?\s*$)"));
  for (const QString &l : SetData) {
    const auto mt = line.match(l);
    if (mt.hasMatch() && mt.captured(1) == letter)
      return m_sources.value(mt.captured(2));
  }
  return m_sources.value(QString(letter));
}

// Validates, binds sources and lays out. The Document gets its own copy of the template, so later
// edits do not affect it. M is always required, and D only in MD reports. The time comes from
// setClock, or is read once, so every page shows the same date and time.
Document TReportRunTime::run() const {
  m_template.validate();
  auto d = std::make_unique<LaidOutReport>();
  d->t = m_template;
  d->m = source(u'M');
  d->d = source(u'D');
  const bool md = m_template.type == u"MD";
  if (!d->m)
    throw TemplateError(QStringLiteral("没有打印数据集"));
  if (md && !d->d)
    throw TemplateError(QStringLiteral("主从报表没有从表数据集"));
  d->rep = md ? d->d : d->m;
  d->repBand = md ? Band::SubDetail : Band::Detail;
  d->vars = m_vars;
  const QDateTime now = m_clock.isValid() ? m_clock : QDateTime::currentDateTime();
  d->date = now.date().toString(u"yyyy-MM-dd");
  d->time = now.time().toString(u"hh:mm:ss");
  d->compile();
  d->paginate(AddSpace);
  Document doc;
  doc.d = std::move(d);
  return doc;
}

} // namespace zr::report

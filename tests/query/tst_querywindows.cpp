// The two search windows driven as a clerk would: the loan query (status find, sort choice,
// the overdue preset, into an open window too) and the item query (category and below, the
// find with the stamp columns, quoted values, the value pop-up, the buttons below the list).
#include "catalogue/archivetypes.h"
#include "catalogue/tselectarchivestyperootform.h"
#include "controls/find/findforms.h"
#include "controls/tselectform.h"
#include "controls/tzrndbgrid.h"
#include "controls/tzrpanel.h"
#include "controls/tzrtreeview.h"
#include "framework/forms/linkedwindows.h"
#include "framework/zrquery.h"
#include "platform/workbook/sheetreader.h"
#include "printing/tselectprinttableform.h"
#include "query/itemquery.h"
#include "query/lending.h"
#include "query/tqueryarchivedetailform.h"
#include "query/tqueryarchivelendform.h"
#include "tests/query/querytestbase.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>

using namespace zr::query;
using Step = std::function<int(QDialog &)>;

namespace {

Step chooseTop(int index) {
  return [index](QDialog &d) {
    auto &c = static_cast<zr::catalogue::TSelectArchivesTypeRootForm &>(d);
    c.ZRTreeView->setCurrentItem(c.ZRTreeView->topLevelItem(index));
    c.Button_ok->click();
    return c.result();
  };
}

// One find line: column by caption, relation by word, value typed (or chosen by the pop-up).
Step find(const QString &caption, const QString &relation, const QString &value,
          std::function<void(zr::ctl::TZRFindForm &)> popup = {}) {
  return [=](QDialog &d) {
    auto &f = static_cast<zr::ctl::TZRFindForm &>(d);
    f.ComboBoxField->setCurrentIndex(f.ComboBoxField->findText(caption));
    if (!relation.isEmpty() && f.ComboBoxRelation->isEnabled())
      f.ComboBoxRelation->setCurrentIndex(f.ComboBoxRelation->findText(relation));
    if (popup)
      popup(f);
    else
      f.EditValue->setText(value);
    f.ButtonAdd->click();
    f.ButtonOk->click();
    return f.result();
  };
}

Step allData() {
  return [](QDialog &d) {
    auto &f = static_cast<zr::ctl::TZRFindForm &>(d);
    f.ButtonAll->click();
    return f.result();
  };
}

Step cancel() {
  return [](QDialog &d) {
    d.reject();
    return d.result();
  };
}

Step sortBy(int choice) {
  return [choice](QDialog &d) {
    auto &f = static_cast<zr::ctl::TSelectItemForm &>(d);
    f.RadioGroup->button(choice)->setChecked(true);
    f.ButtonOk->click();
    return f.result();
  };
}

} // namespace

class TestQueryWindows : public QObject {
  Q_OBJECT
  zr::test::QueryFixture fx;

  QStringList column(zr::data::Dataset *ds, const QString &field) {
    QStringList out;
    ds->first();
    while (!ds->eof()) {
      out << ds->fieldByName(field)->asString();
      ds->next();
    }
    ds->first();
    return out;
  }
  template <typename W> W *open() {
    auto *w = new W(fx.main.get());
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    QApplication::setActiveWindow(w);
    return w;
  }
  void selectNode(zr::query::TQueryTreeForm *w, const QString &id) {
    auto *tree = w->ZRTreeView;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      if (zr::controls::TZRTreeView::NodeId(*it) == id) {
        tree->setCurrentItem(*it);
        return;
      }
    // not loaded yet: open the parents on the way
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      if (id.startsWith(zr::controls::TZRTreeView::NodeId(*it)))
        (*it)->setExpanded(true);
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      if (zr::controls::TZRTreeView::NodeId(*it) == id)
        tree->setCurrentItem(*it);
  }

private slots:
  void init() {
    fx.setUp();
    const auto sub = zr::catalogue::AddArchiveType(*fx.db, fx.env->dataDir(), u"201"_qs, u"收文"_qs, {},
                                                   u"管理员"_qs, u"2024-01-01"_qs);
    QVERIFY(sub.ok());
    QCOMPARE(sub.id, u"201001"_qs);
    fx.volume(u"A1"_qs, u"201"_qs, u"W-1"_qs, u"卷一"_qs);
    fx.volume(u"A2"_qs, u"201001"_qs, u"W-2"_qs, u"卷二"_qs);
    fx.volume(u"A3"_qs, u"202"_qs, u"K-1"_qs, u"卷三"_qs);
  }
  void cleanup() {
    zr::fw::RegisterLinkedWindow(u"ShowArchivesForm"_qs, {});
    zr::fw::RegisterLinkedWindow(u"SelectArchivesDetailForm"_qs, {});
    fx.tearDown();
  }

  // The loan query: 未归还 lists exactly the open loans of the category and below it, in the
  // order chosen; another top-level category starts without a find; a cancelled find shows
  // nothing.
  void loanQueryFindsByStatus() {
    fx.loan(u"A1"_qs, u"L1"_qs, {});
    fx.loan(u"A2"_qs, u"L2"_qs, u"2099-01-01"_qs, {}, u"2023-05-01"_qs);
    fx.loan(u"A1"_qs, u"L3"_qs, {}, u"2024-02-01"_qs);
    fx.loan(u"A3"_qs, u"L4"_qs, {});
    fx.steps << chooseTop(0) << find(u"状态"_qs, {}, {}, [this](zr::ctl::TZRFindForm &f) {
      fx.steps.prepend([](QDialog &d) {
        auto &s = static_cast<zr::ctl::TFindStatusForm &>(d);
        s.ComboBox->setCurrentIndex(s.ComboBox->findText(u"未归还"_qs));
        s.ButtonOk->click();
        return s.result();
      });
      f.ButtonValue->click();
    }) << sortBy(2);
    auto *w = open<TQueryArchiveLendForm>();
    QVERIFY2(fx.steps.isEmpty(), qPrintable(fx.modalTitles.join(u',')));
    QCOMPARE(w->windowTitle(), u"档案借阅记录查询管理窗口"_qs);
    QCOMPARE(fx.modalTitles, (QStringList{u"档案类别选择窗口"_qs, u"档案借阅查找窗口"_qs, u"状态选择窗口"_qs,
                                          u"排序选择窗口"_qs}));
    QCOMPARE(column(w->Query, u"LEND_ID"_qs), (QStringList{u"L2"_qs, u"L1"_qs})); // by loan date
    QVERIFY(w->ZR3DLabel1->text().startsWith(u"查找条件："_qs));
    QVERIFY(w->ZR3DLabel1->text().contains(u"未归还"_qs));
    QCOMPARE(w->SpeedButton2->text(), zr::db::ItemTitle);
    QVERIFY(!w->button_add->isVisible() && !w->button_save->isVisible() && w->button_find->isVisible());
    // a sub-category keeps the find
    selectNode(w, u"201001"_qs);
    QCOMPARE(column(w->Query, u"LEND_ID"_qs), QStringList{u"L2"_qs});
    // another top-level category starts over
    selectNode(w, u"202"_qs);
    QCOMPARE(column(w->Query, u"LEND_ID"_qs), QStringList{u"L4"_qs});
    QCOMPARE(w->ZR3DLabel1->text(), u"查找条件："_qs);
    // 已归还 through F10, then sorted by the volume number
    selectNode(w, u"201"_qs);
    fx.steps << find(u"状态"_qs, {}, {}, [this](zr::ctl::TZRFindForm &f) {
      fx.steps.prepend([](QDialog &d) {
        auto &s = static_cast<zr::ctl::TFindStatusForm &>(d);
        s.ComboBox->setCurrentIndex(s.ComboBox->findText(u"已归还"_qs));
        s.ButtonOk->click();
        return s.result();
      });
      f.ButtonValue->click();
    }) << sortBy(3);
    w->button_find->click();
    QCOMPARE(column(w->Query, u"LEND_ID"_qs), QStringList{u"L3"_qs});
    w->close();

    fx.steps << chooseTop(0) << cancel() << cancel();
    auto *v = open<TQueryArchiveLendForm>();
    QCOMPARE(v->ZR3DLabel1->text(), u"查找条件：不显示资料"_qs);
    QCOMPARE(v->Query->recordCount(), 0);
    v->SpeedButton1->click();
    QCOMPARE(fx.said().last(), u"没有档案借阅记录,不能显示档案资料"_qs);
    v->SpeedButton2->click();
    QCOMPARE(fx.said().last(), u"没有档案记录不能有档案的"_qs + zr::db::ItemTitle);
    v->close();
  }

  // The reminder's condition lists every counted loan whatever its category, and the label says
  // so; an open window takes a new preset; the item window opens read-only for the row's volume.
  void loanQueryPreset() {
    const QDate today = QDate::fromString(zr::db::WorkingDate, u"yyyy-MM-dd"_qs);
    auto day = [&](int offset) { return today.addDays(offset).toString(u"yyyy-MM-dd"_qs); };
    fx.loan(u"A1"_qs, u"L1"_qs, day(-1), {}, day(-30));
    fx.loan(u"A3"_qs, u"L2"_qs, day(-2), {}, day(-30));
    fx.loan(u"A2"_qs, u"L3"_qs, day(0), {}, day(-30));
    fx.loan(u"GONE"_qs, u"L4"_qs, day(-5), {}, day(-30));
    QCOMPARE(OverdueCount(*fx.db, zr::db::WorkingDate), 2);
    fx.steps << sortBy(1);
    auto *w = new TQueryArchiveLendForm(fx.main.get());
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->ApplyPreset({OverdueCondition(zr::db::WorkingDate), {}});
    w->show();
    QCOMPARE(fx.modalTitles, QStringList{u"排序选择窗口"_qs}); // no category to choose first
    QCOMPARE(column(w->Query, u"LEND_ID"_qs), (QStringList{u"L1"_qs, u"L2"_qs}));
    QCOMPARE(w->ZR3DLabel1->text(), OverdueLabel(zr::db::WorkingDate));
    // a node narrows it; the reminder again into the open window widens it
    selectNode(w, u"202"_qs);
    QCOMPARE(column(w->Query, u"LEND_ID"_qs), QStringList{u"L2"_qs});
    fx.loan(u"A2"_qs, u"L5"_qs, day(-3), {}, day(-30));
    w->ApplyPreset({OverdueCondition(zr::db::WorkingDate), {}});
    QCOMPARE(column(w->Query, u"LEND_ID"_qs), (QStringList{u"L1"_qs, u"L2"_qs, u"L5"_qs}));
    // the items of the row's volume, read-only
    zr::fw::TLinkedWindowArgs seen;
    bool wasDisabled = false;
    zr::fw::RegisterLinkedWindow(u"SelectArchivesDetailForm"_qs, [&](const zr::fw::TLinkedWindowArgs &a) {
      seen = a;
      wasDisabled = !w->SpeedButton2->isEnabled();
    });
    w->Query->last();
    w->SpeedButton2->click();
    QVERIFY(wasDisabled);
    QVERIFY(w->SpeedButton2->isEnabled());
    QCOMPARE(seen.volumeKey, u"A2"_qs);
    QCOMPARE(seen.extra.value(u"browseOnly"_qs).toBool(), true);
    QVERIFY(!seen.rights.Add);
    QCOMPARE(seen.idCaption, u"档案编号"_qs);
    // its own print list: the loan columns with the volume number and name
    QVERIFY(seen.linkedPrintFields);
    QStringList printed;
    for (const auto &p : *seen.linkedPrintFields)
      printed << p.FieldName;
    QVERIFY(printed.contains(u"LEND_ID"_qs) && printed.contains(u"ARCHIVE_NAME"_qs));
    w->close();
  }

  // Each item row names its volume: the volume's archive number and name are the first columns of
  // the grid and of the export. A click on a heading sorts the list by that column (a volume
  // column too), a second click the other way round, through the statement the sort chooser
  // gives; another node under the same category keeps that order; no chooser comes up.
  void itemQueryVolumeColumnsAndHeadingSort() {
    auto item = [&](const QString &vol, const QString &key, const QString &number, const QString &name) {
      fx.db->exec(u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,DETAIL_ARCHIVE_ID,"
                  u"DETAIL_ARCHIVE_NAME) VALUES('" %
                  vol % u"','" % key % u"','" % number % u"','" % name % u"')");
    };
    item(u"A1"_qs, u"C1"_qs, u"0001"_qs, u"b"_qs);
    item(u"A2"_qs, u"C2"_qs, u"0001"_qs, u"c"_qs);
    item(u"A1"_qs, u"C3"_qs, u"0002"_qs, u"a"_qs);
    fx.steps << chooseTop(0) << allData();
    auto *w = open<TQueryArchiveDetailForm>();
    QVERIFY2(fx.steps.isEmpty(), qPrintable(fx.said().join(u'|')));
    auto *grid = w->DBGrid1;
    QHeaderView *header = grid->horizontalHeader();
    // the columns the user sees, left to right
    QStringList shownFields, shownCaptions;
    for (int v = 0; v < header->count(); ++v) {
      const int logical = header->logicalIndex(v);
      if (!grid->isColumnHidden(logical) && grid->columnWidth(logical) > 0) {
        shownFields << w->Query->field(logical)->name();
        shownCaptions << w->Query->field(logical)->displayLabel;
      }
    }
    QCOMPARE(shownFields.mid(0, 3),
             (QStringList{u"ARCHIVE_ID"_qs, u"ARCHIVE_NAME"_qs, u"DETAIL_ARCHIVE_ID"_qs}));
    QCOMPARE(shownCaptions.mid(0, 2), (QStringList{u"档案编号"_qs, u"档案名称"_qs}));
    QCOMPARE(column(w->Query, u"ARCHIVE_ID"_qs), (QStringList{u"W-1"_qs, u"W-2"_qs, u"W-1"_qs}));
    QCOMPARE(column(w->Query, u"ARCHIVE_NAME"_qs), (QStringList{u"卷一"_qs, u"卷二"_qs, u"卷一"_qs}));
    QStringList exported;
    for (const auto &p : w->ItemPrintFields)
      exported << p.FieldName;
    QCOMPARE(exported.mid(0, 3),
             (QStringList{u"ARCHIVE_ID"_qs, u"ARCHIVE_NAME"_qs, u"DETAIL_ARCHIVE_ID"_qs}));

    const int titles = int(fx.modalTitles.size());
    auto clickHeading = [&](const QString &field) {
      const int col = grid->columnOf(field);
      QTest::mouseClick(
          header->viewport(), Qt::LeftButton, {},
          QPoint(header->sectionViewportPosition(col) + header->sectionSize(col) / 2, header->height() / 2));
    };
    clickHeading(u"DETAIL_ARCHIVE_NAME"_qs);
    QCOMPARE(column(w->Query, u"DETAIL_RECORD_ID"_qs), (QStringList{u"C3"_qs, u"C1"_qs, u"C2"_qs}));
    QCOMPARE(w->OrderClause, u" ORDER BY DETAIL_ARCHIVE_NAME"_qs);
    QVERIFY(w->Query->sql().endsWith(w->OrderClause));
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), grid->columnOf(u"DETAIL_ARCHIVE_NAME"_qs));
    clickHeading(u"DETAIL_ARCHIVE_NAME"_qs);
    QCOMPARE(column(w->Query, u"DETAIL_RECORD_ID"_qs), (QStringList{u"C2"_qs, u"C1"_qs, u"C3"_qs}));
    QCOMPARE(w->OrderClause, u" ORDER BY DETAIL_ARCHIVE_NAME DESC"_qs);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    clickHeading(u"ARCHIVE_ID"_qs);
    QCOMPARE(column(w->Query, u"ARCHIVE_ID"_qs), (QStringList{u"W-1"_qs, u"W-1"_qs, u"W-2"_qs}));
    clickHeading(u"ARCHIVE_ID"_qs);
    QCOMPARE(column(w->Query, u"ARCHIVE_ID"_qs), (QStringList{u"W-2"_qs, u"W-1"_qs, u"W-1"_qs}));
    // a node under the same category keeps the order
    selectNode(w, u"201001"_qs);
    QCOMPARE(w->OrderClause, u" ORDER BY ARCHIVE_ID DESC"_qs);
    QCOMPARE(column(w->Query, u"DETAIL_RECORD_ID"_qs), QStringList{u"C2"_qs});
    QCOMPARE(fx.modalTitles.size(), titles);
    w->close();
  }

  // The item query: the items of the category and below, by item number; a find on 建档人员
  // (a column of both tables) and a quoted name; the sub-category keeps the find; the footer.
  void itemQuery() {
    auto item = [&](const QString &vol, const QString &key, const QString &number, const QString &name,
                    const QString &creator) {
      fx.db->exec(u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,DETAIL_ARCHIVE_ID,"
                  u"DETAIL_ARCHIVE_NAME,CREATE_NAME) VALUES('" %
                  vol % u"','" % key % u"','" % number % u"','" % name % u"','" % creator % u"')");
    };
    item(u"A1"_qs, u"C1"_qs, u"003"_qs, u"O''Brien 报告"_qs, u"张三"_qs);
    item(u"A2"_qs, u"C2"_qs, u"001"_qs, u"通知"_qs, u"张三"_qs);
    item(u"A2"_qs, u"C3"_qs, u"002"_qs, u"纪要"_qs, u"王五"_qs);
    item(u"A3"_qs, u"C4"_qs, u"000"_qs, u"图纸"_qs, u"张三"_qs);
    fx.steps << chooseTop(0) << find(u"建档人员"_qs, u"等于"_qs, u"张三"_qs);
    auto *w = open<TQueryArchiveDetailForm>();
    QVERIFY2(fx.steps.isEmpty(), qPrintable(fx.said().join(u'|')));
    QCOMPARE(w->windowTitle(), u"档案明细资料查询窗口"_qs);
    QCOMPARE(fx.modalTitles, (QStringList{u"档案类别选择窗口"_qs, u"档案明细资料查找窗口"_qs}));
    QCOMPARE(column(w->Query, u"DETAIL_RECORD_ID"_qs), (QStringList{u"C2"_qs, u"C1"_qs}));
    QCOMPARE(column(w->Query, u"ARCHIVE_TYPE_ID"_qs), (QStringList{u"201001"_qs, u"201"_qs}));
    QCOMPARE(w->ZR3DLabel1->text().left(5), u"查找条件："_qs);
    QCOMPARE(w->DBGrid1->footerText(w->DBGrid1->columnOf(u"DETAIL_ARCHIVE_ID"_qs)), u"合计"_qs);
    QTRY_COMPARE(w->DBGrid1->footerText(w->DBGrid1->columnOf(u"DETAIL_ARCHIVE_NAME"_qs)), u"2"_qs);
    for (const QString &f : {u"CREATE_NAME"_qs, u"DETAIL_ARCHIVE_ID"_qs, u"DETAIL_RECORD_ID"_qs})
      for (const auto &c : w->Query->ColumnList())
        if (c.FieldName == f)
          QCOMPARE(c.TableAlias, u"A"_qs);
    selectNode(w, u"201001"_qs);
    QCOMPARE(column(w->Query, u"DETAIL_RECORD_ID"_qs), QStringList{u"C2"_qs});
    // a quote in the typed value is part of the value
    selectNode(w, u"201"_qs);
    fx.steps << find(u"资料名称"_qs, u"相似"_qs, u"O'Brien"_qs);
    w->button_find->click();
    QCOMPARE(column(w->Query, u"DETAIL_RECORD_ID"_qs), QStringList{u"C1"_qs});
    // all data, then the volume of the current row opens
    fx.steps << allData();
    w->button_find->click();
    QCOMPARE(column(w->Query, u"DETAIL_RECORD_ID"_qs), (QStringList{u"C2"_qs, u"C3"_qs, u"C1"_qs}));
    QCOMPARE(w->ZR3DLabel1->text(), u"查找条件："_qs);
    zr::fw::TLinkedWindowArgs seen;
    zr::fw::RegisterLinkedWindow(u"ShowArchivesForm"_qs,
                                 [&](const zr::fw::TLinkedWindowArgs &a) { seen = a; });
    w->Query->last();
    w->SpeedButton1->click();
    QCOMPARE(seen.volumeKey, u"A1"_qs);
    QCOMPARE(seen.extra.value(u"archiveTypeId"_qs).toString(), u"201"_qs);
    QCOMPARE(seen.topCategoryId, u"201"_qs);
    // a window that is not installed says so
    w->SpeedButton2->click();
    QCOMPARE(fx.said().last(), u"该功能尚未安装"_qs);
    QVERIFY(w->SpeedButton2->isEnabled());
    w->close();
  }

  // A small category's volumes lead to their items, a large one's items come in their order's
  // index: either way the list holds the same items in the same order, with or without a find.
  void itemStatementEitherWay_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("find");
    QTest::newRow("top level and below") << u"201"_qs << QString();
    QTest::newRow("sub-category") << u"201001"_qs << QString();
    QTest::newRow("another top level") << u"202"_qs << QString();
    QTest::newRow("no volumes") << u"203"_qs << QString();
    QTest::newRow("with a find") << u"201"_qs << u"(A.DETAIL_ARCHIVE_NAME LIKE '%纪要%')"_qs;
  }
  void itemStatementEitherWay() {
    QFETCH(QString, category);
    QFETCH(QString, find);
    int n = 0;
    for (const QString &vol : {u"A1"_qs, u"A2"_qs, u"A3"_qs})
      for (int i = 0; i < 4; ++i, ++n)
        fx.db->exec(
            u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,DETAIL_ARCHIVE_ID,"
            u"DETAIL_ARCHIVE_NAME) VALUES('" %
            vol % u"','C" % QString::number(n) % u"','" % QString::number((n * 5) % 7) % u"','" %
            (n % 3 ? u"纪要"_qs : u"通知"_qs) % u"')");
    zr::query::ItemQuery q;
    q.categoryCondition = zr::query::ItemCategoryCondition(category);
    q.findCondition = find;
    q.order = u" ORDER BY DETAIL_ARCHIVE_ID, DETAIL_RECORD_ID"_qs;
    const QStringList byOrder = zr::test::column(*fx.db, q.statement());
    q.smallCategory = true;
    QVERIFY(q.statement().contains(u" IN (SELECT"));
    QCOMPARE(zr::test::column(*fx.db, q.statement()), byOrder);
    QCOMPARE(byOrder.isEmpty(), category == u"203");
  }

  // The loan list exported from its print window is headed by the captions the user knows, the
  // hidden keys too, and holds the rows shown.
  void loanQueryExcelHeadings() {
    fx.loan(u"A1"_qs, u"L1"_qs, u"2024-02-01"_qs);
    fx.loan(u"A2"_qs, u"L2"_qs, {}, u"2024-03-01"_qs);
    fx.steps << chooseTop(0) << allData();
    auto *w = open<TQueryArchiveLendForm>();
    QCOMPARE(w->Query->recordCount(), 2);
    const QString out = fx.env->root() + u"/loans.xlsx";
    fx.steps << [&](QDialog &d) {
      auto &f = static_cast<zr::printing::TSelectPrintTableForm &>(d);
      fx.prompts->get().queueFile(out);
      fx.prompts->get().queueAnswer(zr::ui::Answer::No); // not opened afterwards
      f.Button_Excel->click();
      return int(QDialog::Rejected);
    };
    w->button_print->click();
    QVERIFY(fx.steps.isEmpty());
    const auto sheet = zr::workbook::SheetReader::open(out);
    QCOMPARE(sheet->headings(),
             (QStringList{u"借阅编号"_qs, u"借阅日期"_qs, u"借阅人员"_qs, u"档案编号"_qs, u"档案名称"_qs,
                          u"归还期限"_qs, u"归还日期"_qs, u"借阅备注"_qs, u"建档人员"_qs, u"建档日期"_qs,
                          u"修改人员"_qs, u"修改日期"_qs, u"档案记录编号"_qs, u"档案类别编号"_qs}));
    QStringList ids, fields;
    while (sheet->next(fields))
      ids << fields.first();
    QCOMPARE(ids, (QStringList{u"L1"_qs, u"L2"_qs}));
    w->close();
  }

  // Both query windows show the row's volume to every user; what lies under the row (the item
  // query's files and pictures, the loan query's items) needs the currency right on the window's
  // own program.
  void currencyRightGatesButtons_data() {
    QTest::addColumn<bool>("loans");
    QTest::addColumn<bool>("currency");
    QTest::addColumn<QList<bool>>("enabled"); // SpeedButton1, 2 (and 3)
    QTest::newRow("items without") << false << false << QList<bool>{true, false, false};
    QTest::newRow("items with") << false << true << QList<bool>{true, true, true};
    QTest::newRow("loans without") << true << false << QList<bool>{true, false};
    QTest::newRow("loans with") << true << true << QList<bool>{true, true};
  }
  void currencyRightGatesButtons() {
    QFETCH(bool, loans);
    QFETCH(bool, currency);
    QFETCH(QList<bool>, enabled);
    // the other window's program keeps its right, so only the window's own can close a button
    fx.db->exec(u"UPDATE SYS_RIGHT_TABLE SET CURRENCY_RIGHT = '" % QString(currency ? u"是"_qs : u"否"_qs) %
                u"' WHERE PROGRAM_ID = " % QString::number(loans ? 4 : 3));
    fx.steps << chooseTop(0) << cancel();
    QList<QToolButton *> buttons;
    QWidget *w = nullptr;
    if (loans) {
      auto *q = open<TQueryArchiveLendForm>();
      buttons = {q->SpeedButton1, q->SpeedButton2};
      w = q;
    } else {
      auto *q = open<TQueryArchiveDetailForm>();
      buttons = {q->SpeedButton1, q->SpeedButton2, q->SpeedButton3};
      w = q;
    }
    QList<bool> seen;
    for (QToolButton *b : buttons)
      seen << b->isEnabled();
    QCOMPARE(seen, enabled);
    w->close();
  }

  // Cancelling the find at opening shows nothing; with two sortable columns the sort chooser
  // offers them; the value pop-up of a text column lists the values holding the typed text.
  void itemQueryOpeningAndValues() {
    fx.db->exec(u"INSERT INTO "
                u"SYS_ARCHIVE_DETAIL_FIELD_TABLE(ARCHIVE_TYPE_ID,FIELD_NAME,FIELD_DISPLAY_NAME,FIELD_TYPE,"
                u"FIELD_FIND_TYPE,FIELD_ORDER_TYPE,FIELD_ORDER,FIELD_WIDTH,FIELD_DISPLAY_WIDTH) VALUES "
                u"('201','DETAIL_ARCHIVE_ID','件号','String','T','是',1,30,10),"
                u"('201','DETAIL_ARCHIVE_NAME','题名','String','T','否',2,160,30),"
                u"('201','DETAIL_TEXT_FIELD1','密级','String','DT','是',3,50,10)"_qs);
    fx.db->exec(u"INSERT INTO ZR_DETAIL_TEXT_FIELD1_TABLE(ARCHIVE_TYPE_ID,DETAIL_TEXT_FIELD1) VALUES "
                u"('201','秘''密'),('201','机密'),('202','秘''密级')"_qs);
    fx.db->exec(u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,DETAIL_ARCHIVE_ID,"
                u"DETAIL_ARCHIVE_NAME,DETAIL_TEXT_FIELD1) VALUES('A1','C1','2','甲','秘''密'),"
                u"('A1','C2','1','乙','机密')"_qs);
    fx.steps << chooseTop(0) << cancel();
    auto *w = open<TQueryArchiveDetailForm>();
    QCOMPARE(w->ZR3DLabel1->text(), u"查找条件：不显示资料"_qs);
    QCOMPARE(w->Query->recordCount(), 0);
    w->SpeedButton1->click();
    QCOMPARE(fx.said().last(), u"没有档案明细资料,不能显示档案资料"_qs);
    w->SpeedButton3->click();
    QCOMPARE(fx.said().last(), u"没有档案明细资料,不能有档案明细资料图片资料"_qs);
    QCOMPARE(w->SortCaptions, (QStringList{u"件号"_qs, u"密级"_qs}));
    // the value pop-up: "秘'" finds the one value of this category holding it
    QStringList listed;
    fx.steps << find(u"密级"_qs, u"等于"_qs, {},
                     [&](zr::ctl::TZRFindForm &f) {
                       f.EditValue->setText(u"秘'"_qs);
                       fx.steps.prepend([&](QDialog &d) {
                         auto &s = static_cast<zr::controls::TSelectForm &>(d);
                         listed = column(s.Query_Select, u"DETAIL_TEXT_FIELD1"_qs);
                         s.Button_OK->click();
                         return s.result();
                       });
                       f.ButtonValue->click();
                     })
             << [](QDialog &d) { // the sort chooser
                  auto &s = static_cast<zr::ctl::TSelectItemForm &>(d);
                  s.RadioGroup->button(2)->setChecked(true);
                  s.ButtonOk->click();
                  return s.result();
                };
    w->button_find->click();
    QCOMPARE(listed, QStringList{u"秘'密"_qs});
    QCOMPARE(column(w->Query, u"DETAIL_RECORD_ID"_qs), QStringList{u"C1"_qs});
    QCOMPARE(w->OrderClause, u" ORDER BY DETAIL_TEXT_FIELD1"_qs);
    w->close();
  }

  // "末一条" as soon as the list has opened, before its count: the last item is current and in
  // view at once, with no row number and no count shown yet; the count then numbers the rows
  // where they stand, and "头一条" goes back to the first item.
  void itemQueryLastBeforeTheCount() {
    {
      zr::sql::Transaction tx(*fx.db);
      zr::sql::Query q(*fx.db, u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,"
                               u"DETAIL_ARCHIVE_ID,DETAIL_ARCHIVE_NAME) VALUES('A1',:K,:N,'纪要')"_qs);
      for (int i = 0; i < 3000; ++i) {
        q.reset();
        q.bind(u"K"_qs, QString(u"C" + QString::number(i)));
        q.bind(u"N"_qs, QString::number(i * 7919 % 3000).rightJustified(5, u'0'));
        q.exec();
      }
      tx.commit();
    }
    fx.steps << chooseTop(0) << allData();
    auto *w = open<TQueryArchiveDetailForm>();
    QVERIFY2(fx.steps.isEmpty(), qPrintable(fx.said().join(u'|')));
    auto *grid = w->DBGrid1;
    const int number = grid->columnOf(u"DETAIL_ARCHIVE_ID"_qs),
              name = grid->columnOf(u"DETAIL_ARCHIVE_NAME"_qs);
    auto rowNumber = [grid](int row) { return grid->model()->headerData(row, Qt::Vertical).toString(); };
    // nothing has been painted, so neither the totals nor a count have started
    w->button_Last->click();
    QVERIFY(!w->Query->positionKnown());
    const QModelIndex last = grid->currentIndex().siblingAtColumn(number);
    QCOMPARE(last.row(), grid->model()->rowCount() - 1);
    QCOMPARE(last.data().toString(), u"02999"_qs);
    // the last row in sight (the volume's columns before the item number may push its cell past
    // the right edge of a narrow window)
    QVERIFY(grid->visualRect(last).top() >= 0 &&
            grid->visualRect(last).bottom() < grid->viewport()->height());
    QCOMPARE(rowNumber(last.row()), QString());
    QCOMPARE(grid->footerText(name), QString());
    QTRY_COMPARE(grid->footerText(name), u"3000"_qs);
    QTRY_COMPARE(rowNumber(last.row()), u"3000"_qs);
    QCOMPARE(grid->currentIndex().row(), last.row());
    QCOMPARE(last.data().toString(), u"02999"_qs);
    w->button_First->click();
    QCOMPARE(grid->currentIndex().siblingAtColumn(number).data().toString(), u"00000"_qs);
    QCOMPARE(rowNumber(grid->currentIndex().row()), u"1"_qs);
    w->close();
  }
};

QTEST_MAIN(TestQueryWindows)
#include "tst_querywindows.moc"

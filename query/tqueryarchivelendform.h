#pragma once
// "档案借阅记录查询管理窗口": the read-only search over the loans of a category and everything
// below it, with the loans' colours; the overdue reminder opens it with its own condition.
#include "query/lending.h"
#include "query/tquerytreeform.h"

namespace zr::query {

class TQueryArchiveLendForm : public TQueryTreeForm {
  Q_OBJECT
public:
  explicit TQueryArchiveLendForm(QWidget *owner = nullptr);

  QToolButton *SpeedButton1, *SpeedButton2;
  QString ArchiveIdCaption, ArchiveNameCaption;
  QString SortIdCaption, SortNameCaption;
  zr::fw::TPrintFieldsArray PrintFields;

  void SpeedButton1Click();
  void SpeedButton2Click();
  void button_printClick() override;
  // The preset condition (the overdue reminder): before showing, or into the open window.
  void ApplyPreset(const zr::fw::TWindowPreset &preset) override;
  // The sort choice window; closing it keeps the order.
  void ChooseOrder();

protected:
  void LoadLayout() override;
  QString Statement() const override;
  QString NoDataCondition() const override { return QString::fromUtf16(kNoDataCondition); }
  void InitialFilter() override;
  void AfterFind() override { ChooseOrder(); }
  bool ChooseStart() override { return Preset.Condition.isEmpty(); }
  void showEvent(QShowEvent *e) override;

private:
};

} // namespace zr::query

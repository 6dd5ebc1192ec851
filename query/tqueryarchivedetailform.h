#pragma once
// The read-only search over the items of a category and everything below it, across volumes:
// captioned with the item level's title, columns from the category's item layout.
#include "query/itemquery.h"
#include "query/tquerytreeform.h"

namespace zr::query {

class TQueryArchiveDetailForm : public TQueryTreeForm {
  Q_OBJECT
public:
  explicit TQueryArchiveDetailForm(QWidget *owner = nullptr);

  QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3;
  QStringList SortCaptions, SortFieldNames;
  QString ItemIdCaption, ItemNameCaption;
  zr::fw::TPrintFieldsArray ItemPrintFields;

  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void button_printClick() override;

protected:
  void LoadLayout() override;
  QString Statement() const override;
  QString NoDataCondition() const override { return QString::fromUtf16(kNoItemCondition); }
  void BeforeLoad() override;

private:
  void openAttachments(const char *window);
};

} // namespace zr::query

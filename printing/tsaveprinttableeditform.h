#pragma once
// "报表模板资料录入编辑窗口": the catalogue rows of one report kind and template type, to choose
// the template the designer opens, to retitle one, to add the designed layout as a new one, or
// to delete one with its body.
#include "framework/forms/tzrapppopform.h"
#include "printing/reporttemplates.h"

#include <QtCore/QByteArray>

class QLabel;

namespace zr::controls {
class TZRDBEdit;
}

namespace zr::printing {

class TSavePrintTableEditForm : public zr::fw::TZRAppPopForm {
  Q_OBJECT
public:
  explicit TSavePrintTableEditForm(QWidget *owner = nullptr);

  // The rows of this kind and type; where their bodies live; the body a new row is saved
  // with (the designer's layout). Opens the list.
  void Prepare(const QString &printIndex, const QString &printType, const TemplatePlace &place,
               const QByteArray &newBody);
  // The current row; a null row when the list is empty.
  TemplateRow SelectedTemplate() const;

  QLabel *Label1;
  zr::controls::TZRDBEdit *ZRDBEdit1;
  QPushButton *button_All;

  void button_addClick() override;
  void button_saveClick() override;
  void button_deleteClick() override;
  void button_OkClick() override;
  void button_AllClick();

private:
  QString statement() const;
  QString m_index, m_type;
  TemplatePlace m_place;
  QByteArray m_body;
};

} // namespace zr::printing

#pragma once
// The layout windows of volumes and items: TSetArchiveFieldForm shows the 21 slots of a top-level
// category's layout, and each slot button opens TSelectArchiveFieldForm to choose the slot's
// column, caption and input. The item windows are the same classes on the item layout; the item
// window adds "修改标题". The rules (slots, checks, writing) are in fieldlayout.h.
#include "catalogue/fieldlayout.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace zr::controls {
class TZREdit;
}

namespace zr::catalogue {

class TSelectArchiveFieldForm : public QDialog {
  Q_OBJECT
public:
  TSelectArchiveFieldForm(LayoutLevel level, const QString &category, int slot, QWidget *parent = nullptr);

  zr::controls::TZREdit *ZREdit1; // the caption
  QComboBox *ZRComboBox1;         // the 25 columns
  QComboBox *ZRComboBox2;         // "直接输入", "选择输入"
  QCheckBox *CheckBox1, *CheckBox2;
  QPushButton *Button_ok, *Button_Close;

  // What the slot holds after OK (caption "未定义" when cleared).
  LayoutField Result;

  void Button_okClick();
  void ZRComboBox1Change();

private:
  LayoutLevel m_level;
  QString m_category, m_current;
  int m_slot;
};

class TSetArchiveFieldForm : public QDialog {
  Q_OBJECT
public:
  TSetArchiveFieldForm(LayoutLevel level, const QString &category, QWidget *parent = nullptr);

  QWidget *Panel3;
  QList<QToolButton *> SpeedButtons; // SpeedButton1 .. SpeedButton21, index = slot - 1
  QLabel *Label10;
  QPushButton *Button_Close;
  QPushButton *BitBtn1 = nullptr; // "修改标题", item layout only

  // Set once any slot dialog was opened, even when it was cancelled: the opener reloads.
  bool Changed = false;

  void SpeedButtonClick(int slot);
  void BitBtn1Click();

private:
  void placeSample(const LayoutField &f);
  LayoutLevel m_level;
  QString m_category;
  QHash<QString, QWidget *> m_samples; // sample control per column
};

class TSetArchiveDetailFieldForm : public TSetArchiveFieldForm {
  Q_OBJECT
public:
  TSetArchiveDetailFieldForm(const QString &category, QWidget *parent = nullptr)
      : TSetArchiveFieldForm(LayoutLevel::Item, category, parent) {}
};
class TSelectArchiveDetailFieldForm : public TSelectArchiveFieldForm {
  Q_OBJECT
public:
  TSelectArchiveDetailFieldForm(const QString &category, int slot, QWidget *parent = nullptr)
      : TSelectArchiveFieldForm(LayoutLevel::Item, category, slot, parent) {}
};

} // namespace zr::catalogue

/*
 * Wraps the process-wide prompter in the program's standard boxes, so every message reaches
 * prompter() and a test's scripted prompter sees it, with the information or error caption and the
 * top-most flag set. The capital-amount and settings helpers report their own failures through
 * ShowWarning, so their callers only ever get a plain value, empty on failure.
 */
#include "platform/ui/common.h"

#include "platform/os/numbertext.h"
#include "platform/os/settingsstore.h"
#include "platform/ui/prompter.h"

namespace zr::ui {
namespace {

Answer box(QWidget *owner, const char16_t *caption, const QString &text, Icon icon, Buttons buttons) {
  return prompter().message({owner, QString::fromUtf16(caption), text, icon, buttons, true});
}

void registryError() {
  ShowWarning(QStringLiteral("注册表打开错误"));
}

} // namespace

// Any answer other than Yes counts as no; a YesNo box that is closed without a choice comes back
// from QtPrompter as No.
bool Confirm(const QString &text) {
  return box(nullptr, kInfoCaption, text + u" ?", Icon::Question, Buttons::YesNo) == Answer::Yes;
}
bool ConfirmDefaultNo(const QString &text) {
  // Built by hand rather than through box(), because defaultNo has to be set before the request is
  // sent.
  MessageRequest r{nullptr, QString::fromUtf16(kInfoCaption), text + u" ?", Icon::Question, Buttons::YesNo,
                   true};
  r.defaultNo = true;
  return prompter().message(r) == Answer::Yes;
}
std::optional<QString> AskText(const QString &text) {
  return prompter().askText({nullptr, QString::fromUtf16(kInfoCaption), text});
}
void ShowInformation(const QString &text) {
  box(nullptr, kInfoCaption, text, Icon::Information, Buttons::Ok);
}
void ShowError(const QString &text) {
  box(nullptr, kErrorCaption, text, Icon::Error, Buttons::Ok);
}
void ShowWarning(const QString &text) {
  box(nullptr, kInfoCaption, text, Icon::Warning, Buttons::Ok);
}
void ShowWarningFor(QWidget *window, const QString &text) {
  box(window, kInfoCaption, text, Icon::Warning, Buttons::Ok);
}
void ShowErrorFor(QWidget *window, const QString &text) {
  box(window, kErrorCaption, text, Icon::Error, Buttons::Ok);
}

QString CapitalAmount(const QString &text) {
  bool outOfRange = false;
  const QString words = zr::os::CapitalAmountText(text, &outOfRange);
  if (outOfRange)
    ShowWarning(QStringLiteral("所处理数据超出范围!"));
  return words;
}

QString ReadSetting(const QString &name) {
  bool ok = true;
  const auto v = zr::os::SettingsStore().read(name, &ok);
  if (!ok) {
    registryError();
    return {};
  }
  return v.value_or(QString());
}

bool WriteSetting(const QString &name, const QString &value) {
  if (!zr::os::SettingsStore().write(name, value)) {
    registryError();
    return false;
  }
  return true;
}

QString ReadIntSetting(const QString &name) {
  const QString v = ReadSetting(name);
  bool ok = false;
  // Only the trimmed copy is checked, and the untrimmed value is returned, so " 12 " comes back
  // with its blanks; "1.5" or "abc" gives an empty string.
  v.trimmed().toLongLong(&ok);
  return ok ? v : QString();
}

} // namespace zr::ui

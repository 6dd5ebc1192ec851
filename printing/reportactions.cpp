/*
 * Wraps report runs in TemplateAction, which shows template and template-store faults as warnings
 * and sends other standard exceptions to the database exception handler.
 */
#include "printing/reportactions.h"

#include "db/exceptionhandler.h"
#include "platform/report/reportpreview.h"
#include "platform/report/reportruntime.h"
#include "platform/ui/common.h"
#include "printing/reporttemplates.h"

namespace zr::printing {

bool TemplateAction(QWidget *owner, const std::function<void()> &work) {
  try {
    work();
    return true;
  } catch (const TemplateStoreError &e) {
    zr::ui::ShowWarning(e.message());
  } catch (const zr::report::TemplateError &e) {
    zr::ui::ShowWarning(e.message());
  } catch (const std::exception &) {
    zr::db::HandleException(owner, std::current_exception());
  }
  return false;
}

void PrintReport(zr::report::TReportRunTime &runtime, QWidget *owner) {
  TemplateAction(owner, [&] {
    zr::report::Document doc = runtime.run();
    // Declining the long-report question returns from work normally, so TemplateAction still
    // reports success.
    if (doc.pageCount() > kAskAbovePages && !zr::ui::Confirm(longReportQuestion(doc.pageCount())))
      return;
    zr::report::printDocument(doc, owner);
  });
}

void PrintReportToPdf(zr::report::TReportRunTime &runtime, QWidget *owner) {
  TemplateAction(owner, [&] { zr::report::printReportToPdf(runtime, owner); });
}

void PreviewReport(zr::report::TReportRunTime &runtime, QWidget *owner) {
  TemplateAction(owner, [&] { zr::report::previewReport(runtime, owner); });
}

} // namespace zr::printing

#pragma once
// Running a template for the user, one call each: the report-choosing window, the designer and
// the template list all print and report template faults the same way.
#include <QtCore/QString>
#include <functional>

class QWidget;

namespace zr::report {
class TReportRunTime;
}

namespace zr::printing {

// Runs the template over its data and prints it through the printer dialog, asking first when the
// report is long; a template fault is told to the user. PreviewReport shows the preview window.
void PrintReport(zr::report::TReportRunTime &runtime, QWidget *owner);
// The same into a PDF file the user names; no printer is needed.
void PrintReportToPdf(zr::report::TReportRunTime &runtime, QWidget *owner);
// Runs work: a fault of the template store or of a template is told to the user, any other
// failure goes to the exception handler. False when work failed.
bool TemplateAction(QWidget *owner, const std::function<void()> &work);
void PreviewReport(zr::report::TReportRunTime &runtime, QWidget *owner);

} // namespace zr::printing

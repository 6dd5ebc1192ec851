/*
 * Puts Qt's own texts and dates into Chinese. PreferChineseDates changes LC_TIME in the
 * environment, so it must run before the application object reads the locale. UseChineseLocale
 * then installs two translators and, on a C or English system, sets the default QLocale.
 */
#include "platform/ui/locale.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QTranslator>

namespace zr::ui {
namespace {

// What Qt's Chinese translations leave in English.
class MissingTexts final : public QTranslator {
public:
  using QTranslator::QTranslator;
  // Reports itself as non-empty so the application consults it, even though it loads no file.
  bool isEmpty() const override { return false; }
  QString translate(const char *context, const char *source, const char *, int) const override {
    static const QHash<QByteArray, QString> texts{
        {"QAbstractFileIconProvider|Folder", QStringLiteral("文件夹")},
        {"QAbstractFileIconProvider|Drive", QStringLiteral("驱动器")},
        {"QAbstractFileIconProvider|File", QStringLiteral("文件")},
        {"QAbstractFileIconProvider|%1 File", QStringLiteral("%1 文件")},
        {"QFileSystemModel|Folder", QStringLiteral("文件夹")},
    };
    // The key is the context and source text joined by '|'; anything not listed gives an empty
    // string, and the lookup then moves on to the other translators.
    return texts.value(QByteArray(context) + '|' + source);
  }
};

} // namespace

bool PreferChineseDates() {
  // A non-empty LC_ALL overrides LC_TIME, so setting LC_TIME would change nothing.
  if (qEnvironmentVariableIsSet("LC_ALL") && !qEnvironmentVariableIsEmpty("LC_ALL"))
    return false;
  // For example, LANG=en_US.UTF-8 with no LC_TIME counts as plain and is replaced, while
  // LANG=de_DE.UTF-8 is left alone.
  const QString time = !qEnvironmentVariableIsEmpty("LC_TIME") ? qEnvironmentVariable("LC_TIME")
                                                               : qEnvironmentVariable("LANG");
  const bool plain = time.isEmpty() || time == u"C" || time.startsWith(u"C.") || time == u"POSIX" ||
                     time.startsWith(u"en");
  if (!plain)
    return false;
  qputenv("LC_TIME", "zh_CN.UTF-8");
  return true;
}

bool UseChineseLocale(QCoreApplication &app) {
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  // searched last-installed first: Qt's own translations answer before the program's few
  app.installTranslator(new MissingTexts(&app));
  auto *qt = new QTranslator(&app);
  // without the translations package the dialogs stay in English, which is all that is lost
  if (qt->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(qt);
  else
    delete qt;
  const QLocale::Language system = QLocale::system().language();
  // Qt's translators are installed for every system language, but the default locale changes only
  // for C or English.
  if (system != QLocale::C && system != QLocale::English)
    return false;
  QLocale::setDefault(chinese);
  return true;
}

} // namespace zr::ui

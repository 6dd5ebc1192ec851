#pragma once
// Qt's own texts (file choosers, calendars, standard buttons) in Chinese like the rest of the
// program.
class QCoreApplication;

namespace zr::ui {

// Installs Qt's Chinese translations and, for the few texts they lack (a folder's type in the
// file chooser), the program's own; where the system speaks C or English the application's
// locale becomes zh_CN, so month and day names are Chinese. True when the locale was set.
bool UseChineseLocale(QCoreApplication &app);

// Before the application object exists: where dates would be written in C or English (the file
// chooser's dates follow the system's time locale, not the application's), LC_TIME becomes
// zh_CN.UTF-8. A locale the user chose (Chinese or another) and LC_ALL are left alone. True when
// it was set.
bool PreferChineseDates();

} // namespace zr::ui

#pragma once
// Another workstation on the same data, as the tests of batch work meet it: a second connection
// with a name of its own that changes, deletes or lends rows between a batch's read and its act,
// and the words a batch then says of it (on a server naming that workstation and the time).
#include "platform/sql/database.h"
#include "tests/support/testenv.h"

#include <QtCore/QRegularExpression>
#include <memory>

namespace zr::test {

inline constexpr char16_t kOtherWorkstation[] = u"李四 (PC-2)";

inline std::unique_ptr<zr::sql::Database> otherWorkstation(const QString &dataDir) {
  auto db = std::make_unique<zr::sql::Database>();
  db->open(dataDir);
  db->setIdentity(QString::fromUtf16(kOtherWorkstation));
  return db;
}

// The text as a batch says it on this back end: "已被其它用户修改" names the other workstation and the
// time (shown as T) on a server, which keeps who changed a row.
inline QString asTold(QString text) {
  if (!testServer().isEmpty())
    text.replace(u"已被其它用户修改"_qs,
                 u"已被其它用户("_qs + QString::fromUtf16(kOtherWorkstation) + u")于 T 修改");
  return text;
}

// A text with its times ("2024-03-01 10:00:00") as T.
inline QString timeless(QString text) {
  static const QRegularExpression time(u"\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}"_qs);
  return text.replace(time, u"T"_qs);
}

} // namespace zr::test

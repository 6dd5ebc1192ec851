/*
 * Checks the zr::gbk helpers against Qt strings and their UTF-8 form: GBK byte lengths, finding
 * the first character GBK cannot hold, encoding and decoding, how much text fits a byte budget,
 * and a comparison over UTF-8 that must agree with comparing the encoded bytes. Each table-driven
 * test pairs a _data slot, which fills the rows, with a slot of the same name that fetches and
 * checks each row.
 */
#include "platform/os/gbk.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QTest>

class TestGbk : public QObject {
  Q_OBJECT
private slots:
  // Each row goes through both the QString and the UTF-8 entry points, so the two must agree. The
  // emoji counts two bytes even though encoding it fails in unencodable.
  void byteLength_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::newRow("ascii") << u"ABC 123"_qs << 7;
    QTest::newRow("chinese") << u"张三"_qs << 4;
    QTest::newRow("mixed") << u"档案A1"_qs << 6;
    QTest::newRow("ten chinese") << u"一二三四五六七八九十"_qs << 20;
    QTest::newRow("full-width digit") << u"１"_qs << 2;
    QTest::newRow("euro is one byte in cp936") << u"€"_qs << 1;
    QTest::newRow("emoji counts two") << u"😀"_qs << 2;
    QTest::newRow("last block of the table") << u"￥￡"_qs << 4;
    QTest::newRow("empty") << QString() << 0;
  }
  void byteLength() {
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QCOMPARE(zr::gbk::byteLength(text), bytes);
    // The UTF-8 call gets the byte size of the UTF-8 text, not its character count. For example,
    // "张三" is 6 UTF-8 bytes but must give 4.
    const QByteArray u = text.toUtf8();
    QCOMPARE(zr::gbk::byteLengthUtf8(u.constData(), int(u.size())), bytes);
  }

  // firstUnencodable returns a UTF-16 index, or -1 when every character fits. The UTF-8 variant
  // returns the offending code point instead, so the euro sign and é are passed over and U+0E01 is
  // reported.
  void unencodable() {
    QCOMPARE(zr::gbk::firstUnencodable(u"档案资料"), -1);
    QCOMPARE(zr::gbk::firstUnencodable(u"ab😀"), 2);
    const QByteArray u = u"x\u20AC\u00E9\u0E01"_qs.toUtf8(); // Thai is outside GBK
    QCOMPARE(zr::gbk::firstUnencodableUtf8(u.constData(), int(u.size())), char32_t(0x0E01));
    // ok starts true, so the check shows that encode cleared it.
    bool ok = true;
    zr::gbk::encode(u"ab😀", &ok);
    QVERIFY(!ok);
    QCOMPARE(zr::gbk::decode(zr::gbk::encode(u"档案", &ok)), u"档案"_qs);
    QVERIFY(ok);
  }

  // The server's GBK conversion refuses the private-use characters the platform would map to
  // GBK's user-defined areas; text must be storable on both back ends, so they are refused here.
  void privateUseRefused_data() {
    QTest::addColumn<uint>("cp");
    QTest::newRow("first") << 0xE000u;
    QTest::newRow("in GBK's user-defined area AAA1") << 0xE001u;
    QTest::newRow("mapped to A140 by the platform") << 0xE4C6u;
    QTest::newRow("last") << 0xF8FFu;
  }
  void privateUseRefused() {
    QFETCH(uint, cp);
    // A code of 0 from code() means the character is not encodable. The character is then appended
    // after two encodable ones, so index 2 and the code point itself are expected.
    QCOMPARE(zr::gbk::code(char32_t(cp)), std::uint16_t(0));
    const QString text = u"档案"_qs + QChar(char16_t(cp));
    QCOMPARE(zr::gbk::firstUnencodable(text), 2);
    const QByteArray u = text.toUtf8();
    QCOMPARE(zr::gbk::firstUnencodableUtf8(u.constData(), int(u.size())), char32_t(cp));
  }

  void unitsFitting() {
    // "一二三" with 5 bytes gives 2, because two characters take 4 bytes and the third would need 6.
    // "a一b" with 3 gives 2, because a and 一 take 3 bytes and b would make 4.
    QCOMPARE(zr::gbk::unitsFitting(u"一二三", 5), 2); // a character is never cut
    QCOMPARE(zr::gbk::unitsFitting(u"a一b", 3), 2);
    QCOMPARE(zr::gbk::unitsFitting(u"abc", 10), 3);
  }

  // The collation must order exactly as the GBK bytes do, for any text.
  void orderMatchesBytes() {
    // Strings are 0 to 4 characters long, drawn from ASCII, full-width, Latin, euro and Chinese
    // characters. Random pairs therefore include empty strings, equal strings and prefixes.
    const QList<char16_t> pool{u'a',  u'B',  u'0',  u' ',  u'~',      u'张',     u'王', u'李',
                               u'赵', u'阿', u'啊', u'一', u'\u00E9', u'\u20AC', u'Ａ', u'档'};
    auto *rng = QRandomGenerator::global();
    for (int n = 0; n < 5000; ++n) {
      QString a, b;
      const int la = rng->bounded(5), lb = rng->bounded(5);
      for (int i = 0; i < la; ++i)
        a += QChar(pool[rng->bounded(int(pool.size()))]);
      for (int i = 0; i < lb; ++i)
        b += QChar(pool[rng->bounded(int(pool.size()))]);
      const QByteArray ga = zr::gbk::encode(a), gb = zr::gbk::encode(b);
      // This is the sign of the byte comparison; compareUtf8 only has to match its sign, which is
      // normalised to -1, 0 or 1 below.
      const int bytes = ga < gb ? -1 : ga == gb ? 0 : 1;
      const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
      const int c = zr::gbk::compareUtf8(ua.constData(), int(ua.size()), ub.constData(), int(ub.size()));
      const int sign = c < 0 ? -1 : c > 0 ? 1 : 0;
      if (sign != bytes)
        QFAIL(qPrintable(a + u" vs " + b));
    }
  }

  void chineseNamesInGbkOrder() {
    // GBK orders the common characters by pinyin: 阿 (B0A2) < 李 (C0EE) < 王 (CDF5) < 张 (D5C5)
    QStringList names{u"张三"_qs, u"阿明"_qs, u"王五"_qs, u"李四"_qs};
    // compareUtf8 below zero serves as the strict less-than that std::sort needs.
    std::sort(names.begin(), names.end(), [](const QString &x, const QString &y) {
      const QByteArray a = x.toUtf8(), b = y.toUtf8();
      return zr::gbk::compareUtf8(a.constData(), int(a.size()), b.constData(), int(b.size())) < 0;
    });
    QCOMPARE(names, (QStringList{u"阿明"_qs, u"李四"_qs, u"王五"_qs, u"张三"_qs}));
  }
};

QTEST_APPLESS_MAIN(TestGbk)
#include "tst_gbk.moc"

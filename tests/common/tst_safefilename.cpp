/*
 * Checks SafeFileName::component, which turns any name into a single path component, and
 * UniqueFileNames::take, which hands out names that do not collide. Each component row pairs an
 * input with the exact expected output. longNamesAreCut checks only bounds on the UTF-8 size, not
 * an exact string. duplicatesAreNumbered uses one UniqueFileNames that remembers every name it has
 * returned, so the order of its calls matters.
 */
#include "common/SafeFileName.h"

#include <QTest>

// Names from a project someone else made become file names that stay in their folder.
class TestSafeFileName : public QObject {
    Q_OBJECT

private slots:
    void component_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << QStringLiteral("基础工程交底") << QStringLiteral("基础工程交底");
        QTest::newRow("inner blanks kept")
            << QStringLiteral("第 1 层  模板") << QStringLiteral("第 1 层  模板");
        QTest::newRow("blanks around") << QStringLiteral("  模板 \t") << QStringLiteral("模板");
        QTest::newRow("slash") << QStringLiteral("a/b") << QStringLiteral("a_b");
        QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a_b");
        // Each separator becomes one underscore, so the leading slash leaves a name that starts
        // with an underscore and can no longer be read as a root.
        QTest::newRow("absolute path") << QStringLiteral("/etc/passwd") << QStringLiteral("_etc_passwd");
        QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("未命名");
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("未命名");
        // After replacement the result starts with an underscore and is neither a dot nor two
        // dots, so no parent folder is named.
        QTest::newRow("climbing") << QStringLiteral("../../x") << QStringLiteral("_.._x");
        QTest::newRow("leading dot") << QStringLiteral(".隐藏") << QStringLiteral("隐藏");
        QTest::newRow("trailing dots") << QStringLiteral("名称...") << QStringLiteral("名称");
        // A null QString and a name of only blanks, including the ideographic space U+3000, both
        // end up empty and take the same fallback as a lone dot.
        QTest::newRow("empty") << QString() << QStringLiteral("未命名");
        QTest::newRow("only blanks") << QStringLiteral(" \u3000 ") << QStringLiteral("未命名");
        QTest::newRow("line break and tab") << QStringLiteral("a\nb\tc") << QStringLiteral("a_b_c");
        // QChar(0) is appended on its own so the NUL is part of the string; "\x1b" and "c" are
        // split because c is a hex digit and would otherwise join the escape.
        QTest::newRow("nul and escape") << QStringLiteral("a") + QChar(0) +
                                               QStringLiteral("b\x1b"
                                                              "c")
                                        << QStringLiteral("a_b_c");
        QTest::newRow("C1 control") << QStringLiteral("a\u0085b") << QStringLiteral("a_b");
        // Each of the seven reserved characters becomes its own underscore, so the adjacent ? and
        // quote give two underscores in a row.
        QTest::newRow("windows reserved")
            << QStringLiteral("a:b*c?\"d<e>f|g") << QStringLiteral("a_b_c__d_e_f_g");
        // Device names get a leading underscore instead of a replacement; the match ignores case
        // and any extension, but CONTROL shows it needs the exact word.
        QTest::newRow("device name") << QStringLiteral("CON") << QStringLiteral("_CON");
        QTest::newRow("device name, any case, extension")
            << QStringLiteral("com1.txt") << QStringLiteral("_com1.txt");
        QTest::newRow("not a device name") << QStringLiteral("CONTROL") << QStringLiteral("CONTROL");
        // An unpaired high surrogate has no UTF-8 form, so it is replaced, while a valid pair such
        // as the emoji below is kept.
        QTest::newRow("lone surrogate")
            << QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b") << QStringLiteral("a_b");
        QTest::newRow("pair kept") << QStringLiteral("😀交底") << QStringLiteral("😀交底");
    }

    void component()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(SafeFileName::component(name), safe);
    }

    // Long names are cut on a character boundary to what the file system takes, with
    // room for a number and an extension.
    void longNamesAreCut_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("ASCII") << QStringLiteral("a");
        QTest::newRow("Chinese, 3 bytes") << QStringLiteral("交");
        QTest::newRow("emoji, 4 bytes in a pair") << QStringLiteral("😀");
        QTest::newRow("mixed") << QStringLiteral("a交😀");
    }

    void longNamesAreCut()
    {
        QFETCH(QString, unit);
        // Repeating the unit 400 times goes well past the limit, whether a character takes 1, 3 or
        // 4 bytes.
        const QString safe = SafeFileName::component(unit.repeated(400));
        const QByteArray bytes = safe.toUtf8();
        QVERIFY(bytes.size() <= SafeFileName::maxBytes);
        // The cut may fall at most 7 bytes short of maxBytes.
        QVERIFY(bytes.size() > SafeFileName::maxBytes - 8);
        QCOMPARE(QString::fromUtf8(bytes), safe); // no broken character
        QVERIFY(!safe.back().isHighSurrogate());
        // " (99).docx" is 10 ASCII bytes, so maxBytes must leave at least that much room under
        // 255.
        QVERIFY((safe + QStringLiteral(" (99).docx")).toUtf8().size() < 255);
    }

    void duplicatesAreNumbered()
    {
        UniqueFileNames names;
        // The first take returns the made-safe name; an identical second one gets " (2)" before
        // the extension.
        QCOMPARE(names.take(QStringLiteral("名称"), QStringLiteral(".docx")), QStringLiteral("名称.docx"));
        QCOMPARE(names.take(QStringLiteral("名称"), QStringLiteral(".docx")),
                 QStringLiteral("名称 (2).docx"));
        // Alike once made safe, or in another case: still the same file on some disks.
        QCOMPARE(names.take(QStringLiteral(" 名称 "), QStringLiteral(".docx")),
                 QStringLiteral("名称 (3).docx"));
        QCOMPARE(names.take(QStringLiteral("Abc"), QStringLiteral(".docx")), QStringLiteral("Abc.docx"));
        // Abc and abc count as the same name, so the second gets (2) but keeps its own case.
        QCOMPARE(names.take(QStringLiteral("abc"), QStringLiteral(".docx")), QStringLiteral("abc (2).docx"));
        // A folder and a file of one name differ by the extension.
        QCOMPARE(names.take(QStringLiteral("名称")), QStringLiteral("名称"));
        // Names without an extension are counted apart from the .docx ones, so this is the first
        // repeat.
        QCOMPARE(names.take(QStringLiteral("名称")), QStringLiteral("名称 (2)"));
        // A name that looks like a numbered one takes the next free number.
        QCOMPARE(names.take(QStringLiteral("名称 (2)"), QStringLiteral(".docx")),
                 QStringLiteral("名称 (2) (2).docx"));
    }
};

QTEST_GUILESS_MAIN(TestSafeFileName)
#include "tst_safefilename.moc"

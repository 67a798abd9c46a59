/*
 * Checks the library database and project template that the build ships. initTestCase reads every
 * overview row of the template, collects each row's Sign into m_signs and opens a library
 * connection that stays open, and later cases rely on both. The cases check that the overview has
 * the expected signs and that the template has no index rows. They also check that each library
 * category holds enough materials whose documents mention their own names, that each style
 * document has one bookmark per sign, and that the reference guide begins with a PDF header.
 */
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "support/DocxReader.h"
#include "support/TempProgramFolder.h"

#include <QFile>
#include <QTest>

// The library and project template the build generates and ships.
class TestSampleLibrary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The library connection lives in m_library for the whole run, and categoriesHoldMaterials
        // and stylesCarryEveryBookmark read through it.
        m_library = std::make_unique<Connection>(builtProgram().libraryDatabase());
        Connection project(builtProgram().projectTemplate());
        Recordset entries(project);
        entries.open(Statements::projectInfoAll());
        for (entries.first(); !entries.eof(); entries.next()) {
            m_signs << entries.value(QStringLiteral("Sign")).toString();
            // Each overview entry must have a name but an empty value, so a project made from the
            // template starts with labels only.
            QVERIFY(!entries.value(QStringLiteral("Name")).toString().isEmpty());
            QVERIFY(entries.value(QStringLiteral("Value")).toString().isEmpty());
        }
    }

    void overviewEntries()
    {
        // Each sign must be among those the template lists, and the failure message names the sign
        // that is missing.
        for (const char* sign :
             {"工程名称", "建设单位", "施工单位", "监理单位", "分部分项工程", "交底日期", "交底人", "接收人"})
            QVERIFY2(m_signs.contains(QString::fromUtf8(sign)), sign);
    }

    void templateHasNoBriefings()
    {
        Connection project(builtProgram().projectTemplate());
        Recordset index(project);
        index.open(Statements::indexAll());
        // A fresh template must have no index rows at all.
        QCOMPARE(index.recordCount(), 0);
    }

    void categoriesHoldMaterials()
    {
        Recordset materials(*m_library);
        materials.open(Statements::materialAll());
        QHash<qint64, QString> categories;
        QHash<qint64, int> materialsPerCategory;
        for (materials.first(); !materials.eof(); materials.next()) {
            const int tid = materials.value(QStringLiteral("Tid")).toInt();
            const qint64 pid = materials.value(QStringLiteral("Pid")).toLongLong();
            // Rows with Tid 0 are categories, recorded by ID so that later rows can be checked by
            // their Pid. The query must return a category before its materials, or the contains
            // check below fails.
            if (tid == 0) {
                categories.insert(materials.value(QStringLiteral("ID")).toLongLong(),
                                  materials.value(QStringLiteral("Name")).toString());
                continue;
            }
            // Any row that is not a category must have Tid 2.
            QCOMPARE(tid, 2);
            QVERIFY(categories.contains(pid));
            ++materialsPerCategory[pid];
            const QByteArray docx = materials.value(QStringLiteral("OLE")).toByteArray();
            const QString text = DocxReader::text(docx);
            // The extracted text must be longer than 600 characters and contain the material's
            // name, and a failure names the material.
            QVERIFY2(text.size() > 600, qPrintable(materials.value(QStringLiteral("Name")).toString()));
            QVERIFY(text.contains(materials.value(QStringLiteral("Name")).toString()));
        }
        // There must be at least 5 categories. A category with no materials reads as 0 from
        // value() and fails the 3-material minimum.
        QVERIFY(categories.size() >= 5);
        for (auto it = categories.cbegin(); it != categories.cend(); ++it)
            QVERIFY2(materialsPerCategory.value(it.key()) >= 3, qPrintable(it.value()));
    }

    void stylesCarryEveryBookmark()
    {
        Recordset styles(*m_library);
        styles.open(Statements::templateStyles());
        QVERIFY(styles.recordCount() >= 2);
        for (styles.first(); !styles.eof(); styles.next()) {
            const QStringList marks =
                DocxReader::bookmarks(styles.value(QStringLiteral("OLE")).toByteArray());
            const QString name = styles.value(QStringLiteral("Name")).toString();
            // Each style needs the 主单元格 bookmark and exactly one bookmark per sign, so a duplicate
            // fails count() == 1 just as a missing one does.
            QVERIFY2(marks.contains(QStringLiteral("主单元格")), qPrintable(name));
            for (const QString& sign : std::as_const(m_signs))
                QVERIFY2(marks.count(sign) == 1, qPrintable(name + u' ' + sign));
        }
    }

    void referenceGuideIsPdf()
    {
        QFile guide(builtProgram().referenceDocument());
        QVERIFY(guide.open(QIODevice::ReadOnly));
        // Only the first five bytes are read and compared with the PDF header.
        QVERIFY(guide.read(5) == "%PDF-");
    }

private:
    std::unique_ptr<Connection> m_library;
    QStringList m_signs;
};

QTEST_GUILESS_MAIN(TestSampleLibrary)
#include "tst_samplelibrary.moc"

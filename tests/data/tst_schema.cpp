/*
 * Compares each SQLite file the build ships with a store built in memory from the same schema
 * statements, and tests the SQL script splitter. shapeOf turns a database into text rows: one per
 * schema object and one per table column. withDatabase opens a connection under a unique name,
 * read-only for files, runs the caller's function and removes the connection. shapeFromStatements
 * and shapeOfFile build the two sides that builtFilesMatchTheSchema compares. Other cases check
 * the server library statements with their row-version guard, the splitting rules, and a missing
 * resource.
 */
#include "data/LibrarySchema.h"
#include "data/ProjectSchema.h"
#include "data/SqlScript.h"
#include "support/TempProgramFolder.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>
#include <algorithm>
#include <functional>

namespace {

// A store's shape as SQLite keeps it: each object's type, name and table with its CREATE
// text (spacing aside), and each table's columns as SQLite reads them.
QStringList shapeOf(const QSqlDatabase& db)
{
    QStringList shape;
    QSqlQuery objects(db);
    // On failure the shape is a single row holding the error text, so the comparison fails and
    // shows the error instead of matching two empty lists.
    if (!objects.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                     "WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name")))
        return {objects.lastError().text()};
    QStringList tables;
    while (objects.next()) {
        // Runs of whitespace collapse to one space, so layout differences in CREATE text don't
        // count; "CREATE TABLE a (\n  x)" becomes "CREATE TABLE a ( x)".
        static const QRegularExpression spaces(QStringLiteral("\\s+"));
        const QString sql = objects.value(3).toString().replace(spaces, QStringLiteral(" "));
        // Each object row reads type|name|tbl_name|sql, for example
        // "table|Material|Material|CREATE TABLE ...".
        shape << QStringList{objects.value(0).toString(), objects.value(1).toString(),
                             objects.value(2).toString(), sql}
                     .join(u'|');
        // Only tables are collected for the column pass; indexes and triggers appear only in their
        // object rows.
        if (objects.value(0).toString() == QLatin1String("table"))
            tables << objects.value(1).toString();
    }
    for (const QString& table : tables) {
        QSqlQuery columns(db);
        // The name comes from sqlite_master of a file the build made.
        columns.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
        while (columns.next()) {
            QStringList column{table};
            for (int field = 0; field < 6; ++field)
                column << columns.value(field).toString();
            shape << column.join(u'|');
        }
    }
    return shape;
}

// Opens a database on its own connection name, runs what the test asks and removes it.
void withDatabase(const QString& path, const std::function<void(QSqlDatabase&)>& use)
{
    // A fresh UUID gives each call its own connection name, so repeated calls never clash in Qt's
    // connection registry.
    const QString name = QUuid::createUuid().toString();
    {
        // db lives only inside this scope, so no handle on the name is left when removeDatabase
        // runs below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // The in-memory store must be written to, so only real files are opened read-only and the
        // shipped files stay unchanged.
        if (path != QLatin1String(":memory:"))
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // A failed open returns from withDatabase before use runs, so the caller's shape stays
        // empty.
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        use(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QStringList shapeFromStatements(const QStringList& statements)
{
    QStringList shape;
    withDatabase(QStringLiteral(":memory:"), [&](QSqlDatabase& db) {
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            // A statement that fails returns from the lambda before shapeOf runs, so shape stays
            // empty and the later comparison fails as well.
            QVERIFY2(query.exec(statement), qPrintable(statement + u'\n' + query.lastError().text()));
        }
        shape = shapeOf(db);
    });
    return shape;
}

QStringList shapeOfFile(const QString& path)
{
    QStringList shape;
    withDatabase(path, [&](QSqlDatabase& db) { shape = shapeOf(db); });
    return shape;
}

} // namespace

// Each store's tables are written once (src/data/schema); the files the build ships are
// made from the same text, and the program creates new stores from it.
class TestSchema : public QObject {
    Q_OBJECT

private slots:
    void builtFilesMatchTheSchema_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QStringList>("tables");
        // Each row pairs a shipped file with the statements it must match and the tables it must
        // contain.
        QTest::newRow("library") << builtProgram().libraryDatabase() << LibrarySchema::fileStatements()
                                 << QStringList{QStringLiteral("Material"), QStringLiteral("Template")};
        QTest::newRow("project template")
            << builtProgram().projectTemplate() << ProjectSchema::fileStatements()
            << QStringList{QStringLiteral("GcInfo"), QStringLiteral("JdIndex")};
    }

    void builtFilesMatchTheSchema()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, statements);
        QFETCH(QStringList, tables);
        const QStringList expected = shapeFromStatements(statements);
        for (const QString& table : tables) {
            // Before comparing, the expected shape must have an object row for each named table,
            // such as "table|Material|Material|". This stops two empty or table-less shapes from
            // passing as equal.
            const QString row = QStringLiteral("table|%1|%1|").arg(table);
            QVERIFY2(std::any_of(expected.cbegin(), expected.cend(),
                                 [&](const QString& r) { return r.startsWith(row); }),
                     qPrintable(table));
        }
        // The lists must be equal in order as well. shapeOf sorts objects by type and name, and it
        // lists columns table by table.
        QCOMPARE(shapeOfFile(file), expected);
    }

    void serverSchemaCarriesTheGuard()
    {
        const QStringList statements = LibrarySchema::serverStatements();
        // The server schema has exactly nine statements, and the guard function is one of them.
        // Its body must raise the state that rowChangedState gives and close its dollar quote with
        // END $$.
        QCOMPARE(statements.size(), 9);
        const QString guard = LibrarySchema::rowVersionFunctionStatement();
        QVERIFY(statements.contains(guard));
        QVERIFY(guard.contains(QStringLiteral("ERRCODE = '%1'").arg(LibrarySchema::rowChangedState())));
        QVERIFY(guard.endsWith(QLatin1String("END $$")));
    }

    void scriptSplitting_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        // Expected statements are trimmed, lose their closing semicolon and keep their inner
        // newlines.
        QTest::newRow("plain") << QStringLiteral("CREATE TABLE a (x);\nCREATE TABLE b (y);\n")
                               << QStringList{QStringLiteral("CREATE TABLE a (x)"),
                                              QStringLiteral("CREATE TABLE b (y)")};
        QTest::newRow("last without semicolon")
            << QStringLiteral("A;\n  B  ") << QStringList{QStringLiteral("A"), QStringLiteral("B")};
        // A -- comment runs to the end of its line, so a semicolon inside it does not split a
        // statement.
        QTest::newRow("comments dropped") << QStringLiteral("-- a; b\nA; -- c; d\nB;--")
                                          << QStringList{QStringLiteral("A"), QStringLiteral("B")};
        // Quoted text keeps its semicolons and "--", and a doubled quote ('it''s') does not end
        // the text.
        QTest::newRow("semicolon in text")
            << QStringLiteral("INSERT INTO t VALUES ('a;b', 'it''s; -- no');B;")
            << QStringList{QStringLiteral("INSERT INTO t VALUES ('a;b', 'it''s; -- no')"),
                           QStringLiteral("B")};
        // Semicolons between $$ markers stay in the function body.
        QTest::newRow("dollar body") << QStringLiteral("F AS $$\nBEGIN x; y; END $$;\nG;")
                                     << QStringList{QStringLiteral("F AS $$\nBEGIN x; y; END $$"),
                                                    QStringLiteral("G")};
        // Empty statements are dropped entirely, which here leaves an empty list.
        QTest::newRow("empty statements") << QStringLiteral(";;\n;") << QStringList{};
        // An unclosed quote keeps the rest of the script as a single statement.
        QTest::newRow("unterminated text")
            << QStringLiteral("A 'x; y") << QStringList{QStringLiteral("A 'x; y")};
    }

    void scriptSplitting()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(SqlScript::statements(script), statements);
    }

    void missingResourceIsAnError()
    {
        // A resource path that does not exist must throw std::logic_error.
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 SqlScript::statementsOf(QStringLiteral(":/schema/none.sql")));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"

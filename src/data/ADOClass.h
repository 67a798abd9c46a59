#pragma once

#include "data/Recordset.h"
#include "data/SqlStatement.h"

#include <QString>
#include <memory>

class Connection;

// The one way statements run: a stored statement text and one result set on a
// connection it does not own. Failures of a statement never reach the caller: a fixed
// message titled "系统提示" is shown and the call returns with the result set closed.
class TADOClass {
public:
    explicit TADOClass(Connection& connection);
    virtual ~TADOClass();
    TADOClass(const TADOClass&) = delete;
    TADOClass& operator=(const TADOClass&) = delete;

    void SetSql(const SqlStatement& statement);
    SqlStatement GetSql() const;
    // mode: "Search" opens a result set; "Add", "Mod" and "Del" run a statement
    // without one. Letter case counts; any other word runs nothing.
    void Execute(const SqlStatement& statement, const QString& mode);
    void OpenQuery(const SqlStatement& statement);
    // The usual pair: stores the statement, then runs it in "Search" mode.
    void Search(const SqlStatement& statement);
    void ExecUpdate(const SqlStatement& statement);

    // The result set; trees bind to it.
    Recordset* Query() const { return m_query.get(); }

private:
    Connection& m_connection;
    SqlStatement m_sqlText;
    std::unique_ptr<Recordset> m_query;
};

// The same wrapper under a second name, used on project-file connections.
class TADOFileClass : public TADOClass {
public:
    using TADOClass::TADOClass;
    ~TADOFileClass() override;
};

#pragma once

#include "data/ADOClass.h"
#include "data/SqlStatement.h"

#include <QDialog>

class Connection;
class QTableView;
class OverviewModel;

// The project overview: one row per entry of the project file, its label read-only
// and its value editable. A row is stored when the focus leaves it; OK stores the row
// being edited, Cancel and the close box drop it.
class TFrmGcInfo : public QDialog {
    Q_OBJECT

public:
    // entries: the statement of the project's overview rows; empty for the file's table.
    explicit TFrmGcInfo(Connection& projectFile, QWidget* parent = nullptr, const SqlStatement& entries = {});
    ~TFrmGcInfo() override;

    QTableView* cxTreeGcInfo() const { return m_grid; }

public slots:
    void BtnOKClick();
    void reject() override;

private:
    TADOFileClass OverviewQuery;
    OverviewModel* m_model;
    QTableView* m_grid;
};

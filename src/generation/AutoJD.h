#pragma once

#include "data/ADOClass.h"
#include "generation/BriefingMaker.h"

#include <QDialog>
#include <functional>
#include <memory>

class Connection;
class QComboBox;
class QProgressBar;
class QPushButton;
class QTreeView;
class RecordTreeModel;

// What generation works on: the project window's connections and overview values,
// what makes the briefings' documents, and the window's index.
struct GenerationTarget {
    Connection& library;
    Connection& projectFile;
    BriefingFields fields;
    // A maker for one run; it goes when the run ends.
    std::function<std::unique_ptr<BriefingMaker>()> makeBriefingMaker;
    std::function<void()> reloadIndex;
};

// Generates one briefing per ticked material: a fresh copy of the chosen style, the
// material inserted at 主单元格, the overview values written, filed in a folder named
// after the material's category.
class TFrmAutoJD : public QDialog {
    Q_OBJECT

public:
    explicit TFrmAutoJD(GenerationTarget target, QWidget* parent = nullptr);
    ~TFrmAutoJD() override;

    QComboBox* ComBoxStyles;
    QTreeView* cxTreeMaterial;
    QProgressBar* ProgressBars;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

    // Materials that could not be made into briefings in the last run.
    const QStringList& skipped() const { return m_skipped; }

    QString GetCategoryName(qint64 id);
    qint64 FindFolderId(const QString& name);

public slots:
    void BtnOKClick();
    void reject() override;

private:
    void clearTicks();
    void generate();
    void generateBriefing(BriefingMaker& maker);
    void showProgress();

    GenerationTarget m_target;
    TADOClass AutoMaterialQuery;
    TADOClass AutoCategoryQuery;
    TADOClass AutoStyleQuery;
    TADOFileClass AutoIndexQuery;
    RecordTreeModel* m_model;
    QStringList m_skipped;
    bool m_generating = false;
    bool m_stopRequested = false;
};

#pragma once

#include "data/ADOClass.h"
#include "data/ProgramPaths.h"

#include <QDialog>
#include <functional>

class Connection;
class QComboBox;
class QProgressBar;
class QPushButton;
class QTreeView;
class RecordTreeModel;
class TFramerControl;

// What generation works on: the project window's connections, frame and picture
// panel, and two of its operations.
struct GenerationTarget {
    Connection& library;
    Connection& projectFile;
    TFramerControl& frame;
    QWidget& picturePanel;
    std::function<void()> applyProjectFields;
    std::function<void()> reloadIndex;
    ProgramPaths paths;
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

    void SaveMaterialToFile(const QString& path);
    QString GetCategoryName(qint64 id);
    qint64 FindFolderId(const QString& name);

public slots:
    void BtnOKClick();
    void reject() override;
    void done(int result) override;

private:
    void clearTicks();
    void generate();
    void generateBriefing();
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

#pragma once

#include "data/ADOClass.h"
#include "data/Statements.h"
#include "generation/BriefingMaker.h"
#include "generation/GenerationSummary.h"
#include "search/BackgroundTexts.h"
#include "search/MaterialFilter.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>

class Connection;
class QComboBox;
class QLineEdit;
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
    // After a run that stored briefings: the folders that received them are opened and
    // the first new briefing is focused, not shown.
    std::function<void(const QList<qint64>& folders, qint64 firstBriefing)> revealBriefings = {};
    // Where run journals are kept; GenerationJournal's default folder when empty.
    QString journalFolder = {};
    // The project's own rows: on a server its index statement and the ID its new rows
    // carry (0 for a project file, whose index is the whole table).
    SqlStatement indexStatement = Statements::indexAll();
    qint64 serverProjectId = 0;
    // The name the journal knows the project by; where the connection points when empty
    // (a server's address alone does not name one of its projects).
    QString projectKey = {};
};

// Generates one briefing per ticked material: a fresh copy of the chosen style, the
// material inserted at 主单元格, the overview values written, filed in a folder named
// after the material's category. The materials of a run are those ticked when 生成 is
// pressed; while it runs only 取消 and the close box answer, and they stop it after the
// briefing in hand. A run ends with one message that counts what was made and lists
// what was skipped. A filter box above the tree keeps the materials whose name or text
// holds what is typed (the content search's rules) and the categories that hold them;
// ticks stay as they are. The texts are read on the first use of the box, a few
// materials at a time between events.
class TFrmAutoJD : public QDialog {
    Q_OBJECT

public:
    struct Material {
        qint64 id = 0;
        QString name;
        qint64 category = 0;
    };

    explicit TFrmAutoJD(GenerationTarget target, QWidget* parent = nullptr);
    ~TFrmAutoJD() override;

    QComboBox* ComBoxStyles;
    QLineEdit* EdtMaterialFilter;
    QTreeView* cxTreeMaterial;
    QProgressBar* ProgressBars;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

    // Materials that gave no briefing in the last run.
    const QList<GenerationSummary::Skipped>& skipped() const { return m_skipped; }
    // The briefings the last run stored, in the order made.
    const QList<qint64>& made() const { return m_made; }
    bool isGenerating() const { return m_generating; }
    // The ticked materials (RecordKind::Material) in the order of the Material query.
    QList<Material> tickedMaterials() const;

    // True when every material's text has been read for the filter.
    bool materialTextsRead() const { return m_textsStarted && m_unread.isEmpty() && !m_texts->isBusy(); }

    QString GetCategoryName(qint64 id);
    qint64 FindFolderId(const QString& name);

signals:
    // A briefing was written into the project file's open batch; count written so far in
    // this run. It is stored when the batch is committed.
    void briefingFiled(int count);
    // A briefing was stored (and journalled); count stored so far in this run.
    void briefingStored(int count);
    // The last material text was read; the filter now looks at every text.
    void materialTextsReady();

public slots:
    void BtnOKClick();
    void reject() override;

private:
    void clearTicks();
    void applyFilter();
    void readSomeTexts();
    void takeText(qint64 id, const QString& text, bool readable);
    // Shows the node when it or a node below it matches; true when shown.
    bool filterNode(const QModelIndex& node);
    void offerUnfinishedRun();
    bool holdsBriefing(qint64 briefing, qint64 material);
    // Runs the generation; false when it did not start (the dialog stays open).
    bool generate(const QList<Material>& materials, qint64 styleId, const QString& styleName,
                  const QByteArray& style);
    QByteArray materialDocument(qint64 id);
    // The category's name read with its materials: filing then needs no library, so a
    // server lost meanwhile is met where materials are read.
    void readCategoryName(qint64 id);
    qint64 fileBriefing(const Material& material, const QByteArray& document);
    QHash<qint64, QString> m_categoryNames;
    void setGenerating(bool generating);
    void showProgress(int position, int count);
    QString projectKey() const;

    GenerationTarget m_target;
    TADOClass AutoMaterialQuery;
    TADOClass AutoCategoryQuery;
    TADOClass AutoStyleQuery;
    TADOFileClass AutoIndexQuery;
    RecordTreeModel* m_model;
    QList<GenerationSummary::Skipped> m_skipped;
    QList<qint64> m_made;
    QList<qint64> m_folders;
    bool m_generating = false;
    bool m_stopRequested = false;
    MaterialFilter m_filter;
    QList<qint64> m_unread; // not yet handed to m_texts
    bool m_textsStarted = false;
    BackgroundTexts* m_texts;
};

#pragma once

#include "data/ADOClass.h"
#include "data/Connection.h"
#include "data/ProgramPaths.h"
#include "data/RecoveryCopies.h"
#include "project/ProjectFields.h"

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class LibraryTreeCommands;
class ProjectSearch;
class QLabel;
class QMenu;
class QTreeView;
class RecordTreeModel;
class ShownDocument;
class TFramerControl;

// The window of one open project file: its index tree, the library trees and the
// document frame. Its caption is the file's full path; Tag is 2 when it was created
// for a new project file. It connects to the library when first shown and to the
// project file 500 ms later. A briefing's document goes from its record to the frame
// when the briefing is clicked and back when the focus leaves it, if it was changed.
class TFrmChild : public QWidget {
    Q_OBJECT

public:
    explicit TFrmChild(const ProgramPaths& paths, QWidget* parent = nullptr);
    ~TFrmChild() override;

    int Tag = 0;
    int TempNumber() const { return m_tempNumber; }
    int NewBriefingResult = 0;
    QString NewBriefingName;

    Connection ADOConTemplet;
    Connection ADOConFile;
    std::unique_ptr<TADOClass> MaterialQuery;
    std::unique_ptr<TADOClass> StyleQuery;
    std::unique_ptr<TADOFileClass> IndexQuery;
    std::unique_ptr<TADOFileClass> InfoQuery;
    ProjectFieldList ProjectFields;

    QTreeView* cxDBTreeIndex;
    QTreeView* cxTreeMaterial;
    QTreeView* cxTreeStyles;
    TFramerControl* FramerOffice;
    QLabel* PanelImage;
    // On the picture panel while the index is empty: what to do first.
    QLabel* PanelHint;
    QMenu* dxBarPMenuIndex;
    QMenu* dxBarPopupMenuMaterial;
    QMenu* dxBarPopupMenuStyles;

    // The briefing of the focused node is shown in the frame (or the picture panel
    // for a folder). Keyboard moves in the index run it after a short pause.
    void cxDBTreeIndexClick();
    // The pause after a keyboard move before the focused briefing is shown.
    static constexpr int keyboardShowDelay = 300;
    // Stores the frame's document into the briefing of the node that lost the focus,
    // when it is that briefing's document and it was changed.
    void cxDBTreeIndexFocusedNodeChanged(const QModelIndex& previous);
    // A material is shown in the frame; a category shows the picture panel.
    void cxTreeMaterialClick();
    void cxTreeStylesClick();
    // original: the document as it was when its editing began.
    void StoreMaterialFile(const QString& path, const QByteArray& original);
    void dxBarMaterialEditClick();
    void dxBarMaterialNewClick();
    void dxBarMaterialDirClick();
    void dxBarMaterialDirChildClick();
    void dxBarStyles_AddStyleClick();
    void dxBarStylesEditClick();
    void StoreStyleFile(const QString& path, const QByteArray& original);
    // The find dialog's last choice (names or text) and content hit: F3 / Shift+F3 walk
    // that hit in the shown briefing after the dialog has closed.
    bool findsContent() const { return m_findsContent; }
    void setFindsContent(bool content) { m_findsContent = content; }
    void rememberContentHit(const QString& hit) { m_contentHit = hit; }
    // 刷新 (F5): reads the library again, reconnecting to a server; others' changes
    // come in, the trees keep their focused node and open folders.
    void refreshLibrary();
    void ReloadIndex();
    // Stores the shown briefing's changes into its record; the briefing stays shown.
    // Throws when the record does not take them, and then nothing is let go.
    void SaveShownBriefing();
    // Ctrl+S and the frame's 保存: the shown briefing goes into its record now.
    void SaveNow();
    // The shown document has changes that are not in its record yet.
    bool HasUnstoredChanges() const;
    ShownDocument& shownDocument() const { return *m_document; }
    // Offers the recovery copies left for this project by a program that did not end
    // normally; each one accepted goes into its record.
    void OfferRecoveryCopies();
    void LoadProjectFields();
    void ApplyProjectFields();

    // The close question: true (Yes) lets the window close. The frame is emptied and
    // the temporary files removed when it does close, not before.
    bool FormCloseQuery();
    // The question was already answered Yes (when the program exits).
    void closeAgreed() { m_closeAgreed = true; }
    // A read-only project window shows everything and stores nothing. Set before the
    // window is shown; reason is shown to the user.
    void setReadOnly(const QString& reason);
    bool isReadOnly() const { return m_readOnly; }
    // The project's content search; null before the project is loaded or without a cache folder.
    ProjectSearch* search() const { return m_search; }

    // Commands the main window forwards to the active project window.
    void dxBarAddDirClick();
    void dxBarAddDirChildClick();
    void dxBarAutoJDClick();
    void dxBarNewJDClick();
    // Deletes the focused briefing, or the focused folder with everything in it (one
    // transaction: all or nothing), after a question that counts what goes.
    void dxBarDelDocClick();
    void dxBarReNameDocClick();
    void dxBarFindDocClick();
    // The overview dialog; changed values reach the shown briefing at once.
    void dxBarGcInfoClick();
    void dxBarPrintDocClick();
    // The briefings under the focused folder (or all) as one PDF book with an outline.
    void dxBarExportAllPdfClick();
    // 导入文件夹为交底: Word files of a folder into the focused folder (or the top).
    void importFolderAsBriefings();

signals:
    // The load step has finished: the window's frame now takes the Office settings.
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* buildIndexPanel();
    void buildIndexMenu();
    void buildLibraryMenus();
    void FormShow();
    void configureLibrary();
    void readLibrary();
    void showLibraryState(const QString& problem);
    void requireLibrary();
    QString libraryKey() const;
    void TimerLoadindexTimer();
    void focusedNodeChanged(const QModelIndex& current, const QModelIndex& previous);
    void followIndexCursor(int row);
    void editLibraryDocument(int mode, Recordset& records);
    QString askName(const QString& caption, const QString& prompt);
    // The category or style folder a new library record goes into: the focused
    // folder, or the folder of the focused document; 0 for the top level.
    qint64 libraryFolder(QTreeView* tree, RecordTreeModel* model) const;
    // Opens the nodes of these records and their parents.
    static void expandRecords(QTreeView& tree, const RecordTreeModel& model, const QList<qint64>& ids);
    void showBriefing(qint64 id);
    void showLibraryDocument(const QString& table, Recordset& records);
    void showMaterial(const QPersistentModelIndex& node);
    // Puts a file into the briefing's record; a briefing deleted meanwhile is offered
    // to be kept as a new one.
    // Returns the record the file went into; 0 when the changes were given up.
    qint64 postBriefing(qint64 id, const QString& name, const QString& file);
    void updateDocumentState();
    void requireWritable() const;
    QString projectKey() const;
    QModelIndex shownBriefingNode() const;
    // The briefing on screen before a command that has to close it, to show it again
    // after the command whatever became of it.
    struct ShownBefore {
        qint64 id = 0; // 0: no briefing was shown
        bool panelVisible = true;
    };
    ShownBefore shownBefore() const;
    void showAgain(const ShownBefore& before);
    void keepShowing(const std::function<void()>& command);
    void applyFieldsToShownBriefing();
    void updatePanelHint();
    void startSearch();
    // Tells the search index of a change already stored; its failure only delays the entry.
    void noteSearch(const std::function<void(ProjectSearch&)>& change);

    ProgramPaths m_paths;
    int m_tempNumber;
    RecordTreeModel* m_indexModel;
    RecordTreeModel* m_materialModel;
    RecordTreeModel* m_styleModel;
    ShownDocument* m_document;
    QLabel* DocumentState;
    QLabel* SearchState;
    QLabel* LibraryState; // above the library trees: why they are empty
    QElapsedTimer m_lastLibraryRead;
    QString m_libraryProblem;
    bool m_findsContent = false;
    QString m_contentHit; // why the library could not be read; empty when it could
    ProjectSearch* m_search = nullptr;
    RecoveryCopies m_recovery;
    bool m_revertingFocus = false;
    bool m_storeRefused = false;
    LibraryTreeCommands* m_materialCommands = nullptr;
    LibraryTreeCommands* m_styleCommands = nullptr;
    QTimer TimerLoadindex;
    QTimer* m_keyboardShow = nullptr; // "KeyboardShowTimer": the pause after a keyboard move
    bool m_shownOnce = false;
    bool m_closeAgreed = false;
    bool m_readOnly = false;
    QString m_readOnlyReason;
};

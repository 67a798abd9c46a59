#pragma once

#include "data/ADOClass.h"
#include "data/Connection.h"
#include "data/ProgramPaths.h"
#include "data/RecoveryCopies.h"
#include "library/RecordTree.h"
#include "model/Project.h"

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class DocumentPane;
class LibraryPanel;
class ProjectSearch;
class QLabel;
class QMenu;
class QTreeView;
class RecordTreeModel;
class ShownDocument;

// The window of one open project: its index tree, the library trees and the document
// pane, wired to the project (its file, index and search) it shows. Its caption is
// where the project lives; Tag is 2 when it was created for a new project file. It
// connects to the library when first shown and to the project 500 ms later. A
// briefing's document goes from its record to the frame when the briefing is clicked
// and back when the focus leaves it, if it was changed.
class TFrmChild : public QWidget {
    Q_OBJECT

public:
    explicit TFrmChild(const ProgramPaths& paths, QWidget* parent = nullptr);
    ~TFrmChild() override;

    // Set by the opener before the window is shown: 2 for a new project file, whose
    // overview is asked for once it is loaded.
    int Tag = 0;
    int TempNumber() const { return m_tempNumber; }
    // What the style dialog of 新建空白交底 answered last: its result and the name typed.
    int NewBriefingResult = 0;
    QString NewBriefingName;

    // Where the project lives; set before the window is shown. The caption shows it.
    void setLocation(const ProjectLocation& location);
    const ProjectLocation& location() const { return m_project->location(); }
    // The project this window shows: open once the window has loaded it.
    Project& project() const { return *m_project; }
    const ProjectFieldList& projectFields() const { return m_project->fields(); }
    DocumentPane& documentPane() const { return *m_pane; }
    LibraryPanel& libraryPanel() const { return *m_library; }
    // The index as its tree shows it (names, folders, record IDs).
    const RecordTreeModel& indexModel() const { return *m_indexModel; }
    // The index tree, for keyboard and mouse tests.
    QTreeView* indexTree() const { return cxDBTreeIndex; }
    // Focuses the node and runs the click step on it, as a click on it does.
    void showIndexNode(const QModelIndex& node);

    // The briefing of the focused node is shown in the frame (or the picture panel
    // for a folder). Keyboard moves in the index run it after a short pause.
    void cxDBTreeIndexClick();
    // The pause after a keyboard move before the focused briefing is shown.
    static constexpr int keyboardShowDelay = 300;
    // How often a briefing someone else has is asked after (ms).
    static constexpr int holderWatchInterval = 3000;
    // Documents kept loaded besides the shown one.
    static constexpr int keptDocuments = 3;
    // Stores the frame's document into the briefing of the node that lost the focus,
    // when it is that briefing's document and it was changed.
    void cxDBTreeIndexFocusedNodeChanged(const QModelIndex& previous);
    // A material is shown in the frame; a category shows the picture panel. The
    // shown briefing is stored first.
    void cxTreeMaterialClick();
    void cxTreeStylesClick();
    // The find dialog's last choice (names or text) and content hit: F3 / Shift+F3 walk
    // that hit in the shown briefing after the dialog has closed.
    bool findsContent() const { return m_findsContent; }
    void setFindsContent(bool content) { m_findsContent = content; }
    void rememberContentHit(const QString& hit) { m_contentHit = hit; }
    // 刷新 (F5): reads the library again, reconnecting to a server; others' changes
    // come in, the trees keep their focused node and open folders.
    void refreshLibrary();
    // 刷新 (F5) anywhere in the window: stores the shown briefing, then reads the library
    // and the project again (on a server, connecting again when it was lost); others'
    // changes come in, the trees keep their focused node and open folders.
    void refresh();
    void ReloadIndex();
    // Stores the shown briefing's changes into its record; the briefing stays shown.
    // Throws when the record does not take them, and then nothing is let go.
    void SaveShownBriefing();
    // Ctrl+S and the frame's 保存: the shown briefing goes into its record now.
    void SaveNow();
    // The shown document has changes that are not in its record yet.
    bool HasUnstoredChanges() const;
    const ShownDocument& shownDocument() const;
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
    ProjectSearch* search() const { return m_project->search(); }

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
    // The project turned read-only (a reader's role): commands that change it go grey.
    void readOnlyChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* buildIndexPanel();
    void buildIndexMenu();
    void connectLibrary();
    void TimerLoadindexTimer();
    void followBriefingEditors();
    void followEditor(qint64 id);
    void focusedNodeChanged(const QModelIndex& current, const QModelIndex& previous);
    void followIndexCursor(int row);
    void connectProject();
    void showBriefing(qint64 id);
    void showMaterial(qint64 id, const QString& name);
    // Puts a file into the briefing's record; what the record refuses (a briefing
    // deleted, or changed by someone else meanwhile) is offered to be kept as a new one.
    // Returns the record the file went into; 0 when the changes were given up.
    qint64 postBriefing(qint64 id, const QString& name, const QString& file);
    void requireWritable() const;
    QModelIndex shownBriefingNode() const;
    void preloadNeighbours(qint64 shownId);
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

    ProgramPaths m_paths;
    int m_tempNumber;
    // Destroyed by the destructor after the views have let go of its result sets.
    std::unique_ptr<Project> m_project;
    QTreeView* cxDBTreeIndex;
    QMenu* dxBarPMenuIndex;
    RecordTreeModel* m_indexModel;
    DocumentPane* m_pane;
    LibraryPanel* m_library;
    // The index tree's focused node and open folders while its records are read again.
    RecordTree::State m_indexState;
    QLabel* SearchState;
    bool m_findsContent = false;
    QString m_contentHit;
    RecoveryCopies m_recovery;
    bool m_revertingFocus = false;
    bool m_storeRefused = false;
    QTimer TimerLoadindex;
    QTimer* m_holderWatch = nullptr;  // "HolderWatchTimer": asks whether someone still has the briefing
    QTimer* m_keyboardShow = nullptr; // "KeyboardShowTimer": the pause after a keyboard move
    bool m_shownOnce = false;
    bool m_closeAgreed = false;
    bool m_readOnly = false;
    QString m_readOnlyReason;
};

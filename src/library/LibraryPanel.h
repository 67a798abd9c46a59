#pragma once

#include "data/Connection.h"
#include "data/ProgramPaths.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <memory>

class LibraryTreeCommands;
class QLabel;
class QMenu;
class QTreeView;
class Recordset;
class RecordTree;
class RecordTreeModel;
class RecoveryCopies;
class TADOClass;
class TFramerControl;

// The library half of a project window: the connection to the library (the local file
// or a team's server), the material and style trees with their popup menus and
// commands, and the open folders kept when the library is read again. It shows no
// document itself: it says which record the user chose, and the window shows it.
class LibraryPanel : public QWidget {
    Q_OBJECT

public:
    // recovery: where edited library documents keep their copies while they have changes.
    LibraryPanel(const ProgramPaths& paths, const RecoveryCopies& recovery, QWidget* parent = nullptr);
    ~LibraryPanel() override;

    // Connects and reads both trees (when the window is first shown).
    void open();
    bool isOpen() const { return m_materials != nullptr; }
    // 刷新 (F5): reads the library again, reconnecting to a server; others' changes
    // come in, the trees keep their focused node and open folders.
    void refresh();
    // A command that needs a team library meets a server that has gone with one clear
    // message (it throws); a server that came back is reconnected on the way.
    void requireLibrary();
    // The window came to the front: a team library is read again, unless it was just read.
    void windowActivated();

    Connection& connection() { return m_connection; }
    // The name recovery copies know the library by.
    QString key() const;
    // Offers the recovery copies left for the library by a program that did not end
    // normally; each one accepted goes into its record.
    void offerRecoveryCopies();
    // The editing window shows the same Office bars as this frame.
    void followBarsOf(const TFramerControl& frame) { m_barsFrom = &frame; }

    // The focused node of the material tree.
    struct Choice {
        enum Kind { None, Category, Material } kind = None;
        qint64 id = 0;
        QString name;
    };
    Choice focusedMaterial() const;
    // The material's record, positioned on it; null when it is gone or the library is closed.
    Recordset* material(qint64 id) const;

    // The trees, for tests that drive them.
    QTreeView* materialTree() const;
    QTreeView* styleTree() const;

    // Handlers of the popup menus.
    void dxBarMaterialEditClick();
    void dxBarMaterialNewClick();
    void dxBarMaterialDirClick();
    void dxBarMaterialDirChildClick();
    void dxBarStyles_AddStyleClick();
    void dxBarStylesEditClick();
    // original: the document as it was when its editing began.
    void StoreMaterialFile(const QString& path, const QByteArray& original);
    void StoreStyleFile(const QString& path, const QByteArray& original);

signals:
    // The user chose a node (a click or Enter): the window shows it.
    void materialClicked();
    void styleClicked();
    // The record left the library: a document shown from it goes.
    void recordGone(const QString& table, qint64 id);
    // The library is about to be read again: documents shown from it go.
    void rereading();

private:
    void buildMenus();
    void configure();
    void read();
    void showState(const QString& problem);
    void editDocument(int mode, Recordset& records);
    QString askName(const QString& caption, const QString& prompt);
    // The category or style folder a new library record goes into: the focused
    // folder, or the folder of the focused document; 0 for the top level.
    qint64 folderOf(QTreeView* tree, RecordTreeModel* model) const;

    ProgramPaths m_paths;
    const RecoveryCopies& m_recovery;
    const TFramerControl* m_barsFrom = nullptr;
    Connection m_connection;
    // Destroyed by the destructor after the trees have let go of them.
    std::unique_ptr<TADOClass> m_materials;
    std::unique_ptr<TADOClass> m_styles;
    RecordTreeModel* m_materialModel;
    RecordTreeModel* m_styleModel;
    RecordTree* m_materialTree;
    RecordTree* m_styleTree;
    QMenu* m_materialMenu = nullptr; // dxBarPopupMenuMaterial
    QMenu* m_styleMenu = nullptr;    // dxBarPopupMenuStyles
    LibraryTreeCommands* m_materialCommands = nullptr;
    LibraryTreeCommands* m_styleCommands = nullptr;
    QLabel* m_state;   // LibraryState, above the trees: why they are empty
    QString m_problem; // why the library could not be read; empty when it could
    QElapsedTimer m_lastRead;
    // A command writing to the library is running: reading again now would close the
    // connection under its transaction (its progress window shows only after a moment).
    bool m_writing = false;
};

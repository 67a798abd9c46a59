#pragma once

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <functional>

class DocumentView;
class OfficeDocument;
class QAction;
class QComboBox;
class QFontComboBox;
class QMenuBar;
class QToolBar;
class QWidget;

// The frame's own editing commands, shared by its menu bar (file, edit, format,
// insert, table) and its formatting toolbar. Each sends a LibreOffice command, or
// does the work through the document, to the document the view shows.
class FrameCommands : public QObject {
    Q_OBJECT

public:
    FrameCommands(DocumentView* view, QWidget* owner);

    QMenuBar* createMenuBar(QWidget* parent);
    QToolBar* createToolBar(QWidget* parent);
    // Enables the commands while a document is shown.
    void documentChanged();
    // While read-only only the commands that look (copy, select all, find) are enabled
    // and no editing command reaches the document.
    void setReadOnly(bool readOnly);

signals:
    void saveTriggered();
    void pageSetupTriggered();

private:
    QAction* add(const QString& text, const QByteArray& command, const QKeySequence& shortcut = {},
                 bool checkable = false);
    void send(const QByteArray& command, const QByteArray& arguments = {});
    void stateChanged(const QByteArray& command, const QByteArray& value);
    void find();
    void insertTable();
    OfficeDocument* document() const;

    DocumentView* m_view;
    QWidget* m_owner;
    QList<QAction*> m_documentActions;
    QList<QAction*> m_lookingActions; // enabled in a read-only document too
    QHash<QByteArray, QAction*> m_byCommand;
    QAction* m_save = nullptr;
    QAction* m_pageSetup = nullptr;
    QAction* m_cut = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_paste = nullptr;
    QAction* m_find = nullptr;
    QAction* m_table = nullptr;
    QFontComboBox* m_font = nullptr;
    QComboBox* m_size = nullptr;
    bool m_readOnly = false;
};

#pragma once

#include "frame/FindReplaceDialog.h"

#include <QColor>
#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QToolButton>
#include <functional>

class DocumentView;
class OfficeDocument;
class QAction;
class QComboBox;
class QFontComboBox;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

// The frame's own editing commands, shared by its menu bar (file, edit, format,
// insert, table, review) and its toolbar, laid out as Word users know them. Each
// sends a LibreOffice command to the document the view shows, and shows the state the
// document reports for it: the caret's style, font, size, bold and so on.
class FrameCommands : public QObject {
    Q_OBJECT

public:
    FrameCommands(DocumentView* view, QWidget* owner);

    QMenuBar* createMenuBar(QWidget* parent);
    QToolBar* createToolBar(QWidget* parent);
    // Enables the commands while a document is shown and reads its paragraph styles.
    void documentChanged();
    // While read-only only the commands that look (copy, select all, find) are enabled
    // and no editing command reaches the document.
    void setReadOnly(bool readOnly);

    // The text of the page number the toolbar puts in the footer: 第 X 页 共 Y 页.
    static QString pageNumberText() { return QStringLiteral("第 X 页 共 Y 页"); }

signals:
    void saveTriggered();
    void pageSetupTriggered();

private:
    QAction* add(const QString& text, const QByteArray& command, const QKeySequence& shortcut = {},
                 bool checkable = false);
    QAction* addAction(const QString& text, const char* icon, void (FrameCommands::*slot)());
    void send(const QByteArray& command, const QByteArray& arguments = {});
    void stateChanged(const QByteArray& command, const QByteArray& value);
    void engineEvent(int type, const QByteArray& payload);
    void find();
    void replace();
    void search(FindReplaceDialog::Action action);
    void insertTableDialog();
    void insertTable(int rows, int columns);
    void insertPicture();
    void insertPageNumber();
    void headerOn();
    void footerOn();
    void headerOff();
    void footerOff();
    void insertComment();
    void setFontColor(const QColor& color);
    void showFontColor();
    void showStateOf(OfficeDocument* shown);
    void readParagraphStyles();
    void showStyle(const QString& engineName);
    QAction* menuAction(QToolBar* bar, QAction* action, QMenu* menu, QToolButton::ToolButtonPopupMode mode);
    QAction* toolBarEntry(const QString& text, const char* objectName, const QIcon& icon,
                          QAction* main = nullptr);
    QMenu* lineSpacingMenu();
    QMenu* tableMenu();
    QMenu* headerFooterMenu();
    QMenu* reviewMenu();
    QMenu* fontColorMenu();
    OfficeDocument* document() const;

    DocumentView* m_view;
    QWidget* m_owner;
    QList<QAction*> m_documentActions;
    QList<QAction*> m_lookingActions; // enabled in a read-only document too
    QList<QWidget*> m_editingWidgets; // the toolbar's boxes
    QHash<QByteArray, QAction*> m_byCommand;
    QAction* m_save = nullptr;
    QAction* m_pageSetup = nullptr;
    QAction* m_cut = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_paste = nullptr;
    QAction* m_find = nullptr;
    QAction* m_replace = nullptr;
    QAction* m_table = nullptr;
    QAction* m_picture = nullptr;
    QAction* m_pageNumber = nullptr;
    QAction* m_headerOn = nullptr;
    QAction* m_footerOn = nullptr;
    QAction* m_headerOff = nullptr;
    QAction* m_footerOff = nullptr;
    QAction* m_comment = nullptr;
    QAction* m_fontColor = nullptr;
    QComboBox* m_style = nullptr;
    QFontComboBox* m_font = nullptr;
    QComboBox* m_size = nullptr;
    QPointer<FindReplaceDialog> m_findDialog;
    QColor m_color = Qt::red; // what the colour button applies
    QString m_shownStyle;
    QPointer<OfficeDocument> m_stateOf; // the document whose state the toolbar shows
    bool m_readOnly = false;
};

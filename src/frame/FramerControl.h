#pragma once

#include <QWidget>
#include <functional>
#include <memory>

class DocumentView;
class FrameCommands;
class OfficeDocument;
class QAction;
class QComboBox;
class QLabel;
class QMenuBar;
class QToolBar;

// The document frame of a window: one Word document at a time, shown and edited in
// place, with the frame's own menu bar and formatting toolbar, and below the document
// a bar with the page being read, the number of pages and the zoom. Operations that fail
// throw AppError with a Chinese text and leave the frame usable.
class TFramerControl : public QWidget {
    Q_OBJECT

public:
    explicit TFramerControl(QWidget* parent = nullptr);
    ~TFramerControl() override;

    // Shows the Word document in the file, closing the one shown before.
    void OpenDocument(const QString& path);
    // Shows a document loaded before, closing the one shown before.
    void showLoaded(std::unique_ptr<OfficeDocument> document);
    // Hands the open document over without closing it; the frame is then empty.
    std::unique_ptr<OfficeDocument> takeDocument();
    // Whether a document can be shown now. While the engine starts in the background
    // the frame says so, keeps later (only the one asked for last) and runs it as a
    // command once the engine has started; after a start that failed it shows why in
    // place of a document, without a message box. False in both cases: the caller
    // stops there. True when the engine runs or has not been started at all (then
    // OpenDocument starts it, and throws when it cannot).
    bool readyToShow(std::function<void()> later);
    // Forgets what readyToShow keeps; CloseDocument does this too.
    void cancelWaiting();
    // Writes the document back to its file, in its own format.
    void SaveDocument();
    // What Ctrl+S and the frame's 保存 do; SaveDocument when none is set. A window that
    // keeps its documents in records stores the record there.
    void setSaveHandler(std::function<void()> handler) { m_saveHandler = std::move(handler); }
    // Empties the frame; harmless when it is empty.
    void CloseDocument();
    // 5: the page-setup dialog of the open document.
    void ShowDocumentDialog(int kind);
    // command "::GETMARK::": insertion point to the bookmark name; command " ": value
    // written into it. False when there is no document or no such bookmark.
    bool FieldCommand(const QString& name, const QString& value, const QString& command);
    // Documents are always editable here: both only report whether one is open.
    bool SetFrameMode(int mode);
    bool PrepareDocument(int first, int second, int third);
    // Inserts the Word file at the insertion point.
    bool InsertDocumentFile(const QString& path, int position);
    // Writes the document to path (docx and doc by extension, otherwise its own
    // format); the document then belongs to that file. Returns 0.
    int SaveDocumentAs(const QString& path, int format);

    bool Menubar() const;
    void setMenubar(bool shown);
    bool Toolbars() const;
    void setToolbars(bool shown);
    // Adds a command of the window around the frame to the end of the frame's file menu.
    void addFileMenuAction(QAction* action);
    // The open document's file, empty when none is open.
    QString DocumentPath() const;
    bool DocumentModified() const;
    // Takes the document as unchanged from now on, as after opening it.
    void setDocumentModified(bool modified);
    // While read-only the user can look at the document, scroll, select and copy, but
    // nothing typed, pasted, cut or dropped and no editing or formatting command of the
    // frame's menu and toolbar (undo, save and page setup included) reaches it. A
    // hint is shown in a bar above the document. Holds across OpenDocument and
    // CloseDocument until changed. Calls from code (FieldCommand, SaveDocument …) still
    // work: the caller decides.
    void setReadOnly(bool readOnly, const QString& hint = {});
    bool isReadOnly() const { return m_readOnly; }

    OfficeDocument* document() const { return m_document.get(); }
    DocumentView* view() const { return m_view; }

signals:
    // The user typed, pasted or cut something into the document.
    void documentEdited();

private:
    void showDocument(std::unique_ptr<OfficeDocument> document);
    void engineStarted();
    void saveRequested();
    QWidget* createStatusBar();
    void showZoom();
    void showPages();
    void zoomTyped();

    std::unique_ptr<OfficeDocument> m_document;
    DocumentView* m_view;
    FrameCommands* m_commands;
    QMenuBar* m_menuBar;
    QToolBar* m_toolBar;
    QLabel* m_readOnlyBar;
    QLabel* m_pageState = nullptr;
    QComboBox* m_zoom = nullptr;
    bool m_readOnly = false;
    std::function<void()> m_saveHandler;
    std::function<void()> m_waiting; // what runs once the engine has started
    bool m_watchingStart = false;
};

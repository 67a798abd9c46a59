#pragma once

#include "frame/ContentCounts.h"

#include <QObject>
#include <QString>
#include <memory>

namespace lok {
class Document;
}

// Page size and margins in hundredths of a millimetre.
struct PageSetup {
    int width = 21000;
    int height = 29700;
    bool landscape = false;
    int left = 2500;
    int right = 2000;
    int top = 2000;
    int bottom = 2000;

    bool operator==(const PageSetup&) const = default;
};

// One Word document loaded into the document engine, with its edit view. Works without
// a widget; a DocumentView shows it. Failures throw AppError with a Chinese text.
class OfficeDocument : public QObject {
    Q_OBJECT

public:
    // Loads the file. A zero-byte file opens as an empty Word document; anything that
    // is not a word-processing document is refused.
    explicit OfficeDocument(const QString& path, QObject* parent = nullptr);
    ~OfficeDocument() override;

    // The file the document was loaded from or last saved as.
    const QString& path() const { return m_path; }
    // The engine's document, its view made the current one first: the engine sends
    // commands and pastes to the current view, which is the one loaded last.
    lok::Document& lok() const;

    // The documents the engine has open now, of every window in this process.
    static int openInEngine();

    bool isModified() const;
    void setModified(bool modified);
    // Writes the document back to path() in the format it was loaded in.
    void save();
    // Writes the document to another file, which it then belongs to: Word 2007 for
    // .docx, Word 97 for .doc, ODF for .odt, otherwise the format it was loaded in.
    void saveAs(const QString& path);
    // Writes a copy in the document's own format; the document stays with its file and
    // keeps its modified state.
    void saveCopy(const QString& path);
    // Writes a Word copy (Word 97 for .doc, Word 2007 otherwise); the document stays
    // with its file and keeps its modified state.
    void exportWord(const QString& path);
    // Writes the document as laid out by the engine to a PDF whose text stays text;
    // the document stays with its file and keeps its modified state. A failure leaves
    // an existing file at path untouched. Tracked changes are left out (the text reads
    // as if they were accepted) unless their marks are asked for; comments never show.
    enum class ChangeMarks { Hidden, Shown };
    void exportPdf(const QString& path, ChangeMarks marks = ChangeMarks::Hidden);
    // Whether tracked changes show as marks (inserted underlined, deleted struck
    // through) or the text reads as if they were accepted.
    bool changeMarksShown() const;
    void setChangeMarksShown(bool shown);

    bool hasBookmark(const QString& name) const;
    // Moves the insertion point to the bookmark.
    bool gotoBookmark(const QString& name);
    // Replaces what the bookmark holds with text, keeping the bookmark around it.
    bool setBookmarkText(const QString& name, const QString& text);
    // The text the bookmark holds; empty when there is no such bookmark.
    QString bookmarkText(const QString& name) const;
    // Inserts a Word file at the insertion point.
    void insertFile(const QString& path);
    // Inserts a Word file as whole paragraphs before everything the body holds (a
    // leading table too): neither its first paragraph nor the body's first one is
    // merged into the other.
    void insertFileAtStart(const QString& path);
    // Adds an empty paragraph at the end of the body.
    void appendEmptyParagraph();
    void insertTable(int rows, int columns);
    // A comment by authorName() on the selection, or at the insertion point; the caret
    // stays in the text.
    void insertComment(const QString& text);
    // "第 X 页 共 Y 页" in the footer of every page style in use, where no page number
    // shows yet; false when every footer had one.
    bool insertPageNumbers();
    // The text of the document's body, without its tables.
    QString text() const;
    // Whether text occurs within one paragraph anywhere in the document, tables included.
    bool contains(const QString& text) const;
    // Pictures, drawings and embedded objects the document holds.
    int graphicCount() const;
    // What the body holds, counted by the engine; see ContentCounts.
    ContentCounts contentCounts() const;

    // The text selected in the view, as plain text or as HTML.
    QString selectedText() const;
    QString selectedHtml() const;

    PageSetup pageSetup() const;
    void setPageSetup(const PageSetup& setup);

    // Who tracked changes and comments of documents opened from now on are written
    // by; the login name until set.
    static void setAuthorName(const QString& name);
    static QString authorName();

    // Sends a LibreOffice command (".uno:Bold") with JSON arguments to the view.
    void postCommand(const QByteArray& command, const QByteArray& arguments = {});

signals:
    // A notification of the engine, handed over to this object's thread.
    void engineEvent(int type, const QByteArray& payload);

private:
    struct Uno;
    class CallbackSink;

    void load();
    // Own: the file becomes the document's, which is then unmodified.
    enum class Store { Own, Copy };
    void storeTo(const QString& path, const QString& filter, Store store);

    QString m_path;
    QString m_filter; // the format to save in
    lok::Document* m_lok = nullptr;
    int m_view = -1;
    std::unique_ptr<Uno> m_uno;
    CallbackSink* m_sink = nullptr;
};

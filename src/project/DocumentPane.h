#pragma once

#include "library/ShownDocument.h"

#include <QString>
#include <QWidget>
#include <functional>

class OfficeDocument;
class QLabel;
class Recordset;
class TFramerControl;

// The right half of a project window: the document frame, the picture panel that lies
// over it while no document is in sight (with a hint while the project is empty),
// the status line under it and the record the shown document belongs to. Showing a
// record's document happens here and only here.
class DocumentPane : public QWidget {
    Q_OBJECT

public:
    // file: the temporary file the shown document lives in.
    explicit DocumentPane(const QString& file, QWidget* parent = nullptr);
    ~DocumentPane() override;

    // Documents of a read-only project are shown read-only; reason is shown to the user.
    void setReadOnly(bool readOnly, const QString& reason);
    bool isReadOnly() const { return m_readOnly; }
    const QString& readOnlyReason() const { return m_readOnlyReason; }

    // Reads the record the document comes from: null when it is not there any more.
    using Fetch = std::function<Recordset*()>;
    struct Showing {
        QString table;
        qint64 id = 0;
        Fetch fetch;
        // A library document is only looked at; reason says how to change it.
        bool lookOnly = false;
        QString lookOnlyReason = {};
        // Runs once the document is ready for commands (overview values into a briefing).
        std::function<void()> prepared = {};
    };
    // The picture goes and the frame empties; once the engine runs, the record's
    // document is shown tied to it. While the engine starts, the last record asked for
    // is shown when it is ready.
    void show(const Showing& showing);
    // The picture panel over the frame; a document stays open behind it. A document
    // still waiting for the engine is not shown when cancelWaiting.
    void showPicture(bool cancelWaiting = false);
    // The frame comes back into sight with what it holds.
    void showDocument();
    // A document is in sight (not behind the picture panel).
    bool isDocumentShown() const;
    // The document leaves the frame without being stored; the picture comes.
    void closeDocument();
    // The shown document becomes look-only, and the status line says why (someone else
    // is editing this briefing of a project on a server).
    void makeLookOnly(const QString& reason);
    // The hint on the picture panel (what to do in an empty project).
    void setHintVisible(bool visible);

    ShownDocument& document() { return *m_document; }
    const ShownDocument& document() const { return *m_document; }
    // The frame, for the commands that work on the shown document (page setup, the
    // Office bars, finding text) and for tests that type into it.
    TFramerControl& frame() const { return *m_frame; }
    // The document in sight, for printing and export; null behind the picture panel.
    OfficeDocument* documentInSight() const;
    // The status line follows the shown record and its changes.
    void updateState();

private:
    TFramerControl* m_frame;
    QLabel* m_picture;
    QLabel* m_hint;
    QLabel* m_state;
    ShownDocument* m_document;
    bool m_readOnly = false;
    QString m_readOnlyReason;
    QString m_lookOnlyReason; // of the briefing shown now
};

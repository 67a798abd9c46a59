#pragma once

#include "library/ShownDocument.h"

#include <QDialog>
#include <functional>

class RecoveryCopies;
class TFramerControl;

// Edits one library document in a frame of its own, always on top and maximised. The
// document comes in through a file; on closing the user is asked whether to keep the
// changes, and on Yes the file goes back to the record through store(). Ctrl+S stores
// at once; a store that fails keeps the window and the changes.
class TFrmEditDoc : public QDialog {
    Q_OBJECT

public:
    enum Mode { Material = 1, Style = 2 };

    TFrmEditDoc(int mode, QString file, std::function<void(const QString&)> store, QWidget* parent = nullptr);

    // The record the document belongs to, for its recovery copy while it has changes.
    void keepRecoveryCopies(const ShownDocument::Record& record, const RecoveryCopies* copies,
                            const QString& database);

    int Tag;
    TFramerControl* FramerDoc;

public slots:
    // Escape and the close box: the question, then the window closes.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    // The question and the store-back; false when storing failed and the window stays.
    bool FormCloseQuery();

    QString m_file;
    std::function<void(const QString&)> m_store;
    ShownDocument* m_document;
    ShownDocument::Record m_record;
    bool m_shown = false;
};

#pragma once

#include <QWidget>

class QPdfDocument;
class QPdfView;

// The reference document 技术交底内容 in a window of the program's own, so that it opens
// where no desktop PDF viewer is installed: all pages one below the other, fitted to
// the window's width. Throws AppError when the file is not a PDF that can be read.
class ReferenceViewer : public QWidget {
    Q_OBJECT

public:
    explicit ReferenceViewer(const QString& pdf, QWidget* parent = nullptr);
    ~ReferenceViewer() override;

    int pageCount() const;

    QPdfView* view;

private:
    QPdfDocument* m_document;
};

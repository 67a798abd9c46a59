/*
 * A BriefingMaker built on a TFramerControl held by reference. setStyle writes the style bytes to
 * the style copy path, checks they are a Word file and opens and closes them once in the frame.
 * make then reopens that copy for each material: it inserts the material at the 主单元格 mark, writes
 * each field, saves to the edit temp file and returns that file's bytes. setStyle must come first,
 * since make opens the copy it wrote. On failure each method closes the frame before throwing, so
 * the next call finds it empty.
 */
#include "FrameBriefingMaker.h"

#include "common/VerifiedFile.h"
#include "frame/FramerControl.h"
#include "frame/WordFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QWidget>

FrameBriefingMaker::FrameBriefingMaker(TFramerControl& frame, QWidget& picturePanel, ProgramPaths paths)
    : m_frame(frame)
    , m_picturePanel(picturePanel)
    , m_paths(std::move(paths))
{
}

FrameBriefingMaker::~FrameBriefingMaker()
{
    // The frame lets go of the result before its file goes.
    m_frame.CloseDocument();
    try {
        QFile::remove(m_paths.styleCopy());
        QFile::remove(m_paths.editTempFile());
        QFile::remove(m_paths.materialInsertFile());
    } catch (const AppError&) {
        // No temporary folder: nothing was written there either.
    }
}

void FrameBriefingMaker::setStyle(const QByteArray& style, const QString& styleName)
{
    // %1 is the style name given by the caller and %2 the message of the error that stopped it.
    const QString failure = QStringLiteral("无法使用交底样式“%1”：%2");
    try {
        VerifiedFile::write(m_paths.styleCopy(), style);
        if (!isWordFile(m_paths.styleCopy()))
            throw AppError(QStringLiteral("它不是 Word 文档。"));
        // The open and close only prove the engine can load the style; the document is reopened
        // for each briefing in make.
        m_frame.OpenDocument(m_paths.styleCopy());
        m_frame.CloseDocument();
    } catch (const AppError& error) {
        m_frame.CloseDocument();
        throw StyleFailure(failure.arg(styleName, error.message()));
    }
}

QByteArray FrameBriefingMaker::make(const QByteArray& material, const QString& materialName,
                                    const BriefingFields& fields)
{
    Q_UNUSED(materialName);
    m_picturePanel.show();
    QByteArray result;
    try {
        m_frame.OpenDocument(m_paths.styleCopy());
        m_frame.PrepareDocument(0, 1, 0);
        // Without the bookmark the material goes where the document begins.
        m_frame.FieldCommand(QStringLiteral("主单元格"), {}, QStringLiteral("::GETMARK::"));
        VerifiedFile::write(m_paths.materialInsertFile(), material);
        // Bytes that are not a Word file skip this material as unreadable before the engine sees
        // them.
        if (!isWordFile(m_paths.materialInsertFile()))
            throw MaterialSkipped(SkipReason::unreadable);
        m_frame.InsertDocumentFile(m_paths.materialInsertFile(), 0);
        for (const auto& [name, value] : fields)
            m_frame.FieldCommand(name, value, QStringLiteral(" "));
        m_frame.SaveDocumentAs(m_paths.editTempFile(), 0);
        QFile saved(m_paths.editTempFile());
        if (!saved.open(QIODevice::ReadOnly))
            throw MaterialSkipped(SkipReason::engineFailed, saved.errorString());
        result = saved.readAll();
    } catch (const MaterialSkipped&) {
        // A skip already thrown is kept as it was, with its own reason, after the frame is
        // emptied.
        m_frame.CloseDocument();
        throw;
    } catch (const AppError& error) {
        m_frame.CloseDocument();
        // Any other AppError on the way, from writing the file to saving, turns into a skip marked
        // unreadable with that error's message.
        throw MaterialSkipped(SkipReason::unreadable, error.message());
    }
    // The window repaints and answers 取消 between materials.
    QCoreApplication::processEvents();
    return result;
}

#pragma once

#include "data/ProgramPaths.h"
#include "generation/BriefingMaker.h"

class QWidget;
class TFramerControl;

// Makes briefings in the project window's own frame, as generation did before the
// worker process took it over: the style copy opened, the material inserted at
// 主单元格, the fields written, the result saved and read back. The frame is emptied
// and the temporary files are removed when the maker goes.
class FrameBriefingMaker : public BriefingMaker {
public:
    FrameBriefingMaker(TFramerControl& frame, QWidget& picturePanel, ProgramPaths paths);
    ~FrameBriefingMaker() override;
    FrameBriefingMaker(const FrameBriefingMaker&) = delete;
    FrameBriefingMaker& operator=(const FrameBriefingMaker&) = delete;

    void setStyle(const QByteArray& style, const QString& styleName) override;
    QByteArray make(const QByteArray& material, const QString& materialName,
                    const BriefingFields& fields) override;

private:
    TFramerControl& m_frame;
    QWidget& m_picturePanel;
    ProgramPaths m_paths;
};

#pragma once

#include "common/AppError.h"
#include "composer/BriefingFields.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Why a material gave no briefing, as the end of a run lists it.
namespace SkipReason {
inline const QString unreadable = QStringLiteral("无法读取");
inline const QString encrypted = QStringLiteral("已加密");
inline const QString engineFailed = QStringLiteral("文档引擎出错");
inline const QString resultUnreadable = QStringLiteral("生成结果无法打开");
inline const QString tooLarge = QStringLiteral("文档过大或嵌套过深");
} // namespace SkipReason

// One material gave no briefing; the run goes on with the next.
class MaterialSkipped : public AppError {
public:
    explicit MaterialSkipped(const QString& reason, const QString& detail = {})
        : AppError(detail.isEmpty() ? reason : detail)
        , m_reason(reason)
    {
    }
    // One of SkipReason.
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// The style cannot be used: nothing is generated. The message names the style.
class StyleFailure : public AppError {
public:
    using AppError::AppError;
};

// Makes one briefing's document from a style and a material: the material inserted at
// the bookmark 主单元格 (without it, as whole paragraphs at the start of the body,
// the style's text kept), the overview values written into their bookmarks.
class BriefingMaker {
public:
    virtual ~BriefingMaker() = default;

    // The style that the following make() calls use. Throws StyleFailure.
    virtual void setStyle(const QByteArray& style, const QString& styleName) = 0;
    // The briefing's Word (.docx) bytes, checked to open again and to hold the
    // material. Throws MaterialSkipped; keeps the window's events flowing meanwhile.
    virtual QByteArray make(const QByteArray& material, const QString& materialName,
                            const BriefingFields& fields) = 0;
};

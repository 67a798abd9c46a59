#include "resources/Fonts.h"

#include <QAbstractItemView>
#include <QStringList>

namespace Fonts {

void installSubstitutions()
{
    const QStringList serif = {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")};
    const QStringList sans = {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), serif);
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), sans);
}

QFont main()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    return font;
}

QFont dialog()
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    return font;
}

void cxTreeSelected(QAbstractItemView& tree)
{
    QPalette palette = tree.palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(49, 106, 197));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    tree.setPalette(palette);
}

} // namespace Fonts

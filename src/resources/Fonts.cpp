#include "resources/Fonts.h"

#include <QAbstractItemView>

namespace Fonts {

namespace {

// Line height (ascent + descent, in em) decides among look-alikes: SimSun's is 1.00,
// AR PL SungtiL GB's and KaitiM GB's 1.00 too, WenQuanYi Micro Hei's 1.17 and Noto
// Serif/Sans CJK SC's 1.44, which drew every line almost half again as tall.
// Liberation Serif and Sans share the widths and heights of Times New Roman and Arial,
// so Latin text breaks where Word breaks it.
const QString sung = QStringLiteral("AR PL SungtiL GB");
const QString kai = QStringLiteral("AR PL KaitiM GB");
const QString hei = QStringLiteral("WenQuanYi Micro Hei");
const QString notoSerif = QStringLiteral("Noto Serif CJK SC");
const QString notoSans = QStringLiteral("Noto Sans CJK SC");

} // namespace

const QList<DocumentFont>& documentFonts()
{
    static const QList<DocumentFont> fonts = [] {
        const QStringList song = {sung, QStringLiteral("AR PL UMing CN"), notoSerif};
        const QStringList kaiti = {kai, QStringLiteral("AR PL UKai CN"), notoSerif};
        const QStringList heiti = {hei, notoSans};
        QList<DocumentFont> list;
        // FangSong has no simplified-Chinese Debian font of its own (cwTeX's lacks
        // most simplified characters): Song is its nearest relative.
        for (const char* name :
             {"宋体", "SimSun", "新宋体", "NSimSun", "仿宋", "FangSong", "仿宋_GB2312", "FangSong_GB2312"})
            list.append({QString::fromUtf8(name), song});
        for (const char* name : {"楷体", "KaiTi", "楷体_GB2312", "KaiTi_GB2312"})
            list.append({QString::fromUtf8(name), kaiti});
        for (const char* name : {"黑体", "SimHei", "微软雅黑", "Microsoft YaHei"})
            list.append({QString::fromUtf8(name), heiti});
        list.append({QStringLiteral("Times New Roman"),
                     {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")}});
        list.append(
            {QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}});
        return list;
    }();
    return fonts;
}

void installSubstitutions()
{
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans"), notoSans});
    for (const DocumentFont& font : documentFonts())
        QFont::insertSubstitutions(font.name, font.substitutes);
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

#pragma once

#include <QFont>
#include <QList>
#include <QStringList>

class QAbstractItemView;

// The program's two faces: Tahoma for the main window and the splash, 宋体 for
// dialogs and project windows. Both fall back to installed fonts that have Chinese.
namespace Fonts {

// A font that Chinese Word documents name, and the Debian fonts that stand in for it:
// the first is the chosen one, closest in look and line height; the rest are
// fallbacks for Qt when it is missing.
struct DocumentFont {
    QString name;
    QStringList substitutes;
};

// 宋体/SimSun, 黑体/SimHei, 仿宋/FangSong, 楷体/KaiTi (with their _GB2312 and 新宋体
// variants), 微软雅黑, Times New Roman and Arial.
const QList<DocumentFont>& documentFonts();

// Qt's substitutions for Tahoma and for every document font.
void installSubstitutions();
QFont main();   // Tahoma, 11 pixels
QFont dialog(); // 宋体, 12 pixels

// The look of the selected node of a tree that does not have the focus: white on
// RGB 49, 106, 197, in Tahoma.
void cxTreeSelected(QAbstractItemView& tree);

} // namespace Fonts

#pragma once

class QApplication;

// What the whole application sets before its first window: the window icon, Qt's own
// texts in Chinese (standard buttons, file dialogs) and the font substitutions. The
// application title is not made Qt's display name, which the window system would
// append to every caption ("提示 — 墨川施工交底").
namespace Startup {
void configure(QApplication& app);
}

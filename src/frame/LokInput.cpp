/*
 * Translates Qt key codes, keyboard modifiers and mouse buttons into the integer codes that
 * LibreOfficeKit expects. baseCode maps single keys; keyCode ORs the modifier bits onto that
 * result.
 */
#include "frame/LokInput.h"

namespace {

// com::sun::star::awt::Key and KeyModifier
enum AwtKey {
    Num0 = 256,
    A = 512,
    F1 = 768,
    Down = 1024,
    Up,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Return = 1280,
    Escape,
    Tab,
    Backspace,
    Space,
    Insert,
    Delete,
};
enum AwtModifier { Shift = 0x1000, Mod1 = 0x2000, Mod2 = 0x4000 };

// Letters, digits and function keys are contiguous ranges in both schemes, so only their offsets
// map; e.g. Qt::Key_C gives 512 + 2 = 514. Unmapped keys give 0.
int baseCode(int key)
{
    switch (key) {
    case Qt::Key_Down: return Down;
    case Qt::Key_Up: return Up;
    case Qt::Key_Left: return Left;
    case Qt::Key_Right: return Right;
    case Qt::Key_Home: return Home;
    case Qt::Key_End: return End;
    case Qt::Key_PageUp: return PageUp;
    case Qt::Key_PageDown: return PageDown;
    case Qt::Key_Return:
    case Qt::Key_Enter: return Return;
    case Qt::Key_Escape: return Escape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return Tab;
    case Qt::Key_Backspace: return Backspace;
    case Qt::Key_Space: return Space;
    case Qt::Key_Insert: return Insert;
    case Qt::Key_Delete: return Delete;
    default: break;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return A + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return Num0 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return F1 + (key - Qt::Key_F1);
    return 0;
}

} // namespace

namespace LokInput {

// Control maps to Mod1 and Alt to Mod2; Meta and keypad flags are dropped.
int modifiers(Qt::KeyboardModifiers modifiers)
{
    int result = 0;
    if (modifiers & Qt::ShiftModifier)
        result |= Shift;
    if (modifiers & Qt::ControlModifier)
        result |= Mod1;
    if (modifiers & Qt::AltModifier)
        result |= Mod2;
    return result;
}

int keyCode(int qtKey, Qt::KeyboardModifiers keyModifiers)
{
    const int base = baseCode(qtKey);
    // Ctrl+C gives 514 | 0x2000 = 8706. A key without a code stays 0 and takes no modifiers.
    return base ? base | modifiers(keyModifiers) : 0;
}

int buttons(Qt::MouseButtons mouseButtons)
{
    // Left, middle and right map to bits 1, 2 and 4; other buttons are dropped.
    int result = 0;
    if (mouseButtons & Qt::LeftButton)
        result |= 1;
    if (mouseButtons & Qt::MiddleButton)
        result |= 2;
    if (mouseButtons & Qt::RightButton)
        result |= 4;
    return result;
}

} // namespace LokInput

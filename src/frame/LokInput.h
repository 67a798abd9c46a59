#pragma once

#include <Qt>

// Translation of Qt input to LibreOfficeKit's: awt key codes, modifiers and buttons.
namespace LokInput {

// The awt key code with modifiers for a key that is not typed as text; 0 for none.
int keyCode(int qtKey, Qt::KeyboardModifiers modifiers);
int modifiers(Qt::KeyboardModifiers modifiers);
int buttons(Qt::MouseButtons buttons);

} // namespace LokInput

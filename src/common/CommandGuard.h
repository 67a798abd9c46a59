#pragma once

#include <functional>

// Thrown where the user chose to stop in the middle of a command (a question answered
// 取消): the command ends there, and the user, who knows why, is told nothing more.
struct CommandCancelled {};

// Runs one command of the user. An exception it throws is shown in the general error
// box and the program goes on; nothing is thrown past this point into the event loop.
// Returns whether the command ran to its end (false when it was cancelled).
bool runCommand(const std::function<void()>& command);

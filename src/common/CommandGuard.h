#pragma once

#include <functional>

// Runs one command of the user. An exception it throws is shown in the general error
// box and the program goes on; nothing is thrown past this point into the event loop.
// Returns whether the command ran to its end.
bool runCommand(const std::function<void()>& command);

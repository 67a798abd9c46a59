#pragma once

// The numbers in the names of the project windows' temporary document files: drawn
// at random from 0 to 100000, never one that an open window holds.
namespace TempNumbers {

int take();
void release(int number);

} // namespace TempNumbers

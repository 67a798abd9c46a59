/*
 * Fuzz entry point: each input goes to the shared text-extraction harness.
 */
#include "Harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzHarness::docxText(data, size);
    return 0;
}

// The libFuzzer side of one target; KX_FUZZ_ENTRY names its entry point.
#include "fuzzentries.h"

#include <QApplication>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The settings target builds a main window; no display is needed for that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return KX_FUZZ_ENTRY(data, size);
}

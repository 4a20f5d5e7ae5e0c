#include "fuzzcheck.h"
#include "fuzzentries.h"
#include "hidbackend.h"
#include "mydmm.h"
#include "widget.h"
#include "windowstatecheck.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

class NoBridge : public HidBackend
{
public:
    std::unique_ptr<HidDevice> open(std::uint16_t, std::uint16_t) override { return nullptr; }
};

// One window for all inputs (building one per input would be most of the run time); every input
// starts from its layout and options as built.
struct Window
{
    QTemporaryDir dir;
    Widget widget{nullptr, std::make_shared<NoBridge>()};
    QByteArray geometry;
    QByteArray state;

    Window()
    {
        widget.setSettingsDirectory(dir.path());
        geometry = widget.saveGeometry();
        state = widget.saveState(0);
    }

    void reset()
    {
        widget.restoreGeometry(geometry);
        widget.restoreState(state, 0);
        MyDmm* meter = widget.meter();
        meter->setSamplePoints(1000);
        meter->setInfinite(true);
        meter->setSampleRate(1000);
        meter->setSkipRepeat(false);
    }
};

} // namespace

int fuzzSettings(const std::uint8_t* data, std::size_t size)
{
    static Window* window = new Window; // lives for the whole run, like the application's window
    KX_FUZZ_CHECK(window->dir.isValid());
    window->reset();

    QFile file(window->dir.filePath(QStringLiteral("options.xml")));
    KX_FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    KX_FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    file.close();

    KX_FUZZ_CHECK(QMetaObject::invokeMethod(&window->widget, "restoreSettings"));
    // Whatever was applied, the window's own state still reads as one of its own.
    KX_FUZZ_CHECK(WindowStateCheck::forWindow(window->widget).accepts(window->widget.saveState(0), 0));
    return 0;
}

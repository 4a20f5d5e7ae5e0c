#include "hidapibackend.h"

#include <hidapi.h>
#include <mutex>

namespace {

// hid_init/hid_exit are process-wide; several backends may live at once (tests, reconnects).
std::mutex g_libraryMutex;
int g_libraryUsers = 0;

bool acquireLibrary()
{
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    if (g_libraryUsers == 0 && hid_init() != 0)
        return false;
    ++g_libraryUsers;
    return true;
}

void releaseLibrary()
{
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    if (--g_libraryUsers == 0)
        hid_exit();
}

class HidapiDevice : public HidDevice
{
public:
    explicit HidapiDevice(hid_device* handle) : m_handle(handle) { acquireLibrary(); }
    ~HidapiDevice() override
    {
        hid_close(m_handle);
        releaseLibrary();
    }
    HidapiDevice(const HidapiDevice&) = delete;
    HidapiDevice& operator=(const HidapiDevice&) = delete;

    int sendFeatureReport(const std::uint8_t* data, std::size_t length) override
    {
        return hid_send_feature_report(m_handle, data, length);
    }

    int readTimeout(std::uint8_t* data, std::size_t length, int milliseconds) override
    {
        return hid_read_timeout(m_handle, data, length, milliseconds);
    }

private:
    hid_device* m_handle;
};

} // namespace

HidapiBackend::HidapiBackend() : m_initialized(acquireLibrary()) {}

HidapiBackend::~HidapiBackend()
{
    if (m_initialized)
        releaseLibrary();
}

std::unique_ptr<HidDevice> HidapiBackend::open(std::uint16_t vendorId, std::uint16_t productId)
{
    if (!m_initialized)
        return nullptr;
    hid_device* handle = hid_open(vendorId, productId, nullptr);
    if (handle == nullptr)
        return nullptr;
    return std::make_unique<HidapiDevice>(handle);
}

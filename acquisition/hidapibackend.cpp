#include "hidapibackend.h"

#include <cerrno>
#include <hidapi.h>
#include <mutex>
#include <string>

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

// hid_open_path on Linux hidraw fails with the errno of open(2) on the device node.
HidOpenError openErrorFromErrno(int error)
{
#ifdef __linux__
    switch (error) {
    case EACCES:
    case EPERM:
        return HidOpenError::PermissionDenied;
    case EBUSY:
        return HidOpenError::Busy;
    default:
        break;
    }
#else
    (void)error;
#endif
    return HidOpenError::Failed;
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
    if (!m_initialized) {
        m_lastError = HidOpenError::Unknown;
        return nullptr;
    }
    // Enumerated first, so that a bridge that is absent is told apart from one that is
    // attached but cannot be opened; the first one listed is opened, as hid_open does.
    hid_device_info* devices = hid_enumerate(vendorId, productId);
    if (devices == nullptr) {
        m_lastError = HidOpenError::NotFound;
        return nullptr;
    }
    const std::string path = devices->path ? devices->path : "";
    hid_free_enumeration(devices);

    errno = 0;
    hid_device* handle = hid_open_path(path.c_str());
    const int error = errno;
    if (handle == nullptr) {
        m_lastError = openErrorFromErrno(error);
        return nullptr;
    }
    m_lastError = HidOpenError::None;
    return std::make_unique<HidapiDevice>(handle);
}

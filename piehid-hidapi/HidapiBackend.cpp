// The devices as hidapi sees them: hidapi finds and opens them and writes
// their output reports; input reports are read by InputReader, over a handle
// of its own, because hidapi's read cannot be woken.
#include "piehid-hidapi/DeviceBackend.h"
#include "piehid-hidapi/DeviceReportLayout.h"
#include "piehid-hidapi/InputReader.h"

#include <hidapi.h>

#include <cerrno>
#include <mutex>
#include <set>

namespace HidapiPie {

namespace {

class HidapiChannel : public ReportChannel
{
public:
    explicit HidapiChannel(hid_device* device) : m_device(device) {}
    ~HidapiChannel() override { hid_close(m_device); }

    int write(const uint8_t* report, std::size_t length) override
    {
        return hid_write(m_device, report, length);
    }

private:
    hid_device* m_device;
};

class HidapiBackend : public DeviceBackend
{
public:
    HidapiBackend() { hid_init(); }
    ~HidapiBackend() override { hid_exit(); }

    std::vector<DeviceInfo> enumerate(uint16_t vendorId) override
    {
        std::vector<DeviceInfo> found;
        std::set<std::string> seen;
        hid_device_info* list = hid_enumerate(vendorId, 0);
        // hidapi lists an interface once per top-level collection; the first
        // one, as the descriptor declares it, stands for the interface.
        for (const hid_device_info* info = list; info; info = info->next) {
            if (!info->path || !seen.insert(info->path).second)
                continue;
            DeviceInfo device;
            device.path = info->path;
            device.productId = info->product_id;
            device.usagePage = info->usage_page;
            found.push_back(device);
        }
        hid_free_enumeration(list);
        return found;
    }

    std::unique_ptr<InputReader> openReader(const std::string& path, OpenError* error) override
    {
        return openInputReader(path, error);
    }

    std::unique_ptr<ReportChannel> open(const std::string& path, OpenError* error) override
    {
        errno = 0;
        hid_device* device = hid_open_path(path.c_str());
        const int why = errno;
        if (!device) {
            *error = why == EACCES || why == EPERM ? OpenError::PermissionDenied : OpenError::Other;
            return nullptr;
        }
        *error = OpenError::None;
        return std::make_unique<HidapiChannel>(device);
    }

    bool reportLayout(const std::string& path, ReportLayout* layout) override
    {
        return readReportLayout(path, layout);
    }
};

} // namespace

std::unique_ptr<DeviceBackend> makeHidapiBackend()
{
    return std::make_unique<HidapiBackend>();
}

} // namespace HidapiPie

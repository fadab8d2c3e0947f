// The report layout of a HID device on Windows, read from the device's own
// capabilities (piehid-hidapi/DeviceReportLayoutWin.cpp), against the devices
// Wine itself always has: the virtual mouse (vendor 0x845E, product 1) and
// keyboard (product 2) of its HID bus driver, whose report descriptors Wine
// fixes. Windows counts the report id byte in its report lengths; the layout
// does not. Elsewhere than under Wine the devices are missing and the rows skip.
#include "piehid-hidapi/DeviceReportLayout.h"

#include <QtTest>

#include <windows.h>

#include <setupapi.h>

extern "C" {
#include <hidsdi.h>
}

#include <string>
#include <vector>

using namespace HidapiPie;

namespace {

// The device path of the first HID device with these ids, as hidapi gives
// paths (UTF-8); empty when there is none.
std::string hidDevicePath(USHORT vendorId, USHORT productId)
{
    GUID hidClass;
    HidD_GetHidGuid(&hidClass);
    HDEVINFO devices =
        SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE)
        return std::string();
    std::string found;
    SP_DEVICE_INTERFACE_DATA interfaceData = {};
    interfaceData.cbSize = sizeof interfaceData;
    for (DWORD i = 0; found.empty() &&
                      SetupDiEnumDeviceInterfaces(devices, nullptr, &hidClass, i, &interfaceData);
         ++i) {
        std::vector<char> buffer(4096);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(devices, &interfaceData, detail, DWORD(buffer.size()),
                                              nullptr, nullptr))
            continue;
        HANDLE device = CreateFileW(detail->DevicePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        if (device == INVALID_HANDLE_VALUE)
            continue;
        HIDD_ATTRIBUTES attributes = {};
        attributes.Size = sizeof attributes;
        if (HidD_GetAttributes(device, &attributes) && attributes.VendorID == vendorId &&
            attributes.ProductID == productId)
            found = QString::fromWCharArray(detail->DevicePath).toStdString();
        CloseHandle(device);
    }
    SetupDiDestroyDeviceInfoList(devices);
    return found;
}

} // namespace

class DeviceReportLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void layoutFromCapabilities_data()
    {
        QTest::addColumn<int>("productId");
        QTest::addColumn<int>("inputBytes");
        QTest::addColumn<int>("outputBytes");
        // Three buttons and five bits of padding; no output report.
        QTest::newRow("Wine's mouse") << 1 << 1 << 0;
        // 102 keys, a bit each, and two bits of padding; no output report.
        QTest::newRow("Wine's keyboard") << 2 << 13 << 0;
    }

    void layoutFromCapabilities()
    {
        QFETCH(int, productId);
        QFETCH(int, inputBytes);
        QFETCH(int, outputBytes);
        const std::string path = hidDevicePath(0x845E, USHORT(productId));
        if (path.empty())
            QSKIP("not under Wine: its virtual HID devices are missing");
        ReportLayout layout;
        layout.numbered = true; // each field is set, whatever it held
        layout.outputReportId = 9;
        QVERIFY(readReportLayout(path, &layout));
        QCOMPARE(int(layout.inputBytes), inputBytes);
        QCOMPARE(int(layout.outputBytes), outputBytes);
        QCOMPARE(layout.numbered, false);
        QCOMPARE(int(layout.outputReportId), 0);
    }

    void deviceThatIsGone()
    {
        ReportLayout layout;
        QVERIFY(!readReportLayout("\\\\?\\hid#vid_05f3&pid_0441#gone#{4d1e55b2-f16f-11cf-88cb-"
                                  "001111000030}",
                                  &layout));
        QVERIFY(!readReportLayout(std::string(), &layout));
    }
};

QTEST_GUILESS_MAIN(DeviceReportLayoutTest)
#include "tst_DeviceReportLayoutWin.moc"

// Outside Windows a keypad's hidraw node belongs to root unless the udev rule
// 70-mervak-keypads.rules gives it to the logged-in user. The rule ships beside
// libpiehid.so.1 and the extension (the package's Linux-x86-64 folder, which
// the application's installer copies it from); the line names the first copy
// found there, and the rule by name when there is none.
#include "device/OpenFailure_p.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace {

const char ruleName[] = "70-mervak-keypads.rules";

// Any address inside this shared object tells the loader which object is meant.
const char moduleAnchor = 0;

// The folder of the shared object that holds `address`; empty when the loader
// cannot tell.
QString folderOf(const void* address)
{
    Dl_info info;
    if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

// The rule beside the HID library, or else beside the extension; empty when
// neither folder has it.
QString ruleBeside(const PieHid::Api& hid)
{
    const QString folders[] = {folderOf(reinterpret_cast<const void*>(hid.openDevice)),
                               folderOf(&moduleAnchor)};
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QFileInfo rule(folder + QLatin1Char('/') + QLatin1String(ruleName));
        if (rule.isFile())
            return rule.absoluteFilePath();
    }
    return QString();
}

} // namespace

QString openFailureText(const PieHid::Api& hid, uint32_t result)
{
    const QString failure = QStringLiteral("Error setting up Mervak device");
    if (result != PieHid::OpenPermissionDenied)
        return failure;
    const QString found = ruleBeside(hid);
    const QString rule =
        found.isEmpty() ? QStringLiteral("%1 (it ships in the extension's Linux-x86-64 folder)")
                              .arg(QLatin1String(ruleName))
                        : found;
    return failure +
           QStringLiteral(": a Mervak keypad was found, but this user may not open it. As root, "
                          "copy the udev rule %1 into /etc/udev/rules.d/ and run "
                          "'udevadm control --reload' and 'udevadm trigger'")
               .arg(rule);
}

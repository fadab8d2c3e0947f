// The operating system text of the start banner: the Windows version table on
// Windows, the platform's product name elsewhere.
#pragma once

#include <QString>

QString operatingSystemText();

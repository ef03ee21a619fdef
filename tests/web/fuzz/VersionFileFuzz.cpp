// Version files come from the network: parsing and comparing must hold for any bytes.
#include "DownloadCache.h"
#include "WebService.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    structVersionFileInfo info;
    std::string error;
    if (CWebService::ParseVersionFile(text, info, error)) {
        CompareVersion(info.strLastVersion, info.strUserMinVersion);
        CDownloadCache::NameWithExtension(QStringLiteral("Setup"), info.strLastVersionURL);
    }
    CompareVersion(text.toStdString(), "1.0.0.0");
    return 0;
}

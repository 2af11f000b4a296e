/*
 * Keeps a pointer to the one registered detector and forwards the Detect functions to it, or to
 * the base detector while the pointer is null. InitializeEncoding registers the base, a subclass
 * may then take its place, and FinalizeEncoding clears the pointer. The detector is not owned, so
 * it must outlive its registration.
 */
#include "Kiv.System.Encoding.h"

#include <typeinfo>

namespace {

// Written only during module initialization and finalization.
const TEncodingDetector* RegisteredDetector = nullptr;

const TEncodingDetector& Detector()
{
    return RegisteredDetector ? *RegisteredDetector : TEncodingDetector::Base();
}

} // namespace

TEncodingDetector::~TEncodingDetector() = default;

TEncoding TEncodingDetector::GetStreamEncoding(QIODevice&) const
{
    return TEncoding::UTF8();
}

TEncoding TEncodingDetector::GetFileEncoding(const QString&) const
{
    return TEncoding::UTF8();
}

TEncoding TEncodingDetector::GetBytesEncoding(QByteArrayView) const
{
    return TEncoding::UTF8();
}

const TEncodingDetector& TEncodingDetector::Base()
{
    static const TEncodingDetector base;
    return base;
}

void RegisterEncodingDetector(const TEncodingDetector& detector)
{
    // Compares the exact dynamic type. Null or the plain base may be replaced; once a subclass is
    // registered, any further call throws, even with the same instance.
    if (RegisteredDetector && typeid(*RegisteredDetector) != typeid(TEncodingDetector))
        throw Exception(QStringLiteral("Encoding detector already assigned"));
    RegisteredDetector = &detector;
}

TEncoding DetectFileEncoding(const QString& fileName)
{
    return Detector().GetFileEncoding(fileName);
}

TEncoding DetectBytesEncoding(QByteArrayView buffer)
{
    return Detector().GetBytesEncoding(buffer);
}

void InitializeEncoding()
{
    RegisterEncodingDetector(TEncodingDetector::Base());
}

void FinalizeEncoding()
{
    RegisteredDetector = nullptr;
}

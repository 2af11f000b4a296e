// The replaceable encoding detector: asked for the encoding of a file, a stream or a
// byte buffer. The base answers UTF-8; a charset-detecting subclass replaces it at
// start-up. Registration happens during module initialization only.
#pragma once

#include "Kiv.System.SysUtils.h"
#include "Kiv.System.TextEncoding.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QString>

// Detectors hold no state: the registered one is a process-wide instance used as a class.
class TEncodingDetector
{
public:
    virtual ~TEncodingDetector();

    // Reads from the stream's current position; the position is not restored.
    [[nodiscard]] virtual TEncoding GetStreamEncoding(QIODevice& stream) const;
    // A missing file answers the base's answer without error.
    [[nodiscard]] virtual TEncoding GetFileEncoding(const QString& fileName) const;
    [[nodiscard]] virtual TEncoding GetBytesEncoding(QByteArrayView buffer) const;

    // The base detector, always UTF-8.
    static const TEncodingDetector& Base();
};

// Makes detector the registered one. Raises Exception "Encoding detector already
// assigned" when a detector other than the base is registered already.
void RegisterEncodingDetector(const TEncodingDetector& detector);

// The registered detector's answers; UTF-8 when none is registered.
[[nodiscard]] TEncoding DetectFileEncoding(const QString& fileName);
[[nodiscard]] TEncoding DetectBytesEncoding(QByteArrayView buffer);

// Module start-up: registers the base detector; finalization unregisters any.
void InitializeEncoding();
void FinalizeEncoding();

// Byte helpers of the cooler tests: packets written as hex text.
#pragma once

#include "Qlc31Packet.h"

#include <QByteArray>
#include <QString>

// "A5 04 01" -> the bytes, spaces ignored.
inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The bytes with their sum byte appended: bytes("A5 04 01") is A5 04 01 AA.
inline QByteArray withSum(QByteArray packet)
{
    packet.append('\0');
    CalcSum8(reinterpret_cast<uint8_t*>(packet.data()), packet.size());
    return packet;
}
inline QByteArray bytes(const char* hexText)
{
    return withSum(hex(hexText));
}

// "A50401AA"
inline QString hexOf(const QByteArray& b)
{
    return QString::fromLatin1(b.toHex().toUpper());
}

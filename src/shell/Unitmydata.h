// The payload every tree node carries: its sort key, its kind and, for a value, its RTF.
#pragma once

#include <QByteArray>
#include <cstdint>

class TMyData
{
public:
    TMyData() = default;
    ~TMyData() = default;
    TMyData(const TMyData&) = delete;
    TMyData& operator=(const TMyData&) = delete;

    int32_t PlaceIndex = 0;  // sort key among siblings
    int32_t FlagInfo = 0;    // 0 field node, 1 value node
    QByteArray Content;      // the value as RTF (value nodes)
};
